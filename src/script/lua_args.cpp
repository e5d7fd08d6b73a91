#include "script/lua_args.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace rivadov {

std::string ValueText(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return {};
  lua_pushvalue(L, index);  // convert a copy, never the argument itself
  const char* s = lua_tostring(L, -1);
  std::string out = s ? std::string(s) : std::string();  // ends at the first NUL
  lua_pop(L, 1);
  return out;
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

std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

std::optional<std::int32_t> NumberArg(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNONE || !lua_isnumber(L, index)) return std::nullopt;
  return TruncateToInt32(lua_tonumber(L, index));
}

bool FlagArg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

void PushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

}  // namespace rivadov
