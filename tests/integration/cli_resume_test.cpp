// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal from the command line: a download stopped part-way goes on
// with `download --resume` and ends with the folder an uninterrupted run
// makes; `runs` lists and forgets runs; what --resume refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "engine/listing_job.h"
#include "engine/run_journal.h"
#include "support/cli_fixture.h"
#include "support/crash_shop.h"
#include "support/http_server.h"

namespace fs = std::filesystem;

namespace rivadov::cli {
namespace {

class CliResumeTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    httplib::Server& server = server_.Server();
    server.Get("/list", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      res.set_content("token=k7 album:One album:Two album:Three", "text/html");
    });
    // An album's page answers only with the token its listing page gave, so a
    // resume must rebuild the script's state from the listing's answers.
    server.Get(R"(/album/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      if (req.get_param_value("t") != "k7") {
        res.status = 404;
        return;
      }
      // Several pictures share a name: the run numbers them apart.
      res.set_content("1:same;2:same;3:other;4:same;5:last;6:other;", "text/html");
    });
    server.Get(R"(/p/(\d+)-(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      ++pictureRequests_;
      if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int n = std::stoi(req.matches[1]) * 10 + std::stoi(req.matches[2]);
      res.set_content(std::string(1000 + n * 37, static_cast<char>('a' + n % 26)), "image/png");
    });
    server_.Start();
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    test::InstallShopScript(Home(), server_.Url(""));
    leadingArgs_ = {"--set", "minwidth=0", "--set", "minheight=0"};
  }

  void Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++asked_[path];
  }
  std::map<std::string, int> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void ForgetAsked() {
    std::lock_guard lock(mutex_);
    asked_.clear();
  }

  // Every file under `folder`: its path inside and its bytes.
  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file())
        files[fs::relative(e.path(), folder).string()] = test::ReadFileBytes(e.path().string());
    return files;
  }

  // The lines of `runs` (number, started, state, stored, waiting, failed, albums, input).
  std::vector<std::vector<std::string>> Runs() {
    Outcome r = Run({"runs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("holds"), std::string::npos) << r.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      lines.push_back(fields);
    }
    return lines;
  }

  std::mutex mutex_;
  std::map<std::string, int> asked_;
  std::atomic<bool> slow_{false};
  std::atomic<int> pictureRequests_{0};
  // Last, so that it is stopped first: its handlers use the members above.
  test::TestHttpServer server_;
};

