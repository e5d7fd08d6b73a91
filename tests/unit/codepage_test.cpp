// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <thread>
#include <utility>
#include <vector>

namespace rivadov {
namespace {

// GBK bytes of "中文", and of "乗", whose trail byte is the backslash 0x5C.
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";
const std::string kGbkTrail5C = "\x81\x5C";

TEST(CodePage, TheProgramsTextIsUtf8) {
  // Whatever the environment says: the old switch of the code page is gone.
  setenv("RIVADOV_CODEPAGE", "GBK", 1);
  const std::string texts[] = {"中文", "봄 사진", "صور الربيع", "Ærøskøbing", "Łódź", "🌸 Spring", "𠮷野家"};
  for (const std::string& text : texts) {
    EXPECT_EQ(text, text);
    EXPECT_EQ(text, text);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  }
  unsetenv("RIVADOV_CODEPAGE");
}

TEST(CodePage, ConvertsGbkToUtf8AndBack) {
  EXPECT_EQ(GbkToUtf8(kGbkChinese), "中文");
  EXPECT_EQ(Utf8ToGbk("中文"), kGbkChinese);
  EXPECT_EQ(GbkToUtf8(kGbkTrail5C), "乗");
  EXPECT_EQ(GbkToUtf8("plain ascii"), "plain ascii");
  EXPECT_EQ(ToScriptEncoding("中文", TextEncoding::kGbk), kGbkChinese);
  EXPECT_EQ(FromScriptEncoding(kGbkChinese, TextEncoding::kGbk), "中文");
  EXPECT_EQ(ToScriptEncoding("봄", TextEncoding::kUtf8), "봄");
  EXPECT_EQ(FromScriptEncoding("봄", TextEncoding::kUtf8), "봄");
}

TEST(CodePage, UnrepresentableAndMalformedBecomeQuestionMarks) {
  // A character GBK lacks, between two it has.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
  EXPECT_EQ(Utf8ToGbk("봄 사진"), "? ??");
  // A lone surrogate is malformed UTF-16.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  // Malformed UTF-8: a stray continuation byte.
  EXPECT_EQ(Utf8ToGbk("a\x80z"), "a?z");
  EXPECT_EQ(Utf8ToUtf16("a\x80z"), u"a?z");
  // A GBK lead byte without a trail byte at the end of the text.
  EXPECT_EQ(GbkToUtf8("ab\xD6"), "ab?");
  // The terminal of a locale of another character set: one "?" for each
  // character it lacks, whatever its length in UTF-8; a malformed byte is one.
  EXPECT_EQ(ConvertEncoding("łukasz/Été/淺水灣\xF0\x9F\x98\x80", "UTF-8", "ISO-8859-1"), "?ukasz/\xC9t\xE9/????");
  EXPECT_EQ(ConvertEncoding("a\x80\xC5z", "UTF-8", "ISO-8859-1"), "a??z");
  EXPECT_EQ(ConvertEncoding("\xC9t\xE9", "ISO-8859-1", "UTF-8"), "Été");
}

TEST(CodePage, MakesUtf8ValidWithReplacementCharacters) {
  EXPECT_EQ(ToValidUtf8("café 𠮷"), "café 𠮷");
  EXPECT_EQ(ToValidUtf8("caf\xE9"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(ToValidUtf8("a\xC0\xAFz"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");  // an overlong "/"
  EXPECT_EQ(ToValidUtf8("ab\xE4\xBD"), "ab\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

TEST(CodePage, AnAddressOfAGbkScriptKeepsItsQueryBytes) {
  EXPECT_EQ(GbkAddressToUtf8("http://shop.example/" + kGbkChinese + "/a.jpg?q=" + kGbkChinese + "&x=1"),
            "http://shop.example/中文/a.jpg?q=%D6%D0%CE%C4&x=1");
  EXPECT_EQ(GbkAddressToUtf8("http://shop.example/a b"), "http://shop.example/a b");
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
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << GbkToUtf8(text);
}

TEST(CodePage, Utf8AndUtf16RoundTripOutsideTheBasicPlane) {
  const std::string utf8 = "x\xF0\x9F\x98\x80y";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8).size(), 4u);
}

TEST(CodePage, CharacterLengthStepsOverDoubleByteCharacters) {
  const std::string text = "a" + kGbkTrail5C + "\\";
  EXPECT_EQ(CharLength(text, 0, TextEncoding::kGbk), 1u);
  EXPECT_EQ(CharLength(text, 1, TextEncoding::kGbk), 2u);
  EXPECT_EQ(CharLength(text, 3, TextEncoding::kGbk), 1u);
  EXPECT_TRUE(IsGbkLeadByte(0x81));
  EXPECT_FALSE(IsGbkLeadByte('\\'));
  // A lead byte at the very end counts as one byte.
  EXPECT_EQ(CharLength("\xD6", 0, TextEncoding::kGbk), 1u);
}

TEST(CodePage, CharacterLengthStepsOverUtf8Sequences) {
  const std::string text = "a中𠮷\xE4";
  EXPECT_EQ(CharLength(text, 0), 1u);
  EXPECT_EQ(CharLength(text, 1), 3u);
  EXPECT_EQ(CharLength(text, 4), 4u);
  EXPECT_EQ(CharLength(text, 8), 1u);  // cut short
}

TEST(CodePage, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i)
        if (Utf8ToGbk(GbkToUtf8(kGbkChinese)) != kGbkChinese) ++failures[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace rivadov
