// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The global functions of every script state, called from Lua.
#include "engine/host_globals.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <malloc.h>

#include <chrono>

#include "core/lang_text.h"
#include "core/log.h"
#include "engine/album_records.h"
#include "engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "script/script_host.h"
#include "support/engine_fixture.h"
#include "support/lua_eval.h"

namespace rivadov {
namespace {

using Results = std::vector<std::string>;
using Calls = std::vector<std::string>;

// Each test gets an engine whose log is open at its default path and whose site script state is
// open; Lua snippets then run in that one state through Run, and the port records what the globals
// asked the window to do.
class HostGlobalsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log is opened before any script runs, because several checks read back through LogText
    // the lines the globals write.
    ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
    ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
    // L is borrowed from Scripts() after the site script is opened and stays the same state for
    // the whole test.
    L = engine_->Scripts().State();
  }
  // Each value a snippet returns comes back as a tagged string, such as "n:7" for a number or
  // "s:page" for a string; when the code raises, the only entry is the error text.
  Results Run(const std::string& code) { return test::Eval(L, code); }
  // The log is closed so the whole file can be read, then reopened so later globals in the same
  // test can still log.
  std::string LogText() {
    engine_->Log().Close();
    std::string bytes = test::ReadFileBytes(Home() + "zizezidaz.txt");
    std::u16string wide;
    // The first two bytes are skipped, and each following pair is one little-endian 16-bit unit,
    // low byte first: "41 00" gives u"A". An odd last byte is dropped by the i + 1 bound.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder()));
    return Utf16ToUtf8(wide);
  }
  // Null until SetUp has opened the site script.
  lua_State* L = nullptr;
};

// Each argument goes through tostring, so nil and true print as words. print and msgprint go to
// the status line, msgtip to a balloon, and print's line also reaches the log ending in CRLF.
TEST_F(HostGlobalsTest, PrintJoinsWithTabsThroughTostring) {
  EXPECT_EQ(Run("print(nil, 1) msgprint('a', true, 2.5) msgtip('tip', nil)"), Results{});
  EXPECT_EQ(port_.Calls(), (Calls{"status|nil\t1", "status|a\ttrue\t2.5", "balloon|tip\tnil"}));
  EXPECT_NE(LogText().find("|nil\t1\r\n"), std::string::npos);
  // A tostring that gives no string is an error of the calling script.
  auto r = Run("tostring = function() return {} end print('x')");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find(":1: 'tostring' must return a string to 'msgbox'"), std::string::npos) << r[0];
}

// A tostring that raises after earlier arguments were converted: the error
// leaves through the C function, which must hold nothing that needs freeing
// (the jump skips destructors; each call would lose its text).
TEST_F(HostGlobalsTest, ARaisingTostringLosesNoMemory) {
  // In each pass print and msgtip fail on their last argument after the 8 KB strings before it
  // were converted. pcall keeps the loop going, and collectgarbage frees what Lua owns, so growth
  // left afterwards is memory held outside Lua.
  const std::string loop =
      "local bad = setmetatable({}, {__tostring = function() error('no text') end})\n"
      "local long = string.rep('x', 8192)\n"
      "for i = 1, 500 do\n"
      "  assert(not pcall(print, long, long, bad))\n"
      "  assert(not pcall(msgtip, long, bad))\n"
      "end\n"
      "collectgarbage()";
  // Allocations Lua makes only once, such as interned strings and table growth, fall before the
  // baseline.
  ASSERT_EQ(Run(loop), Results{});  // warms up Lua's own tables
  // uordblks is the glibc heap's bytes in use. The difference across the second run is what its
  // 1,000 failed calls kept.
  const size_t before = mallinfo2().uordblks;
  ASSERT_EQ(Run(loop), Results{});
  const size_t after = mallinfo2().uordblks;
  // 1,000 calls that lost their joined text would leave more than 16 MB behind.
  EXPECT_LT(after, before + (size_t{2} << 20)) << "before " << before << ", after " << after;
  // No failed call reached the port, so nothing partial is shown.
  EXPECT_TRUE(port_.Calls().empty());
}