// Stopped after some pictures (Ctrl-C), then `download --resume`: the folder
// ends byte for byte as an uninterrupted run's, the listing page was asked
// for once, each album's page once, and no stored picture again; a stored
// picture whose file was cut short is fetched again.
TEST_F(CliResumeTest, AStoppedDownloadGoesOnToTheFolderOfAnUninterruptedRun) {
  const std::string whole = Home() + "whole", resumed = Home() + "resumed";
  Outcome r = Run({"download", "shop:x", "--dir", whole});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> expected = Tree(whole);
  ASSERT_EQ(expected.size(), 18u);

  ForgetAsked();
  slow_ = true;
  pictureRequests_ = 0;
  std::thread pressing([this] {
    if (test::WaitFor([this] { return pictureRequests_ >= 8; })) SimulateInterrupt();
  });
  r = Run({"download", "shop:x", "--dir", resumed});
  pressing.join();
  ASSERT_EQ(r.status, kExitInterrupted) << r.err;
  const std::map<std::string, std::string> partial = Tree(resumed);
  ASSERT_GE(partial.size(), 8u);
  ASSERT_LT(partial.size(), 18u);

  std::vector<std::vector<std::string>> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[1].size(), 8u);
  EXPECT_EQ(runs[0][2], "finished");
  EXPECT_EQ(runs[1][2], "stopped");
  EXPECT_EQ(runs[1][3], std::to_string(partial.size()));
  // The pictures of the albums listed so far that are not stored yet wait.
  EXPECT_EQ((std::stoi(runs[1][3]) + std::stoi(runs[1][4])) % 6, 0);
  EXPECT_GT(std::stoi(runs[1][4]), 0);
  EXPECT_EQ(runs[1][5], "0");
  EXPECT_EQ(runs[1][6], "3");
  EXPECT_EQ(runs[1][7], "shop:x");
  EXPECT_EQ(runs[1][1].size(), 19u);  // YYYY-MM-DD HH:MM:SS

  // A stored picture whose file a power cut left short is fetched again.
  const std::string cut = partial.begin()->first;
  test::WriteFileBytes(resumed + "/" + cut, partial.begin()->second.substr(0, 10));

  slow_ = false;
  leadingArgs_.clear();  // the run's settings are its own
  r = Run({"download", "--resume"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> ended = Tree(resumed);
  EXPECT_TRUE(ended == expected) << "the folders differ";
  for (const auto& [file, bytes] : expected) {
    auto it = ended.find(file);
    EXPECT_TRUE(it != ended.end() && it->second == bytes) << file;
  }

  const std::map<std::string, int> asked = Asked();
  EXPECT_EQ(asked.at("/list"), 1);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(asked.at("/album/" + std::to_string(n)), 1) << n;
  int pictures = 0, twice = 0;
  for (const auto& [path, times] : asked) {
    if (path.rfind("/p/", 0) != 0) continue;
    ++pictures;
    EXPECT_LE(times, 2) << path;
    if (times == 2) ++twice;
  }
  // Only the picture whose file was cut short is asked for twice.
  EXPECT_EQ(twice, 1);
  EXPECT_EQ(pictures, 18);

  runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1][2], "finished");
  EXPECT_EQ(runs[1][3], "18");
  EXPECT_EQ(runs[1][4], "0");
  // Nothing is left to go on with.
  r = Run({"download", "--resume"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no unfinished run"), std::string::npos) << r.err;
  r = Run({"download", "--resume=" + runs[1][0]});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has finished"), std::string::npos) << r.err;
}

// A picture's file is given its name only once the journal holds the album's
// pictures and their names, though they are written while the first
// transfers run: the first file to show up finds all of them committed (a
// kill must never leave a file under a name the journal does not know).
TEST_F(CliResumeTest, NoFileHasItsNameBeforeTheJournalHoldsItsAlbum) {
  constexpr int kPictures = 3000;
  test::CrashShop shop(1, kPictures, std::chrono::milliseconds(0));
  shop.Start();
  shop.InstallScript(Home());
  const std::string folder = Home() + "named";
  std::atomic<bool> running{true};
  std::atomic<int> namesKept{-1};
  std::thread watching([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto anyFile = [&] {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return true;
      return false;
    };
    while (running && !anyFile()) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!running) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((Home() + "journal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* count = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM pictures WHERE target != ''", -1, &count, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(count) == SQLITE_ROW)
        namesKept = sqlite3_column_int(count, 0);
      sqlite3_finalize(count);
    }
    sqlite3_close(db);
    SimulateInterrupt();
  });
  Outcome r = Run({"download", "shop:x", "--dir", folder});
  running = false;
  watching.join();
  EXPECT_EQ(namesKept.load(), kPictures) << r.err;
}

