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

#include <unistd.h>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "engine/listing_job.h"
#include "engine/run_journal.h"
#include "support/cli_fixture.h"
#include "support/crash_shop.h"
#include "support/pictures.h"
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
    // A page of 9 MiB, each of its own.
    server.Get(R"(/big/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      res.set_content(std::string(9u << 20, static_cast<char>('a' + std::stoi(req.matches[1]))), "text/html");
    });
    server.Get(R"(/p/(\d+)-(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      ++pictureRequests_;
      if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const int n = std::stoi(req.matches[1]) * 10 + std::stoi(req.matches[2]);
      // A PNG's signature, then filling: each picture's bytes and length its own.
      res.set_content(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(992 + n * 37, static_cast<char>('a' + n % 26)),
                      "image/png");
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

  // A run cut off as a kill leaves it, written straight into the journal as
  // an edited journal could hold it: its script, its settings (the person's
  // with the picture folder Home()/pics/ and `changes` over them) and album 1
  // with `pictures` listed (album 1 of the shop, ticked; the others unticked).
  std::int64_t WriteRun(const std::string& script, const std::map<std::string, std::string>& changes,
                        const std::vector<JournalPicture>& pictures = {}) {
    fs::create_directories(Home() + "pics");
    RunJournal journal;
    EXPECT_TRUE(journal.Open(Home() + "journal.db")) << journal.Problem();
    JournalRun run;
    run.input = "shop:x";
    run.settings = {{"savepath", Home() + "pics/"}, {"needno", "1"}, {"minwidth", "0"}, {"minheight", "0"},
                    {"maxtransfers", "1"}};
    for (const auto& [key, value] : changes) run.settings[key] = value;
    const std::int64_t id = journal.BeginRun(run);
    journal.SetScript(id, script);
    for (int n = 1; n <= 3; ++n) {
      JournalAlbum album;
      album.number = n;
      album.name = n == 1 ? "One" : n == 2 ? "Two" : "Three";
      album.ticked = n == 1;
      journal.AddAlbum(id, album);
    }
    if (!pictures.empty()) journal.SetPictures(id, 1, Home() + "pics/1.One/", pictures);
    EXPECT_TRUE(journal.Flush());
    return id;
  }

  // Picture k of album 1 of the shop, named `target` by the run.
  JournalPicture ShopPicture(int k, const std::string& target, JournalState state = JournalState::kWaiting) {
    JournalPicture p;
    p.album = 1;
    p.number = k;
    p.name = "p" + std::to_string(k);
    p.url = server_.Url("/p/1-" + std::to_string(k) + ".png");
    p.target = target;
    p.state = state;
    p.bytes = state == JournalState::kStored ? 10 : 0;
    return p;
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
  ASSERT_EQ(runs[1].size(), 9u);
  EXPECT_EQ(runs[1][8].rfind("pruned after ", 0), 0u) << runs[1][8];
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
  ASSERT_EQ(runs[0].size(), 9u);  // "pruned after" ends the line

  Outcome json = Run({"runs", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"run\":" + runs[0][0] + ",\"started\":\"" + runs[0][1] +
                          "\",\"state\":\"finished\",\"stored\":6,\"waiting\":0,\"failed\":0,\"albums\":3,"
                          "\"input\":\"shop:x\",\"pruned_after\":\"" + runs[0][8].substr(13) + "\"}\n"),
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

// A listing whose answers pass what a run keeps (64 MiB) says so once, with
// what it means for a resume, and the download goes on.
TEST_F(CliResumeTest, AListingPastTheJournalsCapSaysItWillBeAskedAgain) {
  const std::string url = server_.Url("");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums()\n"
                       "  for k = 1, 8 do star.gethtml('" + url + "/big/' .. k) end\n"
                       "  AddOneAlbum('', 'One')\n"
                       "end\n"
                       "function onGetPhotos(n) end\n");
  Outcome r = Run({"download", "shop:x", "--dir", Home() + "big"});
  // Its album holds no picture: nothing was there to store, which fails the run.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the albums hold no picture"), std::string::npos) << r.err;
  const std::string said = "passed 64 MiB: the run journal keeps no more of them, and its listing will be asked "
                           "again on resume";
  const size_t at = r.err.find(said);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once";
  EXPECT_EQ(Asked().size(), 8u);
}

// `runs` says when a start will remove each run ("pruned after", keepruns
// days after the run last began, went on or ended), and a start removes the
// runs past it whatever their state, an unfinished one among them.
TEST_F(CliResumeTest, RunsSaysWhenEachRunIsPruned) {
  leadingArgs_ = {"--set", "keepruns=7"};
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::int64_t recent = 0;
  {
    RunJournal journal;
    ASSERT_TRUE(journal.Open(Home() + "journal.db"));
    JournalRun run;
    run.input = "shop:x";
    run.started = now - 10 * 86400;
    journal.BeginRun(run);  // unfinished, begun ten days ago
    run.started = now - 3 * 86400;
    recent = journal.BeginRun(run);
    ASSERT_TRUE(journal.Flush());
  }
  auto local = [](std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text);
  };
  std::vector<std::vector<std::string>> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][0], std::to_string(recent));
  ASSERT_EQ(runs[0].size(), 9u);
  EXPECT_EQ(runs[0][8], "pruned after " + local(now + 4 * 86400));
  Outcome json = Run({"runs", "--json"});
  EXPECT_NE(json.out.find(",\"pruned_after\":\"" + local(now + 4 * 86400) + "\"}"), std::string::npos) << json.out;
  // With keepruns 0 nothing is pruned, and nothing is marked.
  leadingArgs_ = {"--set", "keepruns=0"};
  runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), 8u);
  EXPECT_NE(Run({"runs", "--json"}).out.find(",\"pruned_after\":null}"), std::string::npos);
}

