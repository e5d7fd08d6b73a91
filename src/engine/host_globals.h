// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's binding of the script host: the global functions every script
// state receives (after the module `star`): report albums and pictures, print,
// ask the user, start jobs, drive the browser, and compute two values a photo
// site needs; and where script failures are shown. Each function finds its
// engine from the Lua state that calls it (EngineOf).
#pragma once

#include <lua.hpp>

#include <string>

#include "script/script_host.h"

namespace rivadov {

class Engine;

// The registration table in its fixed order (ends with a null entry).
const luaL_Reg* HostGlobalFunctions();
// Registers every entry as a plain global (print replaces the library's print).
// The state must be one an engine's host builds (its owner is the engine).
void RegisterHostGlobals(lua_State* L);
// The engine whose script host built the state `L`.
Engine& EngineOf(lua_State* L);

// A site's wall met by a script (openwall) or a page fetch: handed to the
// front end's WallPort, which a person passes or skips. True once it was
// passed; false when it was skipped, the script or job was stopped, or no one
// can pass it (no port, or batch mode): then the address to open is reported
// once per host.
bool PassWall(Engine& engine, const std::string& host, const std::string& address);
// The answer of a script's fetch: when it is a wall (walls.h), PassWall;
// true when the fetch is to be made again.
bool PassWallOfFetch(Engine& engine, const FetchRequest& request, const FetchAnswer& answer);

// Shows a script failure as the jobs do: a failed open or end hook on the
// status line; a failed onMatch or onGetAlbums on the status line, as a balloon
// and in the script error box; a failed picture call in the script error box.
void ReportScriptFailure(Engine& engine, ScriptFailure kind, const std::string& text);

// The 33-multiplier hash of getg_tk (seed read as a decimal whole number).
std::string QzoneTokenHash(const std::string& text, const std::string& seed);

// The parts of a route service answer: p, nu, s and the route number.
struct RouteAnswer {
  std::string p, nu, s;
  int route = 1;
};
RouteAnswer ParseRouteAnswer(const std::string& answer);

}  // namespace rivadov