// A run begun with `manifest` on keeps it when it goes on: at each album's
// end its album.json names every picture stored, those the stopped run stored
// as well as those stored after it.
TEST_F(CliResumeTest, AResumedRunWritesTheManifestsItBeganWith) {
  const std::string folder = Home() + "m";
  slow_ = true;
  std::thread pressing([this] {
    if (test::WaitFor([this] { return pictureRequests_ >= 3; })) SimulateInterrupt();
  });
  Outcome r = Run({"--set", "manifest=1", "download", "shop:x", "--dir", folder});
  pressing.join();
  ASSERT_EQ(r.status, kExitInterrupted) << r.err;
  slow_ = false;
  leadingArgs_.clear();  // the run's settings are its own
  r = Run({"download", "--resume"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, std::string> tree = Tree(folder);
  for (const std::string album : {"1.One", "2.Two", "3.Three"}) {
    SCOPED_TRACE(album);
    auto manifest = tree.find(album + "/album.json");
    ASSERT_TRUE(manifest != tree.end());
    const std::string& json = manifest->second;
    EXPECT_NE(json.find("\"name\": \"" + album.substr(2) + "\""), std::string::npos) << json;
    size_t stored = 0;
    for (size_t at = 0; (at = json.find("\"state\": \"stored\"", at)) != std::string::npos; ++at) ++stored;
    EXPECT_EQ(stored, 6u) << json;
    for (const auto& [file, bytes] : tree) {
      if (file.rfind(album + "/", 0) != 0 || file == album + "/album.json") continue;
      EXPECT_NE(json.find("{\"file\": \"" + file.substr(album.size() + 1) + "\", \"address\": \""),
                std::string::npos) << file;
      EXPECT_NE(json.find("\"bytes\": " + std::to_string(bytes.size()) + ", \"state\": \"stored\""),
                std::string::npos) << file;
    }
  }
}

// The date filter of a run that goes on keeps the cut-off the run computed
// when it began (whatever day it goes on), and pictures it filtered are not
// fetched again.
TEST_F(CliResumeTest, ARunThatGoesOnKeepsItsDateCutoff) {
  const std::string url = server_.Url("");
  // Odd pictures are dated 2001, even ones far ahead.
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'One') end\n"
                       "function onGetPhotos(n)\n"
                       "  for k = 1, 12 do\n"
                       "    local year = k % 2 == 1 and '2001' or '2999'\n"
                       "    AddOnePhoto('', 'p' .. k, '', '" + url + "/p/1-' .. k .. '.png', year .. '-01-01 00:00:00')\n"
                       "  end\n"
                       "end\n");
  leadingArgs_ = {"--set", "minwidth=0", "--set", "minheight=0", "--set", "onlynewphoto=1", "--set",
                  "newphotodays=30", "--set", "maxtransfers=1"};
  slow_ = true;
  std::thread pressing([this] {
    if (test::WaitFor([this] { return pictureRequests_ >= 2; })) SimulateInterrupt();
  });
  Outcome r = Run({"download", "shop:x", "--dir", Home() + "dated"});
  pressing.join();
  ASSERT_EQ(r.status, kExitInterrupted) << r.err;
  const std::map<std::string, int> before = Asked();
  {
    RunJournal journal;
    ASSERT_TRUE(journal.Open(Home() + "journal.db"));
    const std::int64_t id = journal.NewestUnfinished();
    ASSERT_NE(id, 0);
    std::optional<JournalRun> run = journal.LoadRun(id);
    ASSERT_TRUE(run);
    // The run kept the cut-off it computed (30 days before today).
    ASSERT_EQ(run->settings.count(kPictureCutoffKey), 1u);
    EXPECT_EQ(run->settings[kPictureCutoffKey].size(), 19u) << run->settings[kPictureCutoffKey];
    EXPECT_GT(run->settings[kPictureCutoffKey], "2026");
    // As if the run had begun in 2000: the pictures of 2001 not yet filtered pass now.
    run->settings[kPictureCutoffKey] = "2000-01-01 00:00:00";
    journal.SetSettings(id, run->settings);
    ASSERT_TRUE(journal.Flush());
  }
  slow_ = false;
  leadingArgs_.clear();
  r = Run({"download", "--resume"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, int> asked = Asked();
  int filteredBefore = 0, storedNow = 0;
  for (int k = 1; k <= 12; ++k) {
    const std::string path = "/p/1-" + std::to_string(k) + ".png";
    const int first = before.count(path) ? before.at(path) : 0;
    const int all = asked.count(path) ? asked.at(path) : 0;
    EXPECT_LE(all, 1) << path;
    if (k % 2 == 1 && all == 0) ++filteredBefore;  // filtered by the first part, not asked again
    if (k % 2 == 1 && all == 1 && first == 0) ++storedNow;
    if (k % 2 == 0) {
      EXPECT_EQ(all, 1) << path;
    }
  }
  EXPECT_GT(filteredBefore, 0);
  EXPECT_GT(storedNow, 0) << "the cut-off the run kept let the pictures of 2001 through";
}

TEST_F(CliResumeTest, ResumeRefusesWhatTheRunKeepsForItself) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"download", "--resume", "--dir", Home() + "x"}, kExitUsage},
      {{"download", "--resume", "-o", Home() + "x"}, kExitUsage},
      {{"download", "--resume", "--albums", "1"}, kExitUsage},
      {{"download", "--resume", "shop:x"}, kExitUsage},
      {{"--set", "needno=0", "download", "--resume"}, kExitUsage},
      {{"--set", "main/savepath=" + Home(), "download", "--resume"}, kExitUsage},
      {{"--set", "onlynewphoto=1", "download", "--resume"}, kExitUsage},
      {{"--set", "manifest=1", "download", "--resume"}, kExitUsage},
      {{"--set", "originattr=0", "download", "--resume"}, kExitUsage},
      {{"download", "--resume=x"}, kExitUsage},
      {{"download", "--resume"}, kExitFailed},       // no run at all
      {{"download", "--resume=77"}, kExitFailed},    // no such run
  };
  leadingArgs_.clear();
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Run(c.args).status, c.status);
  }
  EXPECT_TRUE(Asked().empty());
}

