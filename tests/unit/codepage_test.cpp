// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace rivadov {
namespace {

// GBK bytes of "中文", and of "乗", whose trail byte is the backslash 0x5C.
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";
const std::string kGbkTrail5C = "\x81\x5C";

TEST(CodePage, DefaultsToGbk) { EXPECT_EQ(AnsiCodePageName(), "GBK"); }

TEST(CodePage, ConvertsGbkToUtf8AndBack) {
  EXPECT_EQ(AnsiToUtf8(kGbkChinese), "中文");
  EXPECT_EQ(Utf8ToAnsi("中文"), kGbkChinese);
  EXPECT_EQ(AnsiToUtf16(kGbkChinese), u"中文");
  EXPECT_EQ(Utf16ToAnsi(u"中文"), kGbkChinese);
  EXPECT_EQ(AnsiToUtf8(kGbkTrail5C), "乗");
  EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");
}

TEST(CodePage, UnrepresentableAndMalformedBecomeQuestionMarks) {
  // A character GBK lacks, between two it has.
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b"), "a?b");
  // A lone surrogate is malformed UTF-16.
  EXPECT_EQ(Utf16ToAnsi(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  // Malformed UTF-8: a stray continuation byte.
  EXPECT_EQ(Utf8ToAnsi("a\x80z"), "a?z");
  EXPECT_EQ(Utf8ToUtf16("a\x80z"), u"a?z");
  // A GBK lead byte without a trail byte at the end of the text.
  EXPECT_EQ(AnsiToUtf8("ab\xD6"), "ab?");
}

TEST(CodePage, TellsWellFormedUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii\r\n", true},
      {"使用帮助", true},
      {"\xF0\x9F\x98\x80", true},   // outside the basic plane
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {kGbkChinese, false},            // 中文 in GBK
      {"\xCA\xB9\xD3\xC3", false},   // 使用 in GBK
      {"\xC0\xAF", false},            // an overlong "/"
      {"\xE0\x80\xAF", false},        // another
      {"\xED\xA0\x80", false},        // a surrogate
      {"\xF4\x90\x80\x80", false},    // above U+10FFFF
      {"ab\xE4\xBD", false},           // cut short
      {"\x80", false},                 // a lone continuation byte
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << AnsiToUtf8(text);
}

TEST(CodePage, Utf8AndUtf16RoundTripOutsideTheBasicPlane) {
  const std::string utf8 = "x\xF0\x9F\x98\x80y";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8).size(), 4u);
}

TEST(CodePage, CharacterLengthStepsOverDoubleByteCharacters) {
  const std::string text = "a" + kGbkTrail5C + "\\";
  EXPECT_EQ(AnsiCharLength(text, 0), 1u);
  EXPECT_EQ(AnsiCharLength(text, 1), 2u);
  EXPECT_EQ(AnsiCharLength(text, 3), 1u);
  EXPECT_TRUE(IsAnsiLeadByte(0x81));
  EXPECT_FALSE(IsAnsiLeadByte('\\'));
  // A lead byte at the very end counts as one byte.
  EXPECT_EQ(AnsiCharLength("\xD6", 0), 1u);
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i)
        if (Utf8ToAnsi(AnsiToUtf8(kGbkChinese)) != kGbkChinese) ++failures[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(CodePage, AnotherCodePageCanBeChosen) {
  SetAnsiCodePage("UTF-8");
  EXPECT_EQ(Utf8ToAnsi("中文"), "中文");
  EXPECT_EQ(AnsiCharLength("中", 0), 3u);
  EXPECT_FALSE(IsAnsiLeadByte(0xE4));
  SetAnsiCodePage("GBK");
  EXPECT_EQ(Utf8ToAnsi("中文"), kGbkChinese);
}

}  // namespace
}  // namespace rivadov
