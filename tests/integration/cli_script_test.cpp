// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The script authors' tools of rivadov-cli: record and replay of the scripts'
// fetches, list --pictures, the script command's record, test and check, and
// the trace of a script's calls into the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/cookie_jar.h"
#include "support/cli_fixture.h"
#include "support/compression.h"
#include "support/http_server.h"

namespace fs = std::filesystem;

namespace rivadov::cli {
namespace {

// A shop whose script reaches it through each of the four fetch functions.
// Its page is UTF-8 (gethtml converts it), its album lists plain text.
class CliScriptTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    web::ResetCookieJarForTesting();
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    StartServer();
    test::WriteFileBytes(Home() + "script/shop.txt", test::Gbk(kShopScript));
    test::WriteFileBytes(Home() + "script/script.xml",
                         "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n"
                         "<script name=\"all\" desc=\"Any\" ver=\"1\" encoding=\"utf-8\"/>\r\n");
  }
  void TearDown() override {
    server_.reset();
    web::ResetCookieJarForTesting();
    CliTest::TearDown();
  }

  void StartServer() {
    server_ = std::make_unique<test::TestHttpServer>();
    httplib::Server& s = server_->Server();
    s.Get("/shop.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "visit=1; Path=/");
      res.set_content("<html><title>春季 " + shopTitle_ + "</title></html>", "text/html; charset=utf-8");
    });
    s.Get(R"(/album/(\d+)\.txt)", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.matches[1] == "1" ? album1_ : "c.jpg", "text/plain");
    });
    s.Get("/data.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("2018-09-01", "text/plain");
    });
    s.Post("/api", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "token=abc");
      res.set_content(test::GzipCompress("answer to " + req.body), "application/octet-stream");
    });
    server_->Start();
    base_ = server_->Url("");
  }

  static constexpr const char* kShopScript = R"lua(name_cn = "Shop"
local base
function onMatch(input) return string.find(input, "/shop%.html$") ~= nil end
function onGetAlbums(input, params)
  base = string.match(input, "^(http://[^/]+)")
  local page = star.gethtml(input)
  local title = string.match(page, "<title>(.-)</title>") or "?"
  local date = star.urldownload2str(base .. "/data.txt")
  local answer, cookie = star.sendhttpdata(string.match(base, "//(.*)"), "/api", "X-Test: 1", "q=albums")
  AddOneAlbum("", title, base .. "/album/1", "", 2, "", "", "", date, 0)
  AddOneAlbum("", answer .. " " .. cookie, base .. "/album/2", "", 1, "", "", "", "", 0)
end
function onGetPhotos(n)
  local list = star.gethtmlex(base .. "/album/" .. n .. ".txt", base .. "/shop.html")
  for name in string.gmatch(list, "%S+") do AddOnePhoto("", name, "", base .. "/p/" .. name, "", "") end
end
)lua";

  std::string ShopUrl() const { return base_ + "/shop.html"; }

  std::unique_ptr<test::TestHttpServer> server_;
  std::string base_;
  std::string shopTitle_ = "shop";
  std::string album1_ = "a.jpg b.jpg";
};

// The run that a recording keeps comes back the same from the recording alone:
// the server is gone when it is replayed.
TEST_F(CliScriptTest, AReplayedListingPrintsWhatTheRecordedOneDid) {
  const std::string rec = Home() + "rec";
  Outcome liveTable = Run({"list", ShopUrl(), "--pictures"});
  Outcome live = Run({"list", ShopUrl(), "--json", "--pictures", "--record", rec});
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("\"name\": \"春季 shop\""), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("\"name\": \"answer to q=albums token=abc\""), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("\"name\": \"b.jpg\", \"address\": \"" + base_ + "/p/b.jpg\""), std::string::npos) << live.out;
  const int requests = server_->RequestCount();
  server_.reset();

  Outcome replay = Run({"list", ShopUrl(), "--json", "--pictures", "--replay", rec});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, live.out);
  Outcome replayTable = Run({"list", ShopUrl(), "--pictures", "--replay", rec});
  EXPECT_EQ(replayTable.status, 0) << replayTable.err;
  EXPECT_EQ(replayTable.out, liveTable.out);
  EXPECT_NE(replayTable.out.find("  1.2\tb.jpg\t-\t" + base_ + "/p/b.jpg\t-\n"), std::string::npos) << replayTable.out;
  // One page, the date, the post, two album lists: five answers.
  EXPECT_EQ(requests, 10);  // both live runs
  std::string index = test::ReadFileBytes(rec + "/index.txt");
  for (const char* line : {"fetch gethtml\nmethod GET\naddress ", "fetch urldownload2str\n", "fetch gethtmlex\n",
                           "fetch sendhttpdata\nmethod POST\n", "request 0003-request.txt utf-8\n",
                           "set-cookie token=abc\n", "cookie visit=1; Path=/\n", "codepage GBK\n"})
    EXPECT_NE(index.find(line), std::string::npos) << line << "\n" << index;
  // The page is kept as the site sent it (UTF-8), so an editor shows it.
  EXPECT_EQ(test::ReadFileBytes(rec + "/0001.txt"), "<html><title>春季 shop</title></html>");
  EXPECT_EQ(test::ReadFileBytes(rec + "/0003-request.txt"), "q=albums");
}

