// The global functions every script state receives (after the module `star`):
// report albums and pictures, print, ask the user, start jobs, drive the browser,
// and compute two values a photo site needs.
#pragma once

#include <lua.hpp>

#include <string>

namespace rivadov {

// The registration table in its fixed order (ends with a null entry).
const luaL_Reg* HostGlobalFunctions();
// Registers every entry as a plain global (print replaces the library's print).
void RegisterHostGlobals(lua_State* L);

// The 33-multiplier hash of getg_tk (seed read as a decimal whole number).
std::string QzoneTokenHash(const std::string& text, const std::string& seed);

// The parts of a route service answer: p, nu, s and the route number.
struct RouteAnswer {
  std::string p, nu, s;
  int route = 1;
};
RouteAnswer ParseRouteAnswer(const std::string& answer);

}  // namespace rivadov
