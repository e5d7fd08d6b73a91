// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_trace.h"

#include <chrono>
#include <cstdio>

#include "core/json_text.h"
#include "platform/codepage.h"
#include "script/lua_args.h"

namespace rivadov {
namespace {

// A text quoted as Lua writes it, cut after kTraceArgumentChars characters
// (a double-byte character is never split).
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  std::size_t chars = 0, i = 0;
  for (; i < text.size() && chars < kTraceArgumentChars; ++chars) {
    const std::size_t len = CharLength(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (len == 1) {
      AppendEscapedByte(out, c, ControlEscape::kLua);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
  if (i < text.size()) out += "...";
  return out;
}

struct Wrapped {
  TraceReport report;
  void* context;
};

// upvalues: the function, its name, the report (light userdata to a Wrapped).
int TracedCall(lua_State* L) {
  const int nargs = lua_gettop(L);
  bool raised = false;
  int results = 0;
  {
    const auto* wrapped = static_cast<const Wrapped*>(lua_touserdata(L, lua_upvalueindex(3)));
    ScriptCallTrace call;
    call.function = ValueText(L, lua_upvalueindex(2));
    call.arguments = DescribeArguments(L, nargs);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);  // stack: function, args...
    const auto start = std::chrono::steady_clock::now();
    raised = lua_pcall(L, nargs, LUA_MULTRET, 0) != 0;  // stack: results... or error
    call.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    call.raised = raised;
    if (raised) {
      call.error = ValueText(L, -1);
    } else {
      results = lua_gettop(L);
      call.results = results;
      for (int i = 1; i <= results; ++i)
        if (lua_type(L, i) == LUA_TSTRING) call.resultBytes += lua_objlen(L, i);
    }
    wrapped->report(wrapped->context, call);
  }  // nothing of C++ is left when the error is raised again (it jumps)
  if (raised) return lua_error(L);
  return results;
}

// Replaces t[name] (t at `table`, absolute) with its traced form.
void WrapField(lua_State* L, int table, const char* name, const std::string& shownName, const Wrapped* wrapped) {
  lua_getfield(L, table, name);  // stack: function
  lua_pushstring(L, shownName.c_str());
  lua_pushlightuserdata(L, const_cast<Wrapped*>(wrapped));
  lua_pushcclosure(L, TracedCall, 3);
  lua_setfield(L, table, name);
}

}  // namespace

std::string FormatTraceLine(const ScriptCallTrace& call) {
  char timing[64];
  std::snprintf(timing, sizeof timing, ") %.1f ms -> ", call.milliseconds);
  std::string line = call.function + "(" + call.arguments + timing;
  if (call.raised) return line + "error: " + call.error;
  if (call.results == 0) return line + "nothing";
  line += std::to_string(call.results) + (call.results == 1 ? " value" : " values");
  if (call.resultBytes > 0) line += ", " + std::to_string(call.resultBytes) + " bytes";
  return line;
}

std::string DescribeArguments(lua_State* L, int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ", ";
    switch (lua_type(L, i)) {
      case LUA_TNIL: out += "nil"; break;
      case LUA_TBOOLEAN: out += lua_toboolean(L, i) ? "true" : "false"; break;
      case LUA_TNUMBER: {
        char number[64];
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, i));
        out += number;
        break;
      }
      case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        out += QuotedText(FromScriptText(L, std::string_view(s, len)));
        break;
      }
      default: out += lua_typename(L, lua_type(L, i)); break;
    }
  }
  return out;
}

void GlobalFunctionsSnapshot(lua_State* L) {
  lua_newtable(L);  // stack: snapshot
  const int snapshot = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {  // stack: snapshot, key, value
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);  // stack: snapshot, key, key, value
      lua_rawset(L, snapshot);
    } else {
      lua_pop(L, 1);
    }
  }
}

void WrapForTrace(lua_State* L, int snapshot, TraceReport report, void* context) {
  if (snapshot < 0) snapshot = lua_gettop(L) + snapshot + 1;
  // Lives as long as the state: a userdata kept in the registry.
  auto* wrapped = static_cast<Wrapped*>(lua_newuserdata(L, sizeof(Wrapped)));
  wrapped->report = report;
  wrapped->context = context;
  luaL_ref(L, LUA_REGISTRYINDEX);

  // The names first, then the changes: a table is not changed while it is walked.
  std::vector<std::string> starNames, globalNames;
  lua_getglobal(L, "star");
  const int star = lua_gettop(L);
  if (lua_istable(L, star)) {
    lua_pushnil(L);
    while (lua_next(L, star) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) starNames.push_back(lua_tostring(L, -2));
      lua_pop(L, 1);
    }
  }
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {  // stack: ..., key, value
    if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
      lua_pushvalue(L, -2);
      lua_rawget(L, snapshot);  // stack: ..., key, value, before
      if (!lua_rawequal(L, -1, -2)) globalNames.push_back(lua_tostring(L, -3));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  for (const std::string& name : starNames) WrapField(L, star, name.c_str(), "star." + name, wrapped);
  lua_pop(L, 1);  // star
  for (const std::string& name : globalNames) WrapField(L, LUA_GLOBALSINDEX, name.c_str(), name, wrapped);
}

}  // namespace rivadov