TEST_F(CliScriptTest, AFetchTheRecordingDoesNotHoldFailsAndIsNamed) {
  const std::string rec = Home() + "rec";
  ASSERT_EQ(Run({"list", ShopUrl(), "--record", rec}).status, 0);
  server_.reset();
  // The listing asks the same, then the pictures ask for album lists it never fetched.
  Outcome replay = Run({"list", ShopUrl(), "--pictures", "--replay", rec});
  EXPECT_EQ(replay.status, 1);
  EXPECT_NE(replay.err.find("not in the recording " + rec + ": gethtmlex GET " + base_ + "/album/1.txt\n"),
            std::string::npos)
      << replay.err;
  EXPECT_NE(replay.err.find("gethtmlex GET " + base_ + "/album/2.txt\n"), std::string::npos) << replay.err;
  // What it had is still listed; the albums without their recorded lists have no pictures.
  EXPECT_NE(replay.out.find("1\t2\t2018-09-01\t春季 shop\t" + base_ + "/album/1\t2 pictures\n"), std::string::npos) << replay.out;
  EXPECT_EQ(replay.out.find("  1.1"), std::string::npos) << replay.out;

  Outcome none = Run({"list", ShopUrl(), "--replay", Home() + "no-such-folder"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("cannot replay"), std::string::npos) << none.err;
  EXPECT_EQ(Run({"list", ShopUrl(), "--record", rec, "--replay", rec}).status, 2);
  EXPECT_EQ(Run({"list", ShopUrl(), "--record"}).status, 2);
}

// A listing from a recording (anyone's: a bug report, a shared folder) leaves
// the person's cookie jar alone: it must not log them in or out of a site.
TEST_F(CliScriptTest, AListingReplayLeavesTheCookieJarAlone) {
  const std::string rec = Home() + "rec";
  ASSERT_EQ(Run({"list", ShopUrl(), "--pictures", "--record", rec}).status, 0);
  server_.reset();
  web::ResetCookieJarForTesting();
  test::WriteFileBytes(Home() + "cookies.txt", "");
  ASSERT_NE(test::ReadFileBytes(rec + "/index.txt").find("cookie visit=1; Path=/"), std::string::npos);
  ASSERT_EQ(Run({"list", ShopUrl(), "--pictures", "--replay", rec}).status, 0);
  EXPECT_TRUE(web::ListCookies().empty());
  EXPECT_EQ(test::ReadFileBytes(Home() + "cookies.txt"), "");
}

// A replay that stands in for the live fetches (run-script, download) puts a
// recorded cookie into the jar only where the live answer could have: never
// for a public suffix or another site; sendhttpdata's, which the live fetch
// does not keep, not at all.
TEST_F(CliScriptTest, AReplaysCookiesEnterTheJarAsLiveOnesDo) {
  const std::string rec = Home() + "rec/";
  std::filesystem::create_directories(rec);
  test::WriteFileBytes(rec + "index.txt",
                       "answer 1\nfetch gethtml\nmethod GET\naddress http://www.shop.co.uk/a/page\nresult ok 200\n"
                       "cookie psl=1; Domain=co.uk\ncookie dotted=1; Domain=.Co.Uk\ncookie other=1; Domain=evil.example\n"
                       "cookie good=1; Domain=shop.co.uk\ncookie here=1\n"
                       "\nanswer 2\nfetch sendhttpdata\nmethod POST\naddress http://www.shop.co.uk/api\n"
                       "request 0002-request.txt utf-8\nresult ok 200\nset-cookie token=abc\ncookie token=abc\n");
  test::WriteFileBytes(rec + "0002-request.txt", "q=1");
  const std::string file = Home() + "page.lua";
  test::WriteFileBytes(file, "star.gethtml('http://www.shop.co.uk/a/page')\n"
                             "print('got ' .. select(2, star.sendhttpdata('www.shop.co.uk', '/api', '', 'q=1')))");
  web::ResetCookieJarForTesting();
  test::WriteFileBytes(Home() + "cookies.txt", "");
  Outcome replay = Run({"run-script", file, "--replay", rec});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_NE(replay.err.find("got token=abc"), std::string::npos) << replay.err;
  std::vector<std::string> jar;
  for (const web::Cookie& cookie : web::ListCookies())
    jar.push_back(cookie.name + "@" + cookie.domain + (cookie.includeSubdomains ? "+" : ""));
  std::sort(jar.begin(), jar.end());
  EXPECT_EQ(jar, (std::vector<std::string>{"good@shop.co.uk+", "here@www.shop.co.uk"}));
}

TEST_F(CliScriptTest, RunScriptRecordsAndReplaysToo) {
  const std::string rec = Home() + "rec";
  const std::string file = Home() + "page.lua";
  test::WriteFileBytes(file, "print('got ' .. star.gethtml('" + ShopUrl() + "'))");
  Outcome live = Run({"run-script", "--record", rec, file});
  ASSERT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.err.find("got <html><title>春季 shop</title></html>"), std::string::npos) << live.err;
  server_.reset();
  Outcome replay = Run({"run-script", file, "--replay=" + rec});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_NE(replay.err.find("got <html><title>春季 shop</title></html>"), std::string::npos) << replay.err;
  // After "--" every word is the script's.
  EXPECT_EQ(Run({"run-script", "--", file, "--trace"}).out, "no match\n");
}

