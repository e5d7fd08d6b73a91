// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/lua_args.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/text_helpers.h"
#include "script/script_host.h"

namespace rivadov {
namespace {

std::string RawValueText(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return {};
  // lua_tostring turns a number into a string in place, which would change the argument itself.
  // Converting a pushed copy and popping it leaves the stack as it was.
  lua_pushvalue(L, index);  // convert a copy, never the argument itself
  const char* s = lua_tostring(L, -1);
  // For example, the Lua string "a\0b" gives "a".
  std::string out = s ? std::string(s) : std::string();  // ends at the first NUL
  lua_pop(L, 1);
  return out;
}

}  // namespace

TextEncoding ScriptEncodingOf(lua_State* L) {
  const ScriptHost* host = ScriptHost::Of(L);
  // A state without a host is read as GBK.
  return host ? host->Encoding() : TextEncoding::kGbk;
}

std::string FromScriptText(lua_State* L, std::string_view bytes) {
  return FromScriptEncoding(bytes, ScriptEncodingOf(L));
}

std::string ToScriptText(lua_State* L, std::string_view text) { return ToScriptEncoding(text, ScriptEncodingOf(L)); }

// Anything but a string or number gives an empty string, which is then converted like any other
// text.
std::string ValueText(lua_State* L, int index) { return FromScriptText(L, RawValueText(L, index)); }

std::optional<std::string> RawTextArg(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::nullopt;
  return RawValueText(L, index);
}

std::optional<std::string> TextArg(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::nullopt;
  return ValueText(L, index);
}

std::optional<std::string> StringOnlyArg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
  return ValueText(L, index);
}

std::optional<std::string> AddressArg(lua_State* L, int index) {
  std::optional<std::string> raw = RawTextArg(L, index);
  // A missing argument, or any address in a UTF-8 script, is returned unchanged; only a GBK
  // script's address goes through GbkAddressToUtf8.
  if (!raw || ScriptEncodingOf(L) != TextEncoding::kGbk) return raw;
  return GbkAddressToUtf8(*raw);
}

std::optional<std::int32_t> NumberArg(lua_State* L, int index) {
  // The LUA_TNONE check makes an index past the top give nothing. lua_isnumber also accepts a
  // string such as "12", which lua_tonumber converts before truncation toward zero (-2.7 gives
  // -2).
  if (lua_type(L, index) == LUA_TNONE || !lua_isnumber(L, index)) return std::nullopt;
  return TruncateToInt32(lua_tonumber(L, index));
}

bool FlagArg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

BoxArguments ReadBoxArguments(lua_State* L) {
  // The defaults stay for any argument that is not of the expected kind, so msgbox(true) keeps the
  // text "nil".
  BoxArguments box{"nil", "提示", 0};
  const int n = lua_gettop(L);
  if (n >= 3) {
    if (auto t = TextArg(L, 1)) box.text = *t;
    if (auto c = TextArg(L, 2)) box.caption = *c;
    if (auto v = NumberArg(L, 3)) box.type = *v;
  } else if (n == 2) {
    if (auto t = TextArg(L, 1)) box.text = *t;
    if (auto v = NumberArg(L, 2)) box.type = *v;
    else if (auto c = TextArg(L, 2)) box.caption = *c;
  } else if (n == 1) {
    if (auto t = TextArg(L, 1)) box.text = *t;
  }
  return box;
}

void PushRawText(lua_State* L, std::string_view bytes) { lua_pushlstring(L, bytes.data(), bytes.size()); }

void PushText(lua_State* L, std::string_view text) {
  // A UTF-8 script gets the text unchanged; any other script gets it converted to GBK.
  if (ScriptEncodingOf(L) == TextEncoding::kUtf8) return PushRawText(L, text);
  const std::string converted = Utf8ToGbk(text);
  lua_pushlstring(L, converted.data(), converted.size());
}

}  // namespace rivadov
