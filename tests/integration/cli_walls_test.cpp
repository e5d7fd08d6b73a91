// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli as a real process at a site's wall. With --wait-walls the
// walled site's pictures wait (another site's album finishes meanwhile), the
// address to open is printed, and the run goes on by itself when the program
// folder's cookie file gains the cookie that passes the wall; past
// --wait-walls=SECONDS they fail. Without it they fail at once with the reason,
// the address is printed and the exit status is 1. A listing's page fetch
// that meets a wall waits the same way and is made again; openwall answers
// false when no one can pass the wall.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "support/sandbox.h"
#include "support/wall_site.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

class CliWallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BypassProxiesForLoopback();
    fs::create_directories(home_.Path() + "script");
    other_.Server().Get(R"(/o/(\w+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(png_, "image/png");
    });
    other_.Start();
  }

  void InstallScript(const std::string& body) {
    test::WriteFileBytes(home_.Path() + "script/site.txt", "function onMatch(i) return true end\n" + body);
    test::WriteFileBytes(home_.Path() + "script/script.xml", "<script name=\"site\" desc=\"Site\" ver=\"1\"/>\r\n");
  }
  // Album 1: three pictures behind the wall at `path`; album 2: two of another site.
  void InstallTwoSites(const std::string& path) {
    InstallScript("function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                  "function onGetPhotos(n)\n"
                  "  if n == 1 then\n"
                  "    for k = 1, 3 do AddOnePhoto('', 'w' .. k, '', '" + site_.Url(path) + "w' .. k .. '.png') end\n"
                  "  else\n"
                  "    for k = 1, 2 do AddOnePhoto('', 'o' .. k, '', '" + other_.Url("/o/") + "' .. k .. '.png') end\n"
                  "  end\n"
                  "end");
  }

  test::ChildProcess& Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_.Path(), "--set", "minwidth=0", "--set", "minheight=0"};
    all.insert(all.end(), args.begin(), args.end());
    process_ = std::make_unique<test::ChildProcess>(
        RIVADOV_CLI_PATH, all, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
    return *process_;
  }

  // What a person does after passing the wall in a browser: saves its cookies
  // to the program folder's cookie file (whole, by a rename).
  void SaveCookie(const std::string& line) {
    const std::string file = home_.Path() + "cookies.txt";
    std::string text = "# Netscape HTTP Cookie File\n";
    if (fs::exists(file)) {
      std::ifstream in(file);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    test::WriteFileBytes(file + ".new", text + line);
    fs::rename(file + ".new", file);
  }

  size_t StoredIn(const std::string& album) {
    size_t n = 0;
    if (fs::exists(pics_.Path() + album))
      for (auto& e : fs::directory_iterator(pics_.Path() + album)) n += e.path().extension() == ".png";
    return n;
  }

  std::string WallLine() const { return "A verification page of " + site_.HostPort() + " stands before its pictures"; }

  // The picture the other site sends, made here: Qt's image writers made on a
  // server's thread leave objects that Qt's exit handlers free wrongly.
  const std::string png_ = test::FilledImage("PNG", 20, 20);
  test::TempFolder home_, config_, pics_;
  test::WallSite site_;
  test::TestHttpServer other_;
  std::unique_ptr<test::ChildProcess> process_;
};

// Both walls: the run waits, the other site's album is stored meanwhile, and
// the run goes on when the cookie file gains the cookie that passes the wall.
TEST_F(CliWallsTest, WaitWallsGoesOnWhenTheCookieFileGainsThePass) {
  const std::pair<const char*, std::string> cases[] = {
      {"/checked/", test::WallSite::ClearanceLine()},
      {"/members/", test::WallSite::SessionLine()},
  };
  for (const auto& [path, cookie] : cases) {
    SCOPED_TRACE(path);
    fs::remove(home_.Path() + "cookies.txt");
    fs::remove_all(pics_.Path());
    fs::create_directories(pics_.Path());
    InstallTwoSites(path);
    const int servedBefore = site_.Served();
    test::ChildProcess& cli = Start({"download", "x", "--dir", pics_.Path(), "--wait-walls", "--progress=json"});
    ASSERT_TRUE(cli.WaitForOutput(WallLine())) << cli.Err();
    EXPECT_NE(cli.Err().find("Open " + site_.Url("/")), std::string::npos) << cli.Err();
    // The other site's album finishes while the wall stands.
    ASSERT_TRUE(test::WaitFor([&] { return StoredIn("2.B") == 2; }, 20s)) << cli.Err();
    EXPECT_EQ(StoredIn("1.A"), 0u);
    EXPECT_TRUE(cli.Running());
    EXPECT_EQ(site_.Served(), servedBefore);
    SaveCookie(cookie);
    ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
    EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
    EXPECT_EQ(StoredIn("1.A"), 3u) << cli.Err();
    EXPECT_EQ(StoredIn("2.B"), 2u);
    EXPECT_NE(cli.Err().find("The cookie file changed"), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Out().find("\"event\":\"run-ended\",\"albums\":2,\"ticked\":2,\"stored\":5,\"not_stored\":0"),
              std::string::npos)
        << cli.Out();
  }
}