// A fixture made from a live run passes offline; a page that changed in its
// recording makes it fail with the difference in words.
TEST_F(CliScriptTest, ScriptTestShowsWhatAChangedPageChanged) {
  Outcome record = Run({"script", "record", "shop", ShopUrl(), "front-page"});
  ASSERT_EQ(record.status, 0) << record.err;
  EXPECT_NE(record.out.find("recorded shop/front-page: 2 albums, 3 pictures, 5 answers"), std::string::npos) << record.out;
  const std::string folder = Home() + "script/tests/shop/front-page/";
  EXPECT_EQ(test::ReadFileBytes(folder + "input.txt"), ShopUrl() + "\n");
  EXPECT_FALSE(fs::exists(folder + "params.txt"));
  // The recording's run is not the user's input.
  EXPECT_EQ(test::ReadFileBytes(SettingsFile()).find("shop.html"),
            std::string::npos);
  server_.reset();

  Outcome pass = Run({"script", "test", "shop"});
  EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_EQ(pass.out, "ok      shop/front-page\n1 passed, 0 failed\n");

  // The first album's list (the fourth answer) lost a picture and gained one;
  // the page's title changed.
  const std::string list = folder + "recording/0004.txt";
  ASSERT_EQ(test::ReadFileBytes(list), "a.jpg b.jpg");
  test::WriteFileBytes(list, "a.jpg d.jpg");
  std::string page = test::ReadFileBytes(folder + "recording/0001.txt");
  page.replace(page.find("shop</title>"), 4, "SHOP");
  test::WriteFileBytes(folder + "recording/0001.txt", page);
  Outcome fail = Run({"script", "test"});
  EXPECT_EQ(fail.status, 1);
  const std::string expectedLines =
      "FAILED  shop/front-page\n"
      "        album 1 \"春季 shop\": name was \"春季 shop\", is \"春季 SHOP\"\n"
      "        album 1 \"春季 shop\": missing picture 2 \"b.jpg\" (" + base_ + "/p/b.jpg)\n"
      "        album 1 \"春季 shop\": added picture 2 \"d.jpg\" (" + base_ + "/p/d.jpg)\n";
  EXPECT_NE(fail.out.find(expectedLines), std::string::npos) << fail.out;
  // The bundled scripts' cases still pass beside it.
  EXPECT_NE(fail.out.find("ok      all/spring-collection\n"), std::string::npos) << fail.out;
  // Among them a page rendered in the browser engine, its rendering replayed.
  EXPECT_NE(fail.out.find("ok      all/js-gallery\n"), std::string::npos) << fail.out;
  EXPECT_NE(fail.out.find(" passed, 1 failed\n"), std::string::npos) << fail.out;

  // A script that asks for what was never recorded fails too, naming it.
  std::string script = test::ReadFileBytes(Home() + "script/shop.txt");
  script.replace(script.find("/data.txt"), 9, "/date.txt");
  test::WriteFileBytes(Home() + "script/shop.txt", script);
  Outcome missing = Run({"script", "test", "shop"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("        not in the recording: urldownload2str GET " + base_ + "/date.txt\n"),
            std::string::npos)
      << missing.out;

  Outcome nothing = Run({"script", "test", "nobody"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.out.find("FAILED  nobody: no test cases"), std::string::npos) << nothing.out;
}

// A test case may come from anyone, as a recording does: a FIFO in it fails
// the case at once instead of holding script test up, and a recording's file
// that links out of its folder (to the person's own files) is not read.
TEST_F(CliScriptTest, ScriptTestReadsOnlyTheCasesOwnFiles) {
  ASSERT_EQ(Run({"script", "record", "shop", ShopUrl(), "front-page"}).status, 0);
  server_.reset();
  const std::string folder = Home() + "script/tests/shop/front-page/";
  test::TempFolder outside;
  test::WriteFileBytes(outside.Path() + "secret", "the person's own");
  fs::remove(folder + "recording/0001.txt");
  fs::create_symlink(outside.Path() + "secret", folder + "recording/0001.txt");
  Outcome linked = Run({"script", "test", "shop"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_NE(linked.out.find("FAILED  shop/front-page\n        the recording cannot be read\n"), std::string::npos)
      << linked.out;
  EXPECT_NE(linked.err.find("0001.txt cannot be read (a link out of its folder)"), std::string::npos) << linked.err;

  fs::remove(folder + "input.txt");
  ASSERT_EQ(::mkfifo((folder + "input.txt").c_str(), 0600), 0);
  // Were script test to wait on the FIFO, this writer would end the wait.
  std::atomic<bool> ended{false};
  std::thread writer([&] {
    while (!ended) {
      const int fd = ::open((folder + "input.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        (void)!::write(fd, "written later\n", 14);
        ::close(fd);
        return;
      }
      std::this_thread::yield();
    }
  });
  Outcome fifo = Run({"script", "test", "shop"});
  ended = true;
  writer.join();
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.out.find("FAILED  shop/front-page\n        no input (input.txt: not a regular file)\n"),
            std::string::npos)
      << fifo.out;
}

TEST_F(CliScriptTest, ScriptRecordRefusesWhatCannotBeACase) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"script", "record", "shop", ShopUrl()}, 2},
      {{"script", "record", "../shop", ShopUrl(), "c"}, 2},
      {{"script", "record", "shop", ShopUrl(), "a/b"}, 2},
      {{"script", "record", "shop", "/tmp/list.txt", "c"}, 2},  // a list file runs downloads
      {{"script", "record", "nosuchscript", ShopUrl(), "c"}, 1},
      {{"script", "frobnicate"}, 2},
      {{"script"}, 2},
  };
  for (const auto& c : cases) {
    Outcome r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(Home() + "script/tests/shop"));
}