TEST_F(HostGlobalsTest, MessageBoxOnlyLogsWithoutAWindowOrDuringABatch) {
  std::vector<std::string> boxes;
  // The provider stands for the window's box and always answers kIdNo, which the script receives
  // unchanged as the number 7.
  engine_->SetBoxProvider([&](const std::string& text, const std::string& caption, unsigned type) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
    return kIdNo;
  });
  // A number as second argument is the box type and the caption falls back to a fixed text. A
  // string as second argument is the caption, and the type is then 0.
  EXPECT_EQ(Run("return msgbox('q', 4)"), (Results{"n:7"}));
  EXPECT_EQ(Run("return msgbox('t', 'Cap')"), (Results{"n:7"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"提示|q|4", "Cap|t|0"}));
  // In a batch, msgbox shows no box and returns 1 at once; the text only goes to the log.
  engine_->State().batchMode = 1;
  EXPECT_EQ(Run("return msgbox('in a batch', 4)"), (Results{"n:1"}));
  engine_->State().batchMode = 0;
  // Without a main window it does the same; msgbox() with no argument logs "nil".
  port_.hasMainWindow = false;
  EXPECT_EQ(Run("return msgbox()"), (Results{"n:1"}));
  // Still only the two boxes from before the batch.
  EXPECT_EQ(boxes.size(), 2u);
  std::string log = LogText();
  EXPECT_NE(log.find("|in a batch\r\n"), std::string::npos);
  EXPECT_NE(log.find("|nil\r\n"), std::string::npos);
}

TEST_F(HostGlobalsTest, TitleAndInputTakeTheLastStringArgument) {
  // Only the last string argument counts, trimmed. settitle(5) and blank text change nothing, so
  // one title call is seen; input trims the same way.
  Run("settitle('ignored', '  My Title  ') settitle(5) settitle('   ') input(1, '  http://new/input ')");
  EXPECT_EQ(port_.Calls(), (Calls{"title|My Title"}));
  EXPECT_EQ(engine_->Scripts().InputText(), "http://new/input");
  // A table or an empty string keeps the previous input text.
  Run("input({}) input('')");
  EXPECT_EQ(engine_->Scripts().InputText(), "http://new/input");
}

TEST_F(HostGlobalsTest, AlbumsPhotosImagesAndTheSubFolder) {
  // A limit of 1 lets one album in; the second call returns 0 and adds nothing.
  engine_->State().albumLimit = 1;
  // The name is trimmed and its &amp; decoded, the count text '12' becomes 12, the number 7
  // becomes the text "7", and a table gives empty text.
  EXPECT_EQ(Run("return AddOneAlbum('t1', ' A &amp; B ', 'http://a', 'http://c.jpg', '12', ' six ', 7, {}, "
                "'2018-01-01 00:00:00', '3')"),
            (Results{"n:1"}));
  EXPECT_EQ(Run("return AddOneAlbum({}, function() end, true)"), (Results{"n:0"}));  // over the limit
  auto albums = engine_->Albums().Snapshot();
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0]->name, "A & B");
  EXPECT_EQ(albums[0]->photoCount, 12);
  EXPECT_EQ(albums[0]->photoCountText, "12");
  EXPECT_EQ(albums[0]->kept.text7, "7");
  EXPECT_EQ(albums[0]->kept.text8, "");
  EXPECT_EQ(albums[0]->kept.number10, 3);
  // A limit of 0 is no limit, so the same call is now accepted.
  engine_->State().albumLimit = 0;
  // A count that is not a number leaves photoCount at -1 and photoCountText empty.
  EXPECT_EQ(Run("return AddOneAlbum({}, function() end, true, nil, 'many')"), (Results{"n:1"}));
  albums = engine_->Albums().Snapshot();
  EXPECT_EQ(albums[1]->name, "");
  EXPECT_EQ(albums[1]->photoCount, -1);
  EXPECT_EQ(albums[1]->photoCountText, "");

  // Argument 11 says what the pictures are; anything but "full" or
  // "preview" says nothing.
  const std::pair<const char*, std::optional<bool>> kinds[] = {
      {"'full'", true}, {"' Preview '", false}, {"'thumbs'", std::nullopt}, {"1", std::nullopt}, {"nil", std::nullopt}};
  // 'full' gives true and ' Preview ' gives false, so the kind is trimmed and case is ignored;
  // other texts, numbers and nil leave fullSize unset.
  for (const auto& [kind, fullSize] : kinds) {
    EXPECT_EQ(Run(std::string("return AddOneAlbum('', 'k', 'http://k', '', 3, '', '', '', '', 0, ") + kind + ")"),
              (Results{"n:1"}));
    EXPECT_EQ(engine_->Albums().Snapshot().back()->fullSize, fullSize) << kind;
  }
  // albums is the earlier snapshot; the first album had no eleventh argument.
  EXPECT_EQ(albums[0]->fullSize, std::nullopt);

  // The kept url is the fourth argument, not the third; the name is trimmed.
  EXPECT_EQ(Run("return AddOnePhoto('1', ' pic ', 'http://s.jpg', 'http://b.jpg', ' 2018 ', {})"), (Results{"n:1"}));
  EXPECT_EQ(Run("return AddOneImage('x', 'web')"), (Results{"n:1"}));
  EXPECT_EQ(engine_->Photos().Snapshot()[0]->name, "pic");
  EXPECT_EQ(engine_->Photos().Snapshot()[0]->url, "http://b.jpg");
  EXPECT_EQ(engine_->WebPictures().Snapshot()[0]->name, "web");
  // A table leaves the sub folder as the previous text set it.
  Run("setsavepath('My Shop') setsavepath({})");
  EXPECT_EQ(engine_->State().subFolder.Get(), "My Shop");
}

