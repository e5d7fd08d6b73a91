// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text, encoding, message, file and clock functions of `star`, called from Lua.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/message_box.h"
#include "script/script_host.h"
#include "support/lua_eval.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Results = std::vector<std::string>;
using test::Eval;

class StarTextTest : public test::EngineTest {
 protected:
  // The engine is set up before the host because the host is built on `*engine_`; `L` is read only
  // after the site script has opened, and an open failure stops the test at once.
  void SetUp() override {
    EngineTest::SetUp();
    host_ = std::make_unique<ScriptHost>(*engine_);
    ASSERT_TRUE(host_->OpenSiteScript(std::nullopt));
    L = host_->State();
  }
  // The host is destroyed before the engine it was built on.
  void TearDown() override {
    host_.reset();
    EngineTest::TearDown();
  }
  // Each Lua result comes back as one text tagged by its type, such as "s:hello", "n:5", "nil" or
  // "true"; a call that returns nothing gives an empty list.
  Results Run(const std::string& code) { return Eval(L, code); }

  std::unique_ptr<ScriptHost> host_;
  lua_State* L = nullptr;
};

// Absent or wrongly typed arguments give one of three answers: no result at all, the empty string,
// or nil.
TEST_F(StarTextTest, MissingArgumentsGiveTheDocumentedDefaults) {
  const std::pair<const char*, Results> cases[] = {
      {"return star.md5()", {}},
      {"return star.trim()", {"s:"}},
      {"return star.utf8s2ms()", {"nil"}},
      {"return star.startswith()", {"s:"}},
      {"return star.reversefind('abc')", {}},
      {"return star.reversefind('abc', '')", {}},
      {"return star.unescapeunicode({})", {"s:"}},
      {"return star.filterinvalidfilename(nil)", {"s:"}},
      {"return star.unescapexml(true)", {"s:"}},
      {"return star.encodeurlutf8()", {"nil"}},
      {"return star.encodeurlgbk(function() end)", {"nil"}},
      {"return star.getcurrenttime(3)", {}},
      {"return star.sleep()", {}},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(Run(code), expected) << code;
}

// A number argument is hashed as its text, so `md5(123)` equals `Md5Hex("123")`.
TEST_F(StarTextTest, TextFunctionsFollowTheArgumentConventions) {
  const std::pair<std::string, Results> cases[] = {
      {"return star.md5(123)", {"s:202CB962AC59075B964B07152D234B70"}},  // the number as its text
      {"return star.md5('ab\\0cd')", {"s:187EF4436122D1CC2F40DC2B92F0EBA0"}},  // cut at the first NUL: md5("ab")
      {"return star.trim('  x  ')", {"s:x"}},
      {"return star.trim(1.5)", {"s:1.5"}},
      {"return star.startswith('//img.example/a.jpg', 'http:')", {"s:http://img.example/a.jpg"}},
      {"return star.startswith('http://x', 'http:')", {"s:http://x"}},
      {"return star.startswith('abc', '')", {"s:abc"}},
      {"return star.startswith(nil, 'p')", {"s:p"}},
      {"return star.reversefind('a/b/c', '/')", {"n:4"}},
      {"return star.reversefind('a/b/c', '/x')", {"n:4"}},  // only the first byte counts
      {"return star.reversefind('abc', 'z')", {}},
      {"return star.unescapexml('&amp;lt;b&gt;')", {"s:<b>"}},
      {"return star.encodeurlgbk('a b')", {"s:a b"}},
      {"return star.filterinvalidfilename('a:b..')", {"s:ab"}},
      {"return star.filterinvalidfilename('a.. ')", {"s:a.."}},
      {"return star.unescapeunicode('x\\\\u4e2Gy')", {"s:x"}},
      {"return star.unescapeunicode('\\\\x')", {"s:\\x"}},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(Run(code), expected) << code;
}

TEST_F(StarTextTest, DoubleByteTextSurvivesTrimReverseFindAndFilter) {
  // "乗" in GBK is 81 5C: its trail byte is a backslash.
  lua_pushstring(L, " \x81\x5C ");
  lua_setglobal(L, "t");
  // The spaces on both sides go, and the two bytes of the character stay together.
  EXPECT_EQ(Run("return star.trim(t)"), (Results{"s:\x81\x5C"}));
  // The search steps over the pair, so the hit is the leading backslash at position 1.
  EXPECT_EQ(Run("return star.reversefind('\\\\' .. t, '\\\\')"), (Results{"n:1"}));
  // The only 0x5C byte is a trail byte, so there is no match and nothing is returned.
  EXPECT_EQ(Run("return star.reversefind(t, '\\\\')"), Results{});
  // The real trailing backslash is removed, and then the space before it is trimmed away too.
  EXPECT_EQ(Run("return star.filterinvalidfilename(t .. '\\\\')"), (Results{"s:\x81\x5C"}));
}

TEST_F(StarTextTest, EncodingConversions) {
  lua_pushstring(L, "\xD6\xD0");  // GBK "中"
  lua_setglobal(L, "zhong");
  // The GBK bytes are turned into UTF-8 first, so one character gives three escapes.
  EXPECT_EQ(Run("return star.encodeurlutf8(zhong)"), (Results{"s:%E4%B8%AD"}));
  EXPECT_EQ(Run("return star.encodeurlgbk(zhong)"), (Results{"s:%D6%D0"}));
  // The decimal escapes are the UTF-8 bytes of two characters, which come out as four GBK bytes.
  EXPECT_EQ(Run("return star.utf8s2ms('\\228\\184\\173\\230\\150\\135')"), (Results{"s:\xD6\xD0\xCE\xC4"}));
  // The byte 255 is not valid UTF-8 and becomes '?' while the bytes around it stay.
  EXPECT_EQ(Run("return star.utf8s2ms('a\\255b')"), (Results{"s:a?b"}));
  EXPECT_EQ(Run("return star.unescapeunicode('\\\\u4e2d')"), (Results{"s:\xD6\xD0"}));
}

TEST_F(StarTextTest, MessageBoxArgumentsAndResult) {
  std::vector<std::string> boxes;
  // This provider stands in for the dialog: it records "caption|text|type" and answers no for a
  // yes/no type, judged by the low four bits, and OK for every other type.
  engine_->SetBoxProvider([&](const std::string& text, const std::string& caption, unsigned type) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
    return (type & 0x0F) == kBoxYesNo ? kIdNo : kIdOk;
  });
  // With no arguments the text is "nil", the type is 0 and the default caption is used, as the
  // list at the end shows.
  EXPECT_EQ(Run("return star.msgbox()"), (Results{"n:1"}));
  EXPECT_EQ(Run("return star.msgbox('q', 4)"), (Results{"n:7"}));
  EXPECT_EQ(Run("return star.msgbox('q', '4')"), (Results{"n:7"}));  // a numeric string is the type
  // A second argument that is not numeric is taken as the caption.
  EXPECT_EQ(Run("return star.msgbox('t', 'Title')"), (Results{"n:1"}));
  EXPECT_EQ(Run("return star.msgbox('t', 'C', 1)"), (Results{"n:1"}));
  // A third argument that is not a number leaves the type at 0.
  EXPECT_EQ(Run("return star.msgbox(nil, nil, 'x')"), (Results{"n:1"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"提示|nil|0", "提示|q|4", "提示|q|4", "Title|t|0", "C|t|1", "提示|nil|0"}));
}

TEST_F(StarTextTest, SleepWaitsForNumbersOnlyAndNeverForNegatives) {
  auto start = std::chrono::steady_clock::now();
  // Each of these calls returns at once, so all three finish well within a second.
  EXPECT_EQ(Run("star.sleep(-1) star.sleep('abc') star.sleep(-2147483648)"), Results{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  start = std::chrono::steady_clock::now();
  // A numeric string counts as a number of milliseconds.
  Run("star.sleep('30')");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(StarTextTest, CurrentTimeModes) {
  // With no mode there are seven numbers: the first is the local year and the seventh is a weekday
  // from 1 to 7.
  auto seven = Run("return star.getcurrenttime()");
  ASSERT_EQ(seven.size(), 7u);
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(seven[0], "n:" + std::to_string(local.tm_year + 1900));
  const int weekday = std::stoi(seven[6].substr(2));
  EXPECT_GE(weekday, 1);
  EXPECT_LE(weekday, 7);

  auto seconds = Run("local s = star.getcurrenttime(1) return s, s == math.floor(s)");
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_EQ(seconds[1], "true");
  EXPECT_NEAR(std::stod(seconds[0].substr(2)), static_cast<double>(now), 5);
  // The two calls can fall on either side of a second boundary, so any difference under two
  // seconds is accepted.
  auto millis = Run("return star.getcurrenttime(2) - star.getcurrenttime(1) * 1000");
  ASSERT_EQ(millis.size(), 1u);
  EXPECT_LT(std::abs(std::stod(millis[0].substr(2))), 2000);
}

class StarLogTest : public StarTextTest {
 protected:
  // Runs `body` inside a site script file in folder `scripts/`, so `log` sees that folder.
  bool RunScript(const std::string& body) {
    std::filesystem::create_directories(Home() + "scripts");
    test::WriteFileBytes(Home() + "scripts/site.txt", "function onMatch() " + body + " return true end");
    // This is true only if the script opens and onMatch returns true; a failed assert in the body
    // makes the call fail.
    return host_->OpenSiteScript(Home() + "scripts/site.txt") && host_->CallMatch("", "");
  }
};

TEST_F(StarLogTest, WritesIntoTheScriptsFolder) {
  // The default file is log.txt, and it is overwritten, not appended to, so its older and longer
  // content is gone.
  test::WriteFileBytes(Home() + "scripts/log.txt", "old content that is longer");
  ASSERT_TRUE(RunScript("assert(star.log('first') == true)"));
  EXPECT_EQ(test::ReadFileBytes(Home() + "scripts/log.txt"), "first");
  // The file name is trimmed, and a true third argument appends to the file instead of replacing
  // it.
  ASSERT_TRUE(RunScript("star.log('a', ' mine.txt ') star.log('b', 'mine.txt', true)"));
  EXPECT_EQ(test::ReadFileBytes(Home() + "scripts/mine.txt"), "ab");
  ASSERT_TRUE(RunScript("star.log(nil, 'nil.txt')"));
  EXPECT_EQ(test::ReadFileBytes(Home() + "scripts/nil.txt"), "nil");
  ASSERT_TRUE(RunScript("star.log({}, 'mine.txt')"));  // a table empties the file
  EXPECT_EQ(test::ReadFileBytes(Home() + "scripts/mine.txt"), "");
}

TEST_F(StarLogTest, AbsolutePathsAreUsedAsGivenAndFailuresReturnFalse) {
  test::TempFolder other;
  ASSERT_TRUE(RunScript("assert(star.log('x', '" + other.Path() + "abs.txt'))"));
  EXPECT_EQ(test::ReadFileBytes(other.Path() + "abs.txt"), "x");
  // A missing folder is not created, so the write fails and log returns false.
  ASSERT_TRUE(RunScript("assert(star.log('x', '" + other.Path() + "missing/abs.txt') == false)"));
}

}  // namespace
}  // namespace rivadov