// Every script the program ships comes with a test case that passes on a
// fresh program folder.
TEST_F(CliScriptTest, EveryBundledScriptShipsAPassingTestCase) {
  test::TempFolder fresh;
  Outcome r = Run({"--home", fresh.Path(), "script", "test"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string catalogue = test::ReadFileBytes(fresh.Path() + "script/script.xml");
  const std::regex name("name=\"([^\"]+)\"");
  int scripts = 0;
  for (std::sregex_iterator it(catalogue.begin(), catalogue.end(), name), end; it != end; ++it, ++scripts) {
    const std::string script = (*it)[1];
    EXPECT_NE(r.out.find("ok      " + script + "/"), std::string::npos) << script << "\n" << r.out;
  }
  EXPECT_GE(scripts, 2);
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}

// --list --pictures asks onGetPhotos for every album without downloading.
TEST_F(CliScriptTest, ListPicturesAsksEachAlbumWithoutDownloading) {
  Outcome r = Run({"list", ShopUrl(), "--pictures", "--script", "shop"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t2\t2018-09-01\t春季 shop\t" + base_ + "/album/1\t2 pictures\n"
                   "  1.1\ta.jpg\t-\t" + base_ + "/p/a.jpg\t-\n"
                   "  1.2\tb.jpg\t-\t" + base_ + "/p/b.jpg\t-\n"
                   "2\t1\t-\tanswer to q=albums token=abc\t" + base_ + "/album/2\t1 picture\n"
                   "  2.1\tc.jpg\t-\t" + base_ + "/p/c.jpg\t-\n");
  EXPECT_EQ(Run({"list", ShopUrl(), "--script", "../x"}).status, 2);
  // --script NAME tries that script alone: "all" would take any address. It
  // finds nothing, which is status 1.
  Outcome alone = Run({"list", ShopUrl(), "--script", "guide"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_NE(alone.err.find("No album found for " + ShopUrl() + ": no site script recognised it\n"), std::string::npos)
      << alone.err;
}

TEST_F(CliScriptTest, TheTraceShowsEachCallIntoTheProgram) {
  const std::string file = Home() + "calls.lua";
  test::WriteFileBytes(file, "star.md5('abc')\n"
                             "star.trim(string.rep('x', 100))\n"
                             "star.gethtml('" + ShopUrl() + "')\n"
                             "pcall(print, setmetatable({}, {__tostring = function() return {} end}))\n"
                             "getver()\n");
  Outcome r = Run({"run-script", file, "--trace"});
  EXPECT_EQ(r.status, 0) << r.err;
  const struct {
    const char* pattern;
  } lines[] = {
      {R"(trace: star\.md5\("abc"\) \d+\.\d ms -> 1 value, 32 bytes\n)"},
      {R"(trace: star\.trim\("x{80}"\.\.\.\) \d+\.\d ms -> 1 value, 100 bytes\n)"},
      {R"(trace: star\.gethtml\("http://127\.0\.0\.1:\d+/shop\.html"\) \d+\.\d ms -> 1 value, \d+ bytes\n)"},
      {R"(trace: print\(table\) \d+\.\d ms -> error: 'tostring' must return a string to 'msgbox'\n)"},
      {R"(trace: getver\(\) \d+\.\d ms -> 2 values, 4 bytes\n)"},
  };
  for (const auto& line : lines) EXPECT_TRUE(std::regex_search(r.err, std::regex(line.pattern))) << line.pattern << "\n" << r.err;
  // Without --trace nothing of it.
  EXPECT_EQ(Run({"run-script", file}).err.find("trace:"), std::string::npos);
  // The listing and the download's calls of onGetPhotos are traced too.
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"guide\" desc=\"Guide\" ver=\"1\"/>\r\n");
  Outcome download = Run({"--set", "savepath=" + Home(), "download", "使用帮助", "--trace"});
  EXPECT_EQ(download.status, 0) << download.err;
  // The guide's album in the chosen language (English here).
  EXPECT_NE(download.err.find("trace: AddOneAlbum(\"\", \"Guide\""), std::string::npos) << download.err;
  EXPECT_NE(download.err.find("trace: AddOnePhoto(\"\", \"type-an-address\""), std::string::npos) << download.err;
}

// script check: each fault of a table of broken scripts, with its line.
TEST_F(CliScriptTest, ScriptCheckFindsEachFault) {
  const char* const good = "name_cn = 'Good'\nfunction onMatch(i) return true end\n"
                           "function onGetAlbums(i) AddOneAlbum('', star.trim(i)) end\nfunction onGetPhotos(n) end\n";
  const struct {
    const char* name;
    std::string source;
    int status;
    std::string finding;  // a line of the report
  } cases[] = {
      {"clean", good, 0, ": 0 errors, 0 warnings"},
      {"syntax", std::string(good) + "function broken(\n  return 1\nend\n", 1, ":6: error: does not load: "},
      {"no-onmatch", "name_cn = 'x'\nfunction onGetAlbums() end\nfunction onGetPhotos() end\n", 1,
       ": error: no function onMatch"},
      {"no-albums", "name_cn = 'x'\nfunction onMatch() end\nfunction onGetPhotos() end\n", 1,
       ": error: no function onGetAlbums"},
      {"typo-star", std::string(good) + "local function f() return star.gethtlm('x') end\n", 1,
       ":5: error: star.gethtlm does not exist"},
      {"typo-local", std::string(good) + "local s = star\nfunction g() return s.urldownlaod2str('x') end\n", 1,
       ":6: error: star.urldownlaod2str does not exist"},
      {"typo-global", std::string(good) + "function h()\n  AddOneAlbumm('', 'x')\nend\n", 1,
       ":6: error: calls AddOneAlbumm, which neither the program nor the script defines"},
      {"typo-library", std::string(good) + "local x = string.fnd('a', 'b')\n", 1, ":5: error: string.fnd does not exist"},
      {"own-global", std::string(good) + "function helper() end\nhelper()\nlocal t = {} t.x = 1\n", 0,
       ": 0 errors, 0 warnings"},
      {"own-star-field", std::string(good) + "star.mine = function() end\nstar.mine()\n", 0, ": 0 errors, 0 warnings"},
      {"reads-unknown", std::string(good) + "local v = some_value\n", 0,
       ":5: warning: reads the global some_value, which nothing defines"},
      {"no-name", "function onMatch() end\nfunction onGetAlbums() end\nfunction onGetPhotos() end\n", 0,
       ": warning: no name_cn"},
      {"no-photos", "name_cn = 'x'\nfunction onMatch() end\nfunction onGetAlbums() end\n", 0,
       ": warning: no function onGetPhotos"},
      {"utf8-text", std::string(good) + "local title = '春季'\n", 0, ":5: warning: UTF-8 text, but scripts are read in the code page GBK"},
      {"bad-bytes", std::string(good) + "local title = '\xFF\xFF'\n", 0, ":5: warning: text that is not valid in the code page GBK"},
      {"gbk-text", std::string(good) + test::Gbk("local title = '春季'\n"), 0, ": 0 errors, 0 warnings"},
      {"dynamic", std::string(good) + "setfenv(1, {})\nunknown_call()\n", 0,
       ":6: warning: calls unknown_call, which neither the program nor the script defines"},
  };
  // Each in the catalogue, so that only its own fault is reported.
  std::string catalogue;
  for (const auto& c : cases) {
    test::WriteFileBytes(Home() + "script/" + c.name + ".txt", c.source);
    catalogue += std::string("<script name=\"") + c.name + "\" desc=\"x\" ver=\"1\"/>\r\n";
  }
  test::WriteFileBytes(Home() + "script/script.xml", catalogue);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Home() + "script/" + c.name + ".txt";
    Outcome r = Run({"script", "check", file});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(file + c.finding), std::string::npos) << r.out;
  }
  // A file the catalogue does not name is only a warning.
  test::WriteFileBytes(Home() + "script/script.xml", "");
  Outcome outside = Run({"script", "check", Home() + "script/clean.txt"});
  EXPECT_EQ(outside.status, 0);
  EXPECT_NE(outside.out.find("clean.txt: warning: not in the catalogue"), std::string::npos) << outside.out;
  EXPECT_EQ(Run({"script", "check"}).status, 2);
  EXPECT_EQ(Run({"script", "check", Home() + "script/no-such.txt"}).status, 1);
}

TEST_F(CliScriptTest, ScriptCheckPassesEveryBundledScriptAndNamesOneOutsideTheCatalogue) {
  test::TempFolder fresh;
  ASSERT_EQ(Run({"--home", fresh.Path(), "scripts"}).status, 0);
  for (const char* name : {"all", "guide"}) {
    Outcome r = Run({"--home", fresh.Path(), "script", "check", fresh.Path() + "script/" + name + ".txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, fresh.Path() + "script/" + name + ".txt: 0 errors, 0 warnings\n");
  }
  Outcome example = Run({"--home", fresh.Path(), "script", "check", std::string(RIVADOV_SOURCE_DIR) + "/scripts/example.txt"});
  EXPECT_EQ(example.status, 0) << example.out;
  EXPECT_NE(example.out.find("/scripts/example.txt: warning: not in the catalogue"), std::string::npos) << example.out;
  EXPECT_NE(example.out.find(": 0 errors, 1 warning\n"), std::string::npos) << example.out;
}

}  // namespace
}  // namespace rivadov::cli
