// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace rivadov {
namespace {

using Pieces = std::vector<std::string>;
constexpr TextEncoding kGbk = TextEncoding::kGbk;

// GBK "乗" ends with the byte 0x5C, the backslash; "中" is an ordinary character.
const std::string k5C = "\x81\x5C";
const std::string kZhong = "\xD6\xD0";

TEST(TrimText, RemovesWhiteSpaceAndKeepsDoubleByteCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\v\f x", "x"},
      {"", ""},
      {" \t ", ""},
      {" " + k5C + " ", k5C},
      {k5C + "\\ ", k5C + "\\"},
      {"\xA1\xA1x", "\xA1\xA1x"},  // the full-width space is a character, not white space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimText(in, kGbk), out) << in;
  EXPECT_EQ(TrimText(" 봄 사진\t"), "봄 사진");
  EXPECT_EQ(TrimText("\xE3\x80\x80x"), "\xE3\x80\x80x");  // the ideographic space, in UTF-8
}

TEST(FilterInvalidFileName, RemovesForbiddenCharactersAndTrailingStops) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"line\r\nbreak\ttab", "linebreaktab"},
      {"name..", "name"},
      {"name.. ", "name.."},  // stops go before white space, so these stay
      {"  spaced  ", "spaced"},
      {"", ""},
      {"...", ""},
      {k5C + "x", k5C + "x"},  // the trail byte 0x5C is not a backslash
      {Utf8ToGbk("相册：2018/春"), Utf8ToGbk("相册：2018春")},  // the full-width colon is allowed
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FilterInvalidFileName(in, kGbk), out) << in;
  // In UTF-8 every character but the forbidden ones stays.
  const std::pair<std::string, std::string> utf8[] = {
      {"봄 사진", "봄 사진"},
      {"صور/الربيع", "صورالربيع"},
      {"Ærøskøbing: Łódź?", "Ærøskøbing Łódź"},
      {"🌸 Spring 〜 𠮷野家.", "🌸 Spring 〜 𠮷野家"},
  };
  for (const auto& [in, out] : utf8) EXPECT_EQ(FilterInvalidFileName(in), out) << in;
}

// The program's own names: what the filter leaves of the control characters
// becomes a space (the filter itself, which scripts call, is unchanged).
TEST(ProgramFileName, ControlCharactersBecomeSpaces) {
  EXPECT_EQ(ProgramFileName("Evil\x1B]0;owned\x07 x"), "Evil ]0;owned  x");
  EXPECT_EQ(ProgramFileName("\x01 a\tb\r\nc\x7F"), "abc");
  EXPECT_EQ(ProgramFileName("a/b:c"), FilterInvalidFileName("a/b:c"));
  EXPECT_EQ(FilterInvalidFileName("a\x1B" "b\x7F" "c"), "a\x1B" "b\x7F" "c");
}

