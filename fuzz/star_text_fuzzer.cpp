// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text functions of the module `star`, which site scripts call with whatever
// a web page held: each is called through Lua with fuzzed arguments (texts of any
// bytes, numbers, nil, booleans) and must answer without a Lua error, leave the
// stack as it was, and keep its own promise about its result.
#include <fuzzer/FuzzedDataProvider.h>

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "fuzz_support.h"
#include "platform/codepage.h"
#include "script/star_functions.h"

namespace {

lua_State* State() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    return state;
  }();
  return L;
}

void PushArgument(lua_State* L, FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.ConsumeBool()); break;
    case 2: lua_pushnumber(L, in.ConsumeFloatingPoint<double>()); break;
    case 3: lua_pushnumber(L, in.ConsumeIntegral<int32_t>()); break;
    default: {
      const std::string text = in.ConsumeRandomLengthString(4096);
      lua_pushlstring(L, text.data(), text.size());
    }
  }
}

struct Function {
  lua_CFunction call;
  int maxArguments;
};

// The functions that only compute on their arguments (no boxes, files, network,
// processes or sleeping).
const Function kFunctions[] = {
    {rivadov::star::md5, 2},
    {rivadov::star::trim, 2},
    {rivadov::star::utf8s2ms, 2},
    {rivadov::star::startswith, 3},
    {rivadov::star::reversefind, 3},
    {rivadov::star::unescapeunicode, 2},
    {rivadov::star::filterinvalidfilename, 2},
    {rivadov::star::unescapexml, 2},
    {rivadov::star::encodeurlutf8, 2},
    {rivadov::star::encodeurlgbk, 2},
    {rivadov::star::getcurrenttime, 2},
};

// A state without a script host is a GBK script's: the text functions step
// its characters as GBK.
constexpr rivadov::TextEncoding kEncoding = rivadov::TextEncoding::kGbk;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The bytes that stand as characters of their own: the text functions step over
// double-byte characters as units, so a lead byte takes the byte after it along
// (even a blank or a separator).
std::string SingleByteCharacters(const std::string& text) {
  std::string singles;
  for (size_t i = 0; i < text.size();) {
    const size_t length = rivadov::CharLength(text, i, kEncoding);
    if (length == 1) singles += text[i];
    i += length;
  }
  return singles;
}

bool EndsWithABlankCharacter(const std::string& text) {
  size_t last = 0;
  for (size_t i = 0; i < text.size(); i += rivadov::CharLength(text, i, kEncoding)) last = i;
  return !text.empty() && last == text.size() - 1 && IsBlank(text.back());
}

void CheckResult(lua_CFunction f, lua_State* L, int base, int results) {
  if (results < 1 || !lua_isstring(L, base + 1)) return;
  size_t length = 0;
  const char* bytes = lua_tolstring(L, base + 1, &length);
  const std::string text(bytes, length);
  if (f == rivadov::star::trim && !text.empty()) {
    FUZZ_CHECK(!IsBlank(text.front()) && !EndsWithABlankCharacter(text));
  } else if (f == rivadov::star::md5) {
    FUZZ_CHECK(text.size() == 32 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  } else if (f == rivadov::star::encodeurlgbk || f == rivadov::star::encodeurlutf8) {
    for (unsigned char c : text) FUZZ_CHECK(c < 0x80);
  } else if (f == rivadov::star::filterinvalidfilename) {
    FUZZ_CHECK(SingleByteCharacters(text).find_first_of("\r\n\t\\/:*?\"<>|") == std::string::npos);
    FUZZ_CHECK(rivadov::TrimText(text, kEncoding) == text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  lua_State* L = State();
  const int top = lua_gettop(L);
  while (in.remaining_bytes() > 0) {
    const Function& f = kFunctions[in.ConsumeIntegralInRange<size_t>(0, std::size(kFunctions) - 1)];
    lua_pushcfunction(L, f.call);
    const int base = lua_gettop(L);
    const int arguments = in.ConsumeIntegralInRange(0, f.maxArguments);
    for (int i = 0; i < arguments; ++i) PushArgument(L, in);
    // The functions promise never to raise an error for bad arguments.
    FUZZ_CHECK(lua_pcall(L, arguments, LUA_MULTRET, 0) == 0);
    const int results = lua_gettop(L) - base + 1;
    FUZZ_CHECK(results >= 0);
    CheckResult(f.call, L, base - 1, results);
    lua_settop(L, top);
  }
  FUZZ_CHECK(lua_gettop(L) == top);
  return 0;
}