TEST_F(HostGlobalsTest, BrowserFunctionsAskTheWindowAndWait) {
  port_.pageSource = "<html>page</html>";
  port_.pageCookies = "a=1; b=2";
  port_.pageUrl = "http://shown/";
  // navigate trims the URL, asks the window to load it, and returns the source the window reports
  // for the class name given as fourth argument.
  EXPECT_EQ(Run("return navigate('  http://go/  ', nil, 5, 'cls')"), (Results{"s:<html>page</html>"}));
  EXPECT_EQ(Run("return getsource(), getcookies(), getweburl(), getwebname()"),
            (Results{"s:<html>page</html>", "s:a=1; b=2", "s:http://shown/", "s:ie"}));
  // A non-string argument sends nothing and returns nothing, so the call list ends with runjs.
  EXPECT_EQ(Run("runjs('alert(1)') runjs(5) return navigate(5)"), Results{});
  EXPECT_EQ(port_.Calls(), (Calls{"navigate|4|http://go/", "source|cls", "source|<none>", "cookies", "url",
                                  "runjs|alert(1)"}));
}

TEST_F(HostGlobalsTest, WithoutAWindowBrowserFunctionsAnswerAtOnce) {
  // Without a main window each browser global returns an empty string and sends nothing; even
  // navigateWaitCompleted with 60000 returns at once.
  port_.hasMainWindow = false;
  EXPECT_EQ(Run("navigateWaitCompleted('http://x', 60000) runjs('x') "
                "return navigate('http://x'), getsource(), getcookies(), getweburl(), getwebname()"),
            (Results{"s:", "s:", "s:", "s:", "s:"}));
  EXPECT_TRUE(port_.Calls().empty());
}

