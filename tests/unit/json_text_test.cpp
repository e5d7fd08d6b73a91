// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Quoted strings: JSON string literals and the escapes the script trace's
// Lua-style strings share with them.
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rivadov {
namespace {

TEST(JsonText, JsonStringEscapesWhatJsonRequiresAndKeepsUtf8) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\r\tend", "\"l1\\nl2\\r\\tend\""},
      {std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
      {"\x7f", "\"\x7f\""},
      {"相册 é", "\"相册 é\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonText, EachByteIsEscapedInTheStyleAsked) {
  const struct {
    unsigned char byte;
    const char* json;
    const char* lua;
  } cases[] = {
      {'"', "\\\"", "\\\""}, {'\\', "\\\\", "\\\\"}, {'\n', "\\n", "\\n"},        {'\r', "\\r", "\\r"},
      {'\t', "\\t", "\\t"},  {0x01, "\\u0001", "\\1"}, {0x1b, "\\u001b", "\\27"}, {0x7f, "\x7f", "\\127"},
      {'a', "a", "a"},       {0xe7, "\xe7", "\xe7"},
  };
  for (const auto& c : cases) {
    std::string json, lua;
    AppendEscapedByte(json, c.byte, ControlEscape::kJson);
    AppendEscapedByte(lua, c.byte, ControlEscape::kLua);
    EXPECT_EQ(json, c.json) << int{c.byte};
    EXPECT_EQ(lua, c.lua) << int{c.byte};
  }
}

}  // namespace
}  // namespace rivadov
