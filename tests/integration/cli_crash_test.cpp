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
#include <random>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/crash_shop.h"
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
    shop_.Start();
    shop_.InstallScript(home_.Path());
  }

  int AskedStartingWith(const std::string& prefix) { return shop_.AskedStartingWith(prefix); }

  std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_.Path()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::ChildProcess>(
        RIVADOV_CLI_PATH, all, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
  }

  // `runs` lists one line per run, oldest first: number, started, state, ...
  std::vector<std::vector<std::string>> Runs() {
    auto cli = Start({"runs"});
    EXPECT_TRUE(cli->Wait(20s));
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(cli->Out());
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      rows.push_back(fields);
    }
    return rows;
  }

  static std::map<std::string, std::string> Tree(const std::string& folder) { return test::FolderTree(folder); }

  // A fresh download of the shop into `folder`, with `more` options after the
  // input (an album choice), every picture kept whatever its size.
  static std::vector<std::string> Download(const std::string& folder, std::vector<std::string> more = {},
                                           std::vector<std::string> settings = {}) {
    std::vector<std::string> args = {"--set", "minwidth=0", "--set", "minheight=0"};
    args.insert(args.end(), settings.begin(), settings.end());
    args.insert(args.end(), {"download", "shop:x"});
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--dir", folder});
    return args;
  }
  // The folder of the uninterrupted run and that of the run that is killed.
  std::string Whole() {
    fs::create_directories(home_.Path() + "whole");
    return home_.Path() + "whole";
  }
  std::string Crashed() {
    fs::create_directories(home_.Path() + "crashed");
    return home_.Path() + "crashed";
  }

  // Pictures slow enough that a kill often finds transfers under way.
  test::CrashShop shop_{kAlbums, kPictures, std::chrono::milliseconds(10)};
  test::TempFolder home_, config_;
};

TEST_F(CliCrashTest, KilledAtRandomMomentsAndResumedTheFolderEndsAsAnUninterruptedRun) {
  const std::vector<std::string> transfers = {"--set", "maxtransfers=4"};
  const std::string whole = Whole(), crashed = Crashed();
  {
    auto cli = Start(Download(whole, {}, transfers));
    ASSERT_TRUE(cli->Wait(60s));
    ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
  }
  const std::map<std::string, std::string> expected = Tree(whole);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kAlbums * kPictures));
  shop_.ForgetAsked();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> fresh = Download(crashed, {}, transfers);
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
    // Nothing to go on with: either the kill came before the run was written
    // (the download starts again) or after the run had finished, while the
    // program was closing (the run is done).
    if (cli->ExitStatus() == 1 && cli->Err().find("no unfinished run") != std::string::npos) {
      // The crashed run is the second (the first is the uninterrupted one).
      const auto runs = Runs();
      if (runs.size() == 2 && runs.back().size() > 2 && runs.back()[2] == "finished") {
        finished = true;
        break;
      }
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

  const std::map<std::string, int> asked = shop_.Asked();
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

// Killed while the listing page was still being answered, a run begun with
// --albums keeps its choice: `download --resume` lists again and downloads
// those albums only, as the uninterrupted run with the same choice does.
TEST_F(CliCrashTest, KilledDuringTheListingTheRunKeepsItsAlbumChoice) {
  const std::string whole = Whole(), crashed = Crashed();
  auto download = [](const std::string& folder) { return Download(folder, {"--albums=2,4-5"}); };
  {
    auto cli = Start(download(whole));
    ASSERT_TRUE(cli->Wait(60s));
    ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
  }
  const std::map<std::string, std::string> expected = Tree(whole);
  ASSERT_EQ(expected.size(), static_cast<size_t>(3 * kPictures));

  shop_.SetListingDelay(3s);
  {
    auto cli = Start(download(crashed));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (AskedStartingWith("/list") < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(AskedStartingWith("/list"), 2) << "the listing never began";
    cli->Signal(SIGKILL);
    ASSERT_TRUE(cli->Wait(20s));
  }
  EXPECT_TRUE(Tree(crashed).empty());
  shop_.SetListingDelay(0ms);
  auto cli = Start({"download", "--resume"});
  ASSERT_TRUE(cli->Wait(60s));
  ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
  const std::map<std::string, std::string> ended = Tree(crashed);
  EXPECT_EQ(ended.size(), expected.size());
  for (const auto& [file, bytes] : ended) EXPECT_TRUE(expected.count(file)) << "not in the chosen albums: " << file;
  EXPECT_TRUE(ended == expected);
}

// An album folder the killed part of a run made stays the run's: when the
// album ends without a picture (each one failed), the part that goes on
// removes the empty folder, as an uninterrupted run does.
TEST_F(CliCrashTest, AnEmptyAlbumFolderTheKilledPartMadeIsRemovedWhenTheAlbumEndsEmpty) {
  const std::string whole = Whole(), crashed = Crashed();
  auto download = [](const std::string& folder) { return Download(folder, {"--albums=1-2"}); };
  shop_.SetFailingAlbum(1);
  {
    auto cli = Start(download(whole));
    ASSERT_TRUE(cli->Wait(60s));
  }
  EXPECT_FALSE(fs::exists(whole + "/1.A1"));
  ASSERT_TRUE(fs::is_directory(whole + "/2.A2"));

  {
    auto cli = Start(download(crashed));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (AskedStartingWith("/p/1-") < kPictures + 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    cli->Signal(SIGKILL);
    ASSERT_TRUE(cli->Wait(20s));
  }
  ASSERT_TRUE(fs::is_directory(crashed + "/1.A1")) << "the kill came before the album's folder was made";
  auto cli = Start({"download", "--resume"});
  ASSERT_TRUE(cli->Wait(60s));
  EXPECT_FALSE(fs::exists(crashed + "/1.A1"));
  EXPECT_TRUE(Tree(crashed) == Tree(whole));
}

}  // namespace
}  // namespace rivadov
