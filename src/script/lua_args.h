// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Argument conventions shared by every function that scripts call.
//
// - A text argument is a Lua string or number (numbers in Lua's "%.14g" form).
// - A string-only argument is a Lua string.
// - A number argument is a number or a string Lua reads as one, truncated toward
//   zero to a 32-bit signed whole number.
// - A flag argument follows Lua truth.
// Every text is cut at its first NUL byte. Reading an argument never changes the stack.
//
// Strings cross the boundary in the script's encoding: TextArg, StringOnlyArg,
// ValueText and AddressArg give the program's UTF-8 (from GBK for a GBK
// script), PushText hands UTF-8 over in the script's encoding (GBK with the
// "?" rule). The Raw forms take and give the script's own bytes, for the
// functions that work on them (star's text functions, page text).
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace rivadov {

// The encoding of the script whose state this is: its host's, GBK for a state
// that no host built.
TextEncoding ScriptEncodingOf(lua_State* L);

std::optional<std::string> RawTextArg(lua_State* L, int index);
void PushRawText(lua_State* L, std::string_view bytes);
// The script's bytes as the program's text, and back.
std::string FromScriptText(lua_State* L, std::string_view bytes);
std::string ToScriptText(lua_State* L, std::string_view text);

// An address argument: in a GBK script the part before "?" becomes UTF-8 and
// the query keeps the script's bytes, percent-encoded (as a browser sends the
// query of a GBK page).
std::optional<std::string> AddressArg(lua_State* L, int index);

std::optional<std::string> TextArg(lua_State* L, int index);
std::optional<std::string> StringOnlyArg(lua_State* L, int index);
std::optional<std::int32_t> NumberArg(lua_State* L, int index);
bool FlagArg(lua_State* L, int index);

void PushText(lua_State* L, std::string_view text);

// The arguments of the two msgbox functions: text (default "nil"), caption
// (default "提示"), type (default 0). With three or more arguments they are taken
// in order; with two, the second is the type when it is a number argument, else
// the caption; with one, it is the text.
struct BoxArguments {
  std::string text;
  std::string caption;
  std::int32_t type = 0;
};
BoxArguments ReadBoxArguments(lua_State* L);

// The value at `index` as text when it is a string or number, else empty.
std::string ValueText(lua_State* L, int index);

// Restores the stack height on scope exit, so a call never leaves anything behind.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  ~StackGuard() { lua_settop(L_, top_); }
  int Top() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

}  // namespace rivadov