TEST_F(CliResumeTest, RunsForgetsRunsButNeverPictures) {
  // A listing alone keeps no run.
  ASSERT_EQ(Run({"list", "shop:x"}).status, 0);
  EXPECT_TRUE(Runs().empty());
  ASSERT_EQ(Run({"download", "shop:x", "--dir", Home() + "a", "--albums", "1"}).status, 0);
  ASSERT_EQ(Run({"download", "shop:x", "--dir", Home() + "b", "--albums", "2"}).status, 0);
  std::vector<std::vector<std::string>> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][3], "6");
  EXPECT_EQ(runs[0][4], "0");

  Outcome json = Run({"runs", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"run\":" + runs[0][0] + ",\"started\":\"" + runs[0][1] +
                          "\",\"state\":\"finished\",\"stored\":6,\"waiting\":0,\"failed\":0,\"albums\":3,"
                          "\"input\":\"shop:x\"}\n"),
            std::string::npos)
      << json.out;

  EXPECT_EQ(Run({"runs", "--forget=" + runs[0][0]}).status, 0);
  EXPECT_EQ(Run({"runs", "--forget=" + runs[0][0]}).status, 1);
  EXPECT_EQ(Run({"runs", "--forget=x"}).status, 2);
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Run({"runs", "--forget-finished"}).status, 0);
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(Tree(Home() + "a").size(), 6u);
  EXPECT_EQ(Tree(Home() + "b").size(), 6u);
}

// A journal that is not a database: said once with its file and the fix, and
// the download goes on without it.
TEST_F(CliResumeTest, ADamagedJournalIsReportedAndTheDownloadGoesOn) {
  test::WriteFileBytes(Home() + "journal.db", std::string(4096, 'x'));
  Outcome r = Run({"download", "shop:x", "--dir", Home() + "d"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Home() + "d").size(), 18u);
  const std::string said = "The run journal " + Home() + "journal.db is damaged";
  const size_t at = r.err.find(said);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once";
  EXPECT_NE(r.err.find("remove it"), std::string::npos) << r.err;
  EXPECT_EQ(Run({"runs"}).status, 1);
}

// A symbolic link at the journal's and the history's names (to nothing: SQLite
// would make the file it names) is refused, never followed: each is said once
// with its file and what to do, and the download goes on without them.
TEST_F(CliResumeTest, LinksAtTheJournalAndTheHistoryAreRefusedAndTheDownloadGoesOn) {
  const std::string elsewhere = Home() + "elsewhere.db";
  fs::create_symlink(elsewhere, Home() + "journal.db");
  fs::create_symlink(elsewhere, Home() + "history.db");
  Outcome r = Run({"download", "shop:x", "--dir", Home() + "d"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Home() + "d").size(), 18u);
  for (const std::string& said : {"The run journal " + Home() + "journal.db is not used: it is a symbolic link",
                                 "The download history " + Home() + "history.db cannot record pictures (it is a "
                                 "symbolic link"}) {
    const size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << said << "\n" << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once: " << said;
  }
  EXPECT_NE(r.err.find("remove it"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(Home() + "journal.db"));
  EXPECT_TRUE(fs::is_symlink(Home() + "history.db"));
}

}  // namespace
}  // namespace rivadov::cli
