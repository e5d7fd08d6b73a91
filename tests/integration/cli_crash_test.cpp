// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli as a real process killed (SIGKILL, as a crash or a power cut
// leaves it) at random moments of a large download, each time followed by
// `download --resume`, until the run finishes: the picture folder ends with
// exactly the files of an uninterrupted run, byte for byte.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "support/child_process.h"
#include "support/http_server.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

constexpr int kAlbums = 8, kPictures = 125;  // 1,000 pictures
constexpr int kKills = 50;

class CliCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BypassProxiesForLoopback();
    httplib::Server& server = server_.Server();
    server.Get("/list", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      std::string page = "token=k7";
      for (int n = 1; n <= kAlbums; ++n) page += " album:A" + std::to_string(n);
      res.set_content(page, "text/html");
    });
    server.Get(R"(/album/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      if (req.get_param_value("t") != "k7") {
        res.status = 404;
        return;
      }
      // Every third picture shares its name with another: the run numbers them apart.
      std::string page;
      for (int k = 1; k <= kPictures; ++k) page += std::to_string(k) + ":" + (k % 3 == 0 ? "same" : "p" + std::to_string(k)) + ";";
      res.set_content(page, "text/html");
    });
    server.Get(R"(/p/(\d+)-(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      // Long enough that a kill often finds transfers under way.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int n = std::stoi(req.matches[1]) * 1000 + std::stoi(req.matches[2]);
      std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + std::to_string(n) + ";";
      body += std::string(3000 + n % 4000, static_cast<char>('a' + n % 26));
      res.set_content(body, "image/png");
    });
    server_.Start();
    fs::create_directories(home_.Path() + "script");
    const std::string url = server_.Url("");
    test::WriteFileBytes(home_.Path() + "script/shop.txt",
                         "function onMatch(i) return i:find('^shop:') end\n"
                         "function onGetAlbums()\n"
                         "  local page = star.gethtml('" + url + "/list')\n"
                         "  token = page:match('token=(%w+)')\n"
                         "  for name in page:gmatch('album:(%w+)') do AddOneAlbum('', name) end\n"
                         "end\n"
                         "function onGetPhotos(n)\n"
                         "  local page = star.gethtml('" + url + "/album/' .. n .. '?t=' .. tostring(token))\n"
                         "  for k, name in page:gmatch('(%d+):(%w+);') do\n"
                         "    AddOnePhoto('', name, '', '" + url + "/p/' .. n .. '-' .. k .. '.png')\n"
                         "  end\n"
                         "end\n");
    test::WriteFileBytes(home_.Path() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
  }

  void Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++asked_[path];
  }
  std::map<std::string, int> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  int AskedStartingWith(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [path, times] : asked_) n += path.rfind(prefix, 0) == 0 ? times : 0;
    return n;
  }

  std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_.Path()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::ChildProcess>(
        RIVADOV_CLI_PATH, all, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
  }

  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = test::ReadFileBytes(e.path().string());
    return files;
  }

  test::TestHttpServer server_;
  test::TempFolder home_, config_;
  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

TEST_F(CliCrashTest, KilledAtRandomMomentsAndResumedTheFolderEndsAsAnUninterruptedRun) {
  const std::vector<std::string> settings = {"--set", "minwidth=0", "--set", "minheight=0", "--set", "maxtransfers=4"};
  const std::string whole = home_.Path() + "whole", crashed = home_.Path() + "crashed";
  fs::create_directories(whole);
  fs::create_directories(crashed);
  {
    std::vector<std::string> args = settings;
    for (const char* arg : {"download", "shop:x", "--dir"}) args.push_back(arg);
    args.push_back(whole);
    auto cli = Start(args);
    ASSERT_TRUE(cli->Wait(60s));
    ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
  }
  const std::map<std::string, std::string> expected = Tree(whole);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kAlbums * kPictures));
  {
    std::lock_guard lock(mutex_);
    asked_.clear();
  }

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<std::string> fresh = settings;
  for (const char* arg : {"download", "shop:x", "--dir"}) fresh.push_back(arg);
  fresh.push_back(crashed);
  bool begun = false, finished = false;
  int kills = 0, killsWhileListing = 0, starts = 0;
  while (!finished && starts < kKills + 5) {
    ++starts;
    auto cli = Start(begun ? std::vector<std::string>{"download", "--resume"} : fresh);
    if (kills < kKills) {
      const auto wait = std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 150)(random));
      if (!cli->Wait(wait)) {
        const bool listing = AskedStartingWith("/album/") == 0;
        cli->Signal(SIGKILL);
        ASSERT_TRUE(cli->Wait(20s));
        ++kills;
        killsWhileListing += listing ? 1 : 0;
        begun = true;
        continue;
      }
    } else {
      ASSERT_TRUE(cli->Wait(60s));
    }
    // Killed before the run was written: there is nothing to go on with yet,
    // and the download starts again.
    if (cli->ExitStatus() == 1 && cli->Err().find("no unfinished run") != std::string::npos) {
      EXPECT_TRUE(Tree(crashed).empty());
      begun = false;
      continue;
    }
    ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
    finished = true;
  }
  ASSERT_TRUE(finished);
  RecordProperty("kills", kills);
  RecordProperty("starts", starts);
  EXPECT_GT(kills, 0);

  const std::map<std::string, std::string> ended = Tree(crashed);
  EXPECT_EQ(ended.size(), expected.size());
  int differing = 0;
  for (const auto& [file, bytes] : expected) {
    auto it = ended.find(file);
    if (it == ended.end() || it->second != bytes) ++differing;
    EXPECT_TRUE(it != ended.end() && it->second == bytes) << file;
  }
  for (const auto& [file, bytes] : ended) EXPECT_TRUE(expected.count(file)) << "not in an uninterrupted run: " << file;
  EXPECT_EQ(differing, 0);

  const std::map<std::string, int> asked = Asked();
  // The listing page once, again only when a kill caught the listing itself.
  EXPECT_LE(asked.at("/list"), 1 + killsWhileListing);
  for (const auto& [path, times] : asked)
    if (path.rfind("/p/", 0) == 0) {
      EXPECT_LE(times, 1 + kills) << path;
    }
  // Stored pictures are not asked for again: at most the pictures handed to
  // the transfers at each kill (twice maxtransfers: those under way and those
  // whose end was not yet written) are repeated.
  EXPECT_LE(AskedStartingWith("/p/"), kAlbums * kPictures + kills * 2 * 4);
}

}  // namespace
}  // namespace rivadov