// The journal names the script a run goes on with: only a plain name of a
// script in the script folder runs, and the run goes on only into an existing
// picture folder of the person's own that is not "/", their home folder itself
// or the program folder. Anything else refuses the run with its number and
// the reason, before any script runs or any folder is made.
TEST_F(CliResumeTest, ResumeRunsOnlyAScriptOfTheScriptFolderIntoAFolderOfTheirOwn) {
  leadingArgs_.clear();
  // A script outside the script folder that would show it ran.
  const std::string evil = "function onMatch(i) star.gethtml('" + server_.Url("/evil") + "') return true end\n"
                           "function onGetAlbums() star.gethtml('" + server_.Url("/evil") + "') end\n";
  test::WriteFileBytes(Home() + "evil.txt", evil);
  fs::create_directories(Home() + "elsewhere");
  test::WriteFileBytes(Home() + "elsewhere/evil.txt", evil);
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && *home);
  fs::create_directories(Home() + "theirs");
  struct Case {
    std::string script;
    std::map<std::string, std::string> settings;
    std::string reason;
  } cases[] = {
      {"../evil", {}, "which is not a name of the script folder"},
      {Home() + "evil", {}, "which is not a name of the script folder"},
      {"../elsewhere/evil", {}, "which is not a name of the script folder"},
      {".hidden", {}, "which is not a name of the script folder"},
      {"missing", {}, "is not in the script folder"},
      {"shop", {{"savepath", "/"}}, "is the root folder"},
      {"shop", {{"savepath", std::string(home) + "/"}}, "is your home folder itself"},
      {"shop", {{"savepath", Home()}}, "is the program folder"},
      {"shop", {{"savepath", Home() + "pics/../"}}, "is the program folder"},
      {"shop", {{"savepath", Home() + "gone/"}}, "does not exist"},
      {"shop", {{"savepath", "pics/"}}, "is not a full path"},
      {"shop", {{"savepath", Home() + "theirs/"}}, "is not a folder of your own"},
  };
  // Only root can give a folder to another user.
  const bool canGiveAway = ::geteuid() == 0 && ::chown((Home() + "theirs").c_str(), 65534, 65534) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + c.reason);
    if (c.reason == "is not a folder of your own" && !canGiveAway) continue;
    const std::int64_t id = WriteRun(c.script, c.settings);
    Outcome r = Run({"download", "--resume=" + std::to_string(id)});
    EXPECT_EQ(r.status, kExitFailed) << r.err;
    EXPECT_NE(r.err.find("run " + std::to_string(id) + " cannot go on: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(Run({"runs", "--forget=" + std::to_string(id)}).status, 0);
  }
  EXPECT_FALSE(fs::exists(Home() + "gone"));
  EXPECT_TRUE(Asked().empty());  // no script ran, nothing was fetched

  // The same run with the shop script and its own folder goes on.
  const std::int64_t id = WriteRun("shop", {});
  Outcome r = Run({"download", "--resume=" + std::to_string(id)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Home() + "pics").size(), 6u);
  EXPECT_EQ(Asked().count("/evil"), 0u);
}

// A file the journal names for a picture outside the picture folder (an
// edited journal) refuses that picture: the file is neither adopted, nor
// counted as stored, nor removed by the size filter, nor fetched over; the
// other pictures go on.
TEST_F(CliResumeTest, AJournalTargetOutsideThePictureFolderIsRefusedAndLeftAlone) {
  leadingArgs_.clear();
  // A picture below the run's size filter: adopting it would remove it.
  const std::string precious = test::FilledImage("PNG", 10, 10);
  test::WriteFileBytes(Home() + "precious.png", precious);
  test::WriteFileBytes(Home() + "kept.png", precious);
  const std::string album = Home() + "pics/1.One/";
  const std::int64_t id = WriteRun("shop", {{"minwidth", "100"}, {"minheight", "100"}},
                                   {ShopPicture(1, Home() + "precious.png"),
                                    ShopPicture(2, Home() + "kept.png", JournalState::kStored),
                                    ShopPicture(3, album + "../../precious.png"),
                                    ShopPicture(4, album + "4.p4.png")});
  Outcome r = Run({"download", "--resume=" + std::to_string(id), "--progress=json"});
  EXPECT_EQ(test::ReadFileBytes(Home() + "precious.png"), precious);
  EXPECT_EQ(test::ReadFileBytes(Home() + "kept.png"), precious);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NE(r.out.find("{\"event\":\"picture\",\"album\":1,\"picture\":" + std::to_string(k) +
                         ",\"name\":\"p" + std::to_string(k) +
                         "\",\"stored\":false,\"reason\":\"the run journal names a file outside the picture folder\"}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Asked().count("/p/1-" + std::to_string(k) + ".png"), 0u);
  }
  // The picture named inside goes on as usual.
  EXPECT_EQ(Asked().count("/p/1-4.png"), 1u);
  EXPECT_EQ(r.status, 0) << r.err;  // failed pictures are reported, not fatal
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