TEST(UnescapeXml, ReplacesTheThirteenEntitiesInOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;p&gt;", "<p>"},
      {"&quot;x&quot; &apos;y&apos;", "\"x\" 'y'"},
      {"&nbsp;&copy;&reg;", "   "},
      {"&#47;&#60;&#62;&#38;&#039;", "/<>&'"},
      {"&amp;lt;", "<"},  // doubly escaped: unescaped twice
      {"&AMP; &hellip;", "&AMP; &hellip;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UnescapeXml(in), out) << in;
}

TEST(EncodeUrl, EscapesOnlyBytesOfHighValue) {
  EXPECT_EQ(EncodeUrlGbk("a b&c=d+e%f/g?h"), "a b&c=d+e%f/g?h");
  EXPECT_EQ(EncodeUrlGbk(kZhong), "%D6%D0");
  EXPECT_EQ(EncodeUrlUtf8(kZhong, kGbk), "%E4%B8%AD");  // one Chinese character: three escapes
  EXPECT_EQ(EncodeUrlUtf8("q=" + kZhong + " x", kGbk), "q=%E4%B8%AD x");
  EXPECT_EQ(EncodeUrlUtf8("q=中 x"), "q=%E4%B8%AD x");
}

TEST(UnescapeUnicode, DecodesJsonEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(\u4e2d)", kZhong},
      {R"(a\"b\/c\\d)", "a\"b/c\\d"},
      {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
      {R"(ok \u4e2Gzz)", "ok "},       // a non-hex digit ends the conversion
      {R"(ok \u12)", "ok "},           // too few digits
      {R"(\x41)", "\\x41"},            // unknown escape: both characters stay
      {"end\\", "end\\"},
      {R"(\u0000x)", "x"},             // the unit 0 adds nothing
      {R"(\ud83d\ude00)", "??"},       // surrogate halves each become "?"
      {k5C + "n", k5C + "n"},          // a trail byte 0x5C starts no escape
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UnescapeUnicode(in, kGbk), out) << in;
  // In UTF-8 a surrogate pair is one character; a lone half is U+FFFD.
  const std::pair<std::string, std::string> utf8[] = {
      {R"(\u4e2d \uBD04)", "中 봄"},
      {R"(\ud83d\ude00!)", "😀!"},
      {R"(\ud842\udfb7)", "𠮷"},
      {R"(\ud83d!)", "\xEF\xBF\xBD!"},
      {R"(\ude00)", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : utf8) EXPECT_EQ(UnescapeUnicode(in), out) << in;
}

TEST(SplitText, GivesNonEmptyPiecesInOrder) {
  EXPECT_EQ(SplitText("a\nb\n\nc\n", "\n"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(SplitText(",,a;b,;", ",;"), (Pieces{"a", "b"}));
  EXPECT_EQ(SplitText("", ","), Pieces{});
  EXPECT_EQ(SplitText("abc", ""), Pieces{"abc"});
  // A double-byte delimiter, and a double-byte character whose trail byte is "\".
  EXPECT_EQ(SplitText("x" + kZhong + "y", kZhong, kGbk), (Pieces{"x", "y"}));
  EXPECT_EQ(SplitText(k5C + "\\a", "\\", kGbk), (Pieces{k5C, "a"}));
  EXPECT_EQ(SplitText("봄,사진", ","), (Pieces{"봄", "사진"}));
}

TEST(ReverseFindChar, StepsOverDoubleByteCharacters) {
  EXPECT_EQ(ReverseFindChar("a/b/c", '/'), std::optional<size_t>(3));
  EXPECT_EQ(ReverseFindChar("abc", '/'), std::nullopt);
  EXPECT_EQ(ReverseFindChar("a\\" + k5C, '\\', kGbk), std::optional<size_t>(1));
  EXPECT_EQ(ReverseFindChar(k5C, '\\', kGbk), std::nullopt);
  EXPECT_EQ(ReverseFindChar(kZhong, '\xD6', kGbk), std::nullopt);  // a lead byte never matches
  EXPECT_EQ(ReverseFindChar("봄/사진/x", '/'), std::optional<size_t>(10));
}

TEST(FindText, MatchesOnlyAtCharacterBoundaries) {
  EXPECT_EQ(FindText("abcabc", "ca"), std::optional<size_t>(2));
  EXPECT_EQ(FindText(k5C + "\\", "\\", 0, kGbk), std::optional<size_t>(2));
  EXPECT_EQ(FindText("봄사진", "사"), std::optional<size_t>(3));
  EXPECT_EQ(FindText("abc", "x"), std::nullopt);
  EXPECT_EQ(FindText("abcabc", "abc", 1), std::optional<size_t>(3));
}

TEST(Md5Hex, MatchesKnownDigests) {
  EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5Hex("123"), "202CB962AC59075B964B07152D234B70");
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9E107D9D372BB6826BD81D3542A419D6");
  // Lengths around the 56-byte padding boundary.
  EXPECT_EQ(Md5Hex(std::string(55, 'a')), "EF1772B6DFF9A122358552954AD0DF65");
  EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
  EXPECT_EQ(Md5Hex(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
}

TEST(ElapsedTimeText, ThreeForms) {
  EXPECT_EQ(ElapsedTimeText(0), "0s");
  EXPECT_EQ(ElapsedTimeText(59), "59s");
  EXPECT_EQ(ElapsedTimeText(60), "01:00");
  EXPECT_EQ(ElapsedTimeText(3599), "59:59");
  EXPECT_EQ(ElapsedTimeText(3600), "01:00:00");
  EXPECT_EQ(ElapsedTimeText(90061), "25:01:01");
}

}  // namespace
}  // namespace rivadov