// Without --wait-walls, or past its bound: the walled pictures fail with the
// reason, the address to open is printed, the other site's pictures are
// stored, and the exit status is 1.
TEST_F(CliWallsTest, WithoutWaitWallsOrPastItsBoundThePicturesFail) {
  const std::vector<std::string> cases[] = {{}, {"--wait-walls=1"}};
  for (const std::vector<std::string>& extra : cases) {
    SCOPED_TRACE(extra.empty() ? "no --wait-walls" : extra[0]);
    fs::remove_all(pics_.Path());
    fs::create_directories(pics_.Path());
    InstallTwoSites("/checked/");
    std::vector<std::string> args = {"download", "x", "--dir", pics_.Path(), "--progress=json"};
    args.insert(args.end(), extra.begin(), extra.end());
    test::ChildProcess& cli = Start(args);
    ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
    EXPECT_EQ(cli.ExitStatus(), 1) << cli.Err();
    EXPECT_EQ(StoredIn("1.A"), 0u);
    EXPECT_EQ(StoredIn("2.B"), 2u);
    EXPECT_NE(cli.Err().find("A verification page of 127.0.0.1"), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Err().find(site_.Url("/checked/w")), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Out().find("\"reasons\":{\"blocked by a verification page\":3}"), std::string::npos) << cli.Out();
    if (!extra.empty()) {
      EXPECT_NE(cli.Err().find("was not passed within 1 s"), std::string::npos) << cli.Err();
    }
  }
}

// A listing's page fetch that meets the login wall: with --wait-walls it waits
// and is made again once the cookie file gains the session; without, the
// fetch fails and the address is printed.
TEST_F(CliWallsTest, APageFetchAtAWallWaitsAndIsMadeAgain) {
  InstallScript("function onGetAlbums()\n"
                "  local page = star.gethtml('" + site_.Url("/members/index.png") + "')\n"
                "  if page ~= '' and not page:find('<form') then AddOneAlbum('', 'behind the wall') end\n"
                "end");
  {
    test::ChildProcess& cli = Start({"list", "x"});
    ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
    EXPECT_EQ(cli.Out().find("behind the wall"), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Err().find(site_.Url("/login?next=/members/index.png")), std::string::npos) << cli.Err();
  }
  test::ChildProcess& cli = Start({"list", "x", "--wait-walls"});
  ASSERT_TRUE(cli.WaitForOutput(WallLine())) << cli.Err();
  SaveCookie(test::WallSite::SessionLine());
  ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
  EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
  EXPECT_NE(cli.Out().find("behind the wall"), std::string::npos) << cli.Out() << cli.Err();
}

// openwall: false at once when no one can pass the wall (the address is
// printed); with --wait-walls, true once the cookie file changes.
TEST_F(CliWallsTest, OpenWallAnswersWhetherTheWallWasPassed) {
  const std::string address = site_.Url("/login");
  test::WriteFileBytes(home_.Path() + "wall.lua",
                       "print(openwall('" + address + "') and 'wall passed' or 'wall not passed')\n");
  {
    test::ChildProcess& cli = Start({"run-script", home_.Path() + "wall.lua"});
    ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
    EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
    EXPECT_NE(cli.Err().find("wall not passed"), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Err().find(address), std::string::npos) << cli.Err();
  }
  test::ChildProcess& cli = Start({"run-script", "--wait-walls", home_.Path() + "wall.lua"});
  ASSERT_TRUE(cli.WaitForOutput(WallLine())) << cli.Err();
  SaveCookie(test::WallSite::CookieLine("any", "thing"));
  ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
  EXPECT_NE(cli.Err().find("wall passed"), std::string::npos) << cli.Err();
  EXPECT_EQ(cli.Err().find("wall not passed"), std::string::npos) << cli.Err();
}

// Under a Chinese pack every line of the log a person reads is Chinese: a run
// with a listing, a picture that fails, a wall and a refused run journal
// leaves no English sentence there, only addresses, paths, names and the
// fixed "init" and "exit" markers.
TEST_F(CliWallsTest, UnderAChinesePackTheLogHasNoEnglishSentence) {
  InstallScript("function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                "function onGetPhotos(n)\n"
                "  if n == 1 then\n"
                "    for k = 1, 2 do AddOnePhoto('', 'w' .. k, '', '" + site_.Url("/checked/") + "w' .. k .. '.png') end\n"
                "  else\n"
                "    AddOnePhoto('', 'o1', '', '" + other_.Url("/o/") + "1.png')\n"
                "    AddOnePhoto('', 'gone', '', '" + other_.Url("/missing/") + "gone.png')\n"
                "  end\n"
                "end");
  fs::create_symlink(home_.Path() + "elsewhere.db", home_.Path() + "journal.db");
  test::ChildProcess& cli = Start({"--set", "language=简体中文", "download", "x", "--dir", pics_.Path()});
  ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
  EXPECT_EQ(cli.ExitStatus(), 1) << cli.Err();
  EXPECT_EQ(StoredIn("2.B"), 1u) << cli.Err();
  const std::string log = test::ReadLogFileText(home_.Path() + "zizezidaz.txt");
  // What the run must have logged, each in the pack's words.
  for (const std::string& said : {"开始获取相册：x", "被验证网页拦截：", "下载记录", "它是一个符号链接"})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  // Three English words in a row, once addresses and paths are taken out.
  const std::regex address(R"((https?://|/)[^ ()（）：，、]+)");
  const std::regex english(R"([A-Za-z]{2,}[,;:']?( [A-Za-z]+[,;:']?){2,})");
  std::istringstream lines(log);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string message = line.substr(line.find('|') + 1);
    if (message.rfind("init ", 0) == 0 || message == "exit") continue;
    ++checked;
    const std::string bare = std::regex_replace(message, address, "");
    EXPECT_FALSE(std::regex_search(bare, english)) << line;
  }
  EXPECT_GT(checked, 8) << log;
}

}  // namespace
}  // namespace rivadov