// A browser that never answers cannot hang the script: each wait has a limit.
TEST_F(HostGlobalsTest, ALostBrowserAnswerEndsTheWait) {
  // The port never answers, so each wait runs out after the 200 ms limit. getsource then returns
  // an empty string, and the two waits end far within 5 s.
  port_.browserAnswers = false;
  engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(200));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("runjs('x') return getsource()"), (Results{"s:"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HostGlobalsTest, NavigateWaitCompletedWaitsForThePage) {
  // An empty URL returns at once without asking the window.
  EXPECT_EQ(Run("navigateWaitCompleted('')"), Results{});
  EXPECT_TRUE(port_.Calls().empty());
  auto start = std::chrono::steady_clock::now();
  Run("navigateWaitCompleted('http://page', 100)");
  // The wait lasts at least 3000 ms even though 100 was passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(port_.Calls(), (Calls{"navigate|4|http://page"}));
}

TEST_F(HostGlobalsTest, PageTextsVersionAndLanguage) {
  engine_->Scripts().SetNextPageUrl("http://next");
  engine_->Scripts().SetPageSource("<src>");
  // getver returns two values, the number 1009 and the text "2019".
  EXPECT_EQ(Run("return getNextUrlOfJs(), getSourceOfJs(), getver()"),
            (Results{"s:http://next", "s:<src>", "n:1009", "s:2019"}));
  ::setenv("LANGUAGE", "zh_CN.UTF-8", 1);
  // LANGUAGE is unset afterwards so later tests see no language from it.
  EXPECT_EQ(Run("return getlangid()"), (Results{"n:2"}));
  ::unsetenv("LANGUAGE");
}

TEST_F(HostGlobalsTest, TokenHash) {
  // Each byte makes h = h * 33 + byte, starting from the seed, or from 5381 when there is none or
  // it is not a string. For 'abc' with seed '0': (97 * 33 + 98) * 33 + 99 = 108966. An empty text
  // returns the seed unchanged.
  EXPECT_EQ(Run("return getg_tk('abc'), getg_tk('abc', '0'), getg_tk(''), getg_tk(), getg_tk('abc', {})"),
            (Results{"s:193485963", "s:108966", "s:5381", "s:5381", "s:193485963"}));
  EXPECT_EQ(QzoneTokenHash("abc", "0"), "108966");
  // Bytes of 0x80 and above count as negative: h = 5381 * 33 + (-1).
  EXPECT_EQ(QzoneTokenHash("\xFF", "5381"), std::to_string(5381 * 33 - 1));
  // A negative seed wraps as unsigned and is masked to 31 bits, giving 2147483643. A seed with
  // other characters is read up to the first non-digit, so "12x34" gives 12.
  EXPECT_EQ(QzoneTokenHash("", "-5"), std::to_string((0u - 5u) & 0x7FFFFFFFu));
  EXPECT_EQ(QzoneTokenHash("", "12x34"), "12");
}

TEST_F(HostGlobalsTest, RouteAnswers) {
  const std::string answer =
      R"({"data":{"default":"gz","gz":{"nu":"n1","p":"p1","s":"s1"},"sh":{"nu":"n2"}},"idcno":" 7 "})";
  // data.default names the entry ("gz") whose p, nu and s are taken; idcno is trimmed to 7.
  RouteAnswer r = ParseRouteAnswer(answer);
  EXPECT_EQ(r.p, "p1");
  EXPECT_EQ(r.nu, "n1");
  EXPECT_EQ(r.s, "s1");
  EXPECT_EQ(r.route, 7);
  // Without the data object, p, nu and s stay empty and the route falls back to 1. The same
  // fallback applies when idcno is missing.
  RouteAnswer missing = ParseRouteAnswer(R"({"gz":{"nu":"n1"},"idcno":"3"})");
  EXPECT_EQ(missing.p + missing.nu + missing.s, "");
  EXPECT_EQ(missing.route, 1);
  EXPECT_EQ(ParseRouteAnswer(R"({"default":"gz","gz":{"nu":"n1"}})").route, 1);
  // Without a route service every lookup answers as a network failure.
  ::unsetenv("RIVADOV_ROUTE_HOST");
  // Three empty strings and route 1, as for a failed request.
  EXPECT_EQ(Run("return getroute('12345')"), (Results{"s:", "s:", "s:", "n:1"}));
}

TEST_F(HostGlobalsTest, AnswerQuestion) {
  port_.answer = "secret";
  port_.code = "abcd";
  // The question comes back first, then the port's answer and code.
  EXPECT_EQ(Run("return answerquestion('Password?')"), (Results{"s:Password?", "s:secret", "s:abcd"}));
  engine_->State().batchMode = 1;
  // In a batch no dialog opens; answer and code are empty, and the fixed text below goes to the
  // log instead.
  EXPECT_EQ(Run("return answerquestion('Again?')"), (Results{"s:Again?", "s:", "s:"}));
  EXPECT_EQ(port_.Calls(), (Calls{"ask|Password?"}));  // in a batch no dialog, but the log line
  EXPECT_NE(LogText().find("该相册含有密码，批量下载时自动跳过，请事后单独下载该相册"), std::string::npos);
}

TEST_F(HostGlobalsTest, StartingAJobWhileOneRunsShowsABox) {
  std::vector<std::string> boxes;
  engine_->SetBoxProvider([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  // Each start asks the port even when it refuses, which is why all four calls appear below. A
  // refusal shows a box with that job's own text.
  Run("StartGetAlbum() StartDownAlbum()");
  EXPECT_EQ(boxes, (std::vector<std::string>{"上个下载任务还没有结束!", "上个下载任务还没有结束，或者没有相册可以下载!"}));
  port_.canStartJobs = true;
  boxes.clear();
  Run("StartGetAlbum() StartDownAlbum()");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(port_.Calls(), (Calls{"start-listing", "start-download", "start-listing", "start-download"}));
}

}  // namespace
}  // namespace rivadov
