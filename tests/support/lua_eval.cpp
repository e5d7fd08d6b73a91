// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/lua_eval.h"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace rivadov::test {

// The chunk's results land above the stack height saved here, so the loop below walks from top+1
// to the new top, in the order the chunk returned them.
std::vector<std::string> Eval(lua_State* L, const std::string& code) {
  const int top = lua_gettop(L);
  std::vector<std::string> results;
  // A compile or runtime error leaves one message on the stack; an error object that is not a
  // string gives a null message and so the bare "error:".
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* msg = lua_tostring(L, -1);
    results.push_back(std::string("error:") + (msg ? msg : ""));
    lua_settop(L, top);
    return results;
  }
  for (int i = top + 1; i <= lua_gettop(L); ++i) {
    switch (lua_type(L, i)) {
      case LUA_TNIL: results.push_back("nil"); break;
      case LUA_TBOOLEAN: results.push_back(lua_toboolean(L, i) ? "true" : "false"); break;
      case LUA_TNUMBER: {
        char buf[64];
        // %.14g prints 3 as "n:3" and 0.1 as "n:0.1".
        snprintf(buf, sizeof buf, "n:%.14g", lua_tonumber(L, i));
        results.push_back(buf);
        break;
      }
      case LUA_TSTRING: {
        size_t len = 0;
        // The length is taken so that strings with embedded zero bytes keep them.
        const char* s = lua_tolstring(L, i, &len);
        results.push_back("s:" + std::string(s, len));
        break;
      }
      // Tables, functions and other types come back as their type name only, such as "table".
      default: results.push_back(lua_typename(L, lua_type(L, i))); break;
    }
  }
  lua_settop(L, top);
  EXPECT_EQ(lua_gettop(L), top);
  return results;
}

}  // namespace rivadov::test
