// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Watched shops from the command line: a shop that gains an album and
// pictures and loses some between runs; each `watch run` stores exactly what
// is new and says what changed; --due waits for the interval; a run cut off
// goes on; 429 defers; a wall waits; one run of a watch at a time; the timer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/watch_timer.h"
#include "engine/run_journal.h"
#include "engine/watch_store.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov::cli {
namespace {

// A shop whose albums (each with its own address) and pictures change between
// runs; every picture request is counted by its path.
class WatchShop {
 public:
  WatchShop() {
    httplib::Server& server = server_.Server();
    server.Get("/list", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (listStatus_ != 200) {
        res.status = listStatus_;
        if (listStatus_ == 429) res.set_header("Retry-After", "1");
        if (listStatus_ == 302) res.set_header("Location", "/login?next=/list");
        res.set_content(listBody_, "text/html");
        return;
      }
      std::string page;
      for (const auto& [name, pictures] : order_) page += "album:" + name + " ";
      res.set_content(page, "text/html");
    });
    server.Get(R"(/a/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      std::string page;
      for (const auto& [name, pictures] : order_)
        if (name == req.matches[1].str())
          for (const std::string& p : pictures) page += p + ";";
      res.set_content(page, "text/html");
    });
    server.Get(R"(/p/(\w+)/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      int delay = 0;
      {
        std::lock_guard lock(mutex_);
        ++asked_[req.path];
        delay = pictureDelayMs_;
        if (pictureStatus_ != 200) {
          res.status = pictureStatus_;
          res.set_header("Retry-After", "1");
          return;
        }
      }
      if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      res.set_content(Picture(req.matches[1].str() + "/" + req.matches[2].str()), "image/png");
    });
    server_.Start();
  }

  static std::string Picture(const std::string& id) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + id + ";" + std::string(2000 + id.size() * 13, 'x');
  }

  // The albums in listing order, each with its pictures' names.
  void Set(std::vector<std::pair<std::string, std::vector<std::string>>> albums) {
    std::lock_guard lock(mutex_);
    order_ = std::move(albums);
  }
  void SetListAnswer(int status, std::string body = {}) {
    std::lock_guard lock(mutex_);
    listStatus_ = status;
    listBody_ = std::move(body);
  }
  void SetPictureStatus(int status) {
    std::lock_guard lock(mutex_);
    pictureStatus_ = status;
  }
  void SetPictureDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    pictureDelayMs_ = static_cast<int>(delay.count());
  }
  std::map<std::string, int> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  int PictureRequests() {
    int n = 0;
    for (const auto& [path, times] : Asked()) n += times;
    return n;
  }
  void ForgetAsked() {
    std::lock_guard lock(mutex_);
    asked_.clear();
  }

  void InstallScript(const std::string& home) const {
    const std::string url = server_.Url("");
    fs::create_directories(home + "script");
    test::WriteFileBytes(home + "script/wshop.txt",
                         "function onMatch(i) return i:find('^wshop:') end\n"
                         "function onGetAlbums()\n"
                         "  local page = star.gethtml('" + url + "/list')\n"
                         "  names = {}\n"
                         "  for name in page:gmatch('album:(%w+)') do\n"
                         "    names[#names + 1] = name\n"
                         "    AddOneAlbum('', name, '" + url + "/a/' .. name)\n"
                         "  end\n"
                         "end\n"
                         "function onGetPhotos(n)\n"
                         "  local album = names[n]\n"
                         "  local page = star.gethtml('" + url + "/a/' .. album)\n"
                         "  for name in page:gmatch('(%w+);') do\n"
                         "    AddOnePhoto('', name, '', '" + url + "/p/' .. album .. '/' .. name .. '.png')\n"
                         "  end\n"
                         "end\n");
    test::WriteFileBytes(home + "script/script.xml", "<script name=\"wshop\" desc=\"Watched shop\" ver=\"1\"/>\r\n");
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::vector<std::string>>> order_;
  std::map<std::string, int> asked_;
  int listStatus_ = 200;
  std::string listBody_;
  int pictureDelayMs_ = 0;
  int pictureStatus_ = 200;
  // Last, so that it is stopped first: its handlers use what is above.
  test::TestHttpServer server_;
};

std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    lines.push_back(fields);
  }
  return lines;
}

// Every file under `folder` but the album manifests: its path inside and its bytes.
std::map<std::string, std::string> Pictures(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().filename() != "album.json")
      files[fs::relative(e.path(), folder).string()] = test::ReadFileBytes(e.path().string());
  return files;
}

class CliWatchTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    shop_.InstallScript(Home());
    leadingArgs_ = {"--set", "minwidth=0", "--set", "minheight=0"};
    pics_ = Home() + "pics/";
  }

  // Adds the shop as watch 1 with `every`.
  void AddShop(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"watch", "add", "wshop:all", "--dir", pics_, "--every", "1h"};
    args.insert(args.end(), more.begin(), more.end());
    const Outcome r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "1\n");
  }

  WatchShop shop_;
  std::string pics_;
};

TEST_F(CliWatchTest, EachRunStoresExactlyWhatIsNewAndSaysWhatChanged) {
  shop_.Set({{"Spring", {"a", "b", "c"}}, {"Summer", {"d", "e"}}});
  AddShop();
  Outcome r = Run({"watch", "run", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("watch 1: 5 new pictures, 0 already there, 0 gone from the site, 2 new albums, 0 failed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(shop_.PictureRequests(), 5);
  const std::map<std::string, std::string> first = Pictures(pics_);
  ASSERT_EQ(first.size(), 5u);

  // The shop gains an album (listed first, so the others move down) and a
  // picture, and loses one.
  shop_.Set({{"Autumn", {"g", "h"}}, {"Spring", {"a", "b", "f"}}, {"Summer", {"d", "e"}}});
  shop_.ForgetAsked();
  r = Run({"watch", "run", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("watch 1: 3 new pictures, 4 already there, 1 gone from the site, 1 new albums, 0 failed"),
            std::string::npos)
      << r.out;
  // Only the new pictures were asked for, once each.
  EXPECT_EQ(shop_.Asked(), (std::map<std::string, int>{
                               {"/p/Autumn/g.png", 1}, {"/p/Autumn/h.png", 1}, {"/p/Spring/f.png", 1}}));
  const std::map<std::string, std::string> second = Pictures(pics_);
  EXPECT_EQ(second.size(), 8u);
  // Nothing stored before was replaced, moved or lost.
  for (const auto& [file, bytes] : first) {
    ASSERT_TRUE(second.count(file)) << file;
    EXPECT_EQ(second.at(file), bytes) << file;
  }

  r = Run({"watch", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 11u);
  EXPECT_EQ(lines[0][0], "1");
  EXPECT_EQ(lines[0][1], "wshop:all");
  EXPECT_EQ(lines[0][2], "1h");
  EXPECT_EQ(lines[0][3], "active");
  EXPECT_NE(lines[0][4], "-");
  EXPECT_EQ((std::vector<std::string>(lines[0].begin() + 6, lines[0].begin() + 11)),
            (std::vector<std::string>{"3", "4", "1", "0", "1"}));  // new, there, gone, failed, new albums
  r = Run({"watch", "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"results\":[{\"when\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"script\":\"wshop\""), std::string::npos) << r.out;  // the script that knew it
  EXPECT_NE(r.out.find("\"new\":3,\"there\":4,\"gone\":1,\"new_albums\":1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"new\":5,\"there\":0,\"gone\":0,\"new_albums\":2"), std::string::npos) << r.out;

  // Before its interval has passed the watch is not due: nothing runs.
  shop_.ForgetAsked();
  r = Run({"watch", "run", "--due"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(shop_.PictureRequests(), 0);
  // Paused, it is not due either; run by its number it runs.
  EXPECT_EQ(Run({"watch", "pause", "1"}).status, 0);
  EXPECT_EQ(Lines(Run({"watch", "list"}).out)[0][3], "paused");
  r = Run({"watch", "run", "1", "--progress=json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"watch\":1,\"event\":\"watch-started\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"watch\":1,\"event\":\"album-started\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"watch\":1,\"event\":\"run-ended\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"watch\":1,\"event\":\"watch-ended\",\"ran\":true"), std::string::npos) << r.out;
  EXPECT_EQ(shop_.PictureRequests(), 0);
  EXPECT_EQ(Run({"watch", "resume", "1"}).status, 0);
  EXPECT_EQ(Run({"watch", "remove", "1"}).status, 0);
  EXPECT_EQ(Run({"watch", "list"}).out, "");
}

TEST_F(CliWatchTest, AnUnknownWatchExitsOneAndIsNamed) {
  shop_.Set({{"Spring", {"a"}}});
  AddShop();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"watch", "run", "9"}, {"watch", "pause", "9"}, {"watch", "resume", "9"}, {"watch", "remove", "9"}}) {
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, kExitFailed) << args[1];
    EXPECT_NE((r.out + r.err).find("9"), std::string::npos) << r.out << r.err;
  }
  // One unknown among known ones: the known one runs, the status says one could not.
  const Outcome r = Run({"watch", "run", "1", "9"});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.out.find("watch 1: 1 new pictures"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("watch 9: could not run: there is no watch 9"), std::string::npos) << r.out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"watch", "add"}, {"watch", "add", "x", "--every", "5m"}, {"watch", "add", "x", "--every", "soon"},
           {"watch", "run", "--due", "1"}, {"watch", "frobnicate"}, {"watch", "add", "x", "--set", "language=en"}})
    EXPECT_EQ(Run(args).status, kExitUsage) << args.back();
}

// A site that asks us to come back later defers the watch: not a failure.
TEST_F(CliWatchTest, TooManyRequestsDefersTheWatch) {
  shop_.Set({{"Spring", {"a"}}});
  AddShop();
  shop_.SetListAnswer(429, "slow down");
  const Outcome r = Run({"watch", "run", "1"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("watch 1: deferred to its next turn"), std::string::npos) << r.out;
  const auto line = Lines(Run({"watch", "list"}).out).at(0);
  EXPECT_NE(line.back().find("deferred"), std::string::npos) << line.back();
  WatchStore store;
  ASSERT_TRUE(store.Open(WatchStorePath(Home())));
  EXPECT_EQ(store.Get(1)->failuresInRow, 0);
  EXPECT_EQ(store.Get(1)->results.front().outcome, WatchOutcome::kDeferred);
  EXPECT_GT(store.Get(1)->nextDue, store.Get(1)->lastRun);
}

// A new watch is due at once; a watch that fails three times in a row says
// so in the list, with the last reason, and still runs at its turns.
TEST_F(CliWatchTest, ThreeFailuresInARowAreSaidWithTheReason) {
  shop_.Set({{"Spring", {"a"}}});
  AddShop();
  shop_.SetListAnswer(404);
  for (int turn = 1; turn <= 3; ++turn) {
    const Outcome r = Run({"watch", "run", turn == 1 ? "--due" : "1"});
    EXPECT_EQ(r.status, kExitFailed) << turn;
    EXPECT_NE(r.out.find("watch 1: failed: the listing found no album"), std::string::npos) << r.out;
    const std::string note = Lines(Run({"watch", "list"}).out).at(0).back();
    if (turn < 3) EXPECT_EQ(note, "failed: the listing found no album (see the log)") << turn;
    else EXPECT_EQ(note, "failed 3 times in a row: the listing found no album (see the log)");
  }
  EXPECT_NE(Run({"watch", "list", "--json"}).out.find("\"failures_in_row\":3,\"failing\":true"), std::string::npos);
  shop_.SetListAnswer(200);
  EXPECT_EQ(Run({"watch", "run", "1"}).status, 0);
  EXPECT_EQ(Lines(Run({"watch", "list"}).out).at(0).size(), 11u);  // no note any more
}

// A list file as the watched input: each line is listed and downloaded once
// (as a list file's download does), and the watch adds up what changed.
TEST_F(CliWatchTest, AListFileIsWatchedLineByLine) {
  shop_.Set({{"Spring", {"a", "b"}}, {"Summer", {"c"}}});
  test::WriteFileBytes(Home() + "shops.txt", "wshop:first\nwshop:second\n");
  Outcome r = Run({"watch", "add", Home() + "shops.txt", "--dir", pics_});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"watch", "run", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second line lists the same shop: its pictures are there already.
  EXPECT_NE(r.out.find("watch 1: 3 new pictures, 3 already there, 0 gone from the site, 2 new albums, 0 failed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(shop_.PictureRequests(), 3);
  // A picture comes and one goes: the first line finds it gone, the second
  // (set against the first) does not find it gone again.
  shop_.Set({{"Spring", {"a", "d"}}, {"Summer", {"c"}}});
  shop_.ForgetAsked();
  r = Run({"watch", "run", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("watch 1: 1 new pictures, 5 already there, 1 gone from the site, 0 new albums, 0 failed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(shop_.Asked(), (std::map<std::string, int>{{"/p/Spring/d.png", 1}}));
}

// Pictures the site keeps answering 429 for (past the transfer's tries) defer
// the watch too; its next turn fetches them.
TEST_F(CliWatchTest, PicturesAnsweredTooManyRequestsDeferTheWatch) {
  shop_.Set({{"Spring", {"a", "b"}}});
  AddShop();
  shop_.SetPictureStatus(429);
  Outcome r = Run({"watch", "run", "1"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("watch 1: deferred to its next turn"), std::string::npos) << r.out;
  shop_.SetPictureStatus(200);
  shop_.ForgetAsked();
  r = Run({"watch", "run", "1"});
  EXPECT_EQ(r.status, kExitOk) << r.err;
  EXPECT_NE(r.out.find("watch 1: 2 new pictures"), std::string::npos) << r.out;
  EXPECT_EQ(shop_.PictureRequests(), 2);
}

// A verification page leaves the watch waiting with the address to open.
TEST_F(CliWatchTest, AWallLeavesTheWatchWaiting) {
  shop_.Set({{"Spring", {"a"}}});
  AddShop();
  shop_.SetListAnswer(302);  // to the site's login page
  const Outcome r = Run({"watch", "run", "1"});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.out.find("watch 1: blocked by a verification page: open http://127.0.0.1:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/login?next=/list"), std::string::npos) << r.out;
  const auto line = Lines(Run({"watch", "list"}).out).at(0);
  EXPECT_NE(line.back().find("blocked by a verification page: open http://127.0.0.1:"), std::string::npos)
      << line.back();
  // Once the wall is gone, the watch runs and no longer waits.
  shop_.SetListAnswer(200);
  EXPECT_EQ(Run({"watch", "run", "1"}).status, 0);
  EXPECT_EQ(Lines(Run({"watch", "list"}).out).at(0).size(), 11u);
}

// Two runs at once never run the same watch: the second names the process
// that holds it and asks the shop nothing.
TEST_F(CliWatchTest, AWatchHeldByAnotherRunIsNotRunTwice) {
  shop_.Set({{"Spring", {"a"}}});
  AddShop();
  WatchClaim held = WatchClaim::Take(WatchStorePath(Home()), 1);
  ASSERT_TRUE(held.Held());
  const Outcome r = Run({"watch", "run", "1"});
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.out.find("watch 1: could not run: it is being run by process"), std::string::npos) << r.out;
  EXPECT_EQ(shop_.PictureRequests(), 0);
  held.Release();
  EXPECT_EQ(Run({"watch", "run", "1"}).status, 0);
}

// A run cut off part-way (Ctrl-C here; a kill leaves the same journal) goes
// on with the watch's next run: every picture once, none fetched twice.
TEST_F(CliWatchTest, ARunCutOffGoesOnWithTheNextRun) {
  std::vector<std::string> many;
  for (int k = 1; k <= 12; ++k) many.push_back("p" + std::to_string(k));
  shop_.Set({{"Spring", many}});
  AddShop({"--set", "maxtransfers=1"});
  shop_.SetPictureDelay(100ms);
  Outcome cut;
  std::thread run([&] { cut = Run({"watch", "run", "1"}); });
  ASSERT_TRUE(test::WaitFor([&] { return shop_.PictureRequests() >= 3; }, 20s));
  SimulateInterrupt();
  run.join();
  EXPECT_EQ(cut.status, kExitInterrupted) << cut.err;
  WatchStore store;
  ASSERT_TRUE(store.Open(WatchStorePath(Home())));
  const std::int64_t pending = store.Get(1)->pendingRun;
  EXPECT_GT(pending, 0);
  const int before = static_cast<int>(Pictures(pics_).size());
  EXPECT_LT(before, 12);
  shop_.SetPictureDelay(0ms);
  const Outcome r = Run({"watch", "run", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Pictures(pics_).size(), 12u);
  for (const auto& [path, times] : shop_.Asked()) EXPECT_EQ(times, 1) << path;
  EXPECT_EQ(store.Get(1)->results.front().run, pending);  // the same journal run went on
  EXPECT_EQ(store.Get(1)->pendingRun, 0);
}

// A run killed part-way is a run of the journal: download --resume finishes it.
TEST_F(CliWatchTest, AKilledRunIsFinishedByDownloadResume) {
  std::vector<std::string> many;
  for (int k = 1; k <= 12; ++k) many.push_back("p" + std::to_string(k));
  shop_.Set({{"Spring", many}});
  AddShop({"--set", "maxtransfers=1"});
  shop_.SetPictureDelay(150ms);
  {
    test::ChildProcess cli(RIVADOV_CLI_PATH,
                           {"--home", Home(), "watch", "run", "1"},
                           {{"LANG", "C.UTF-8"}});
    ASSERT_TRUE(test::WaitFor([&] { return shop_.PictureRequests() >= 3; }, 20s));
    cli.Signal(SIGKILL);
    cli.Wait(10s);
  }
  shop_.SetPictureDelay(0ms);
  EXPECT_LT(Pictures(pics_).size(), 12u);
  leadingArgs_.clear();  // a run taken up again keeps its own settings
  const Outcome r = Run({"download", "--resume"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Pictures(pics_).size(), 12u);
  for (const auto& [path, times] : shop_.Asked()) EXPECT_LE(times, 2) << path;  // the one under way at the kill
  // The watch's next run finds everything there.
  shop_.ForgetAsked();
  const Outcome next = Run({"watch", "run", "1"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(shop_.PictureRequests(), 0);
}

// The timer's units as systemd reads them: a program and a program folder
// whose paths hold a space and a "%" pass systemd-analyze verify, and the
// crontab line quotes them for the shell (and cron's "%").
TEST(WatchTimerTest, TheUnitsPassSystemdAnalyzeVerify) {
  const CapturedRun probe = RunProcessCapturing({"systemd-analyze", "--version"}, {}, "", 1 << 16, 30s);
  if (!probe.started || !probe.finished || probe.exitStatus != 0)
    GTEST_SKIP() << "systemd-analyze cannot run here (install the systemd package): "
                 << (probe.started ? WaitStatusText(probe.exitStatus) : SystemErrorText(probe.error));
  test::TempFolder folder;
  const std::string programs = folder.Path() + "my programs/";
  fs::create_directories(programs);
  fs::copy_file(RIVADOV_CLI_PATH, programs + "rivadov-cli");
  const std::vector<std::string> command{programs + "rivadov-cli", "--home", folder.Path() + "100% $HOME \"it\"/",
                                         "watch", "run", "--due"};
  const WatchTimerUnits units = MakeWatchTimerUnits(command);
  EXPECT_NE(units.timer.find("OnCalendar=hourly\n"), std::string::npos);
  EXPECT_NE(units.timer.find("Persistent=true\n"), std::string::npos);
  EXPECT_NE(units.timer.find("RandomizedDelaySec="), std::string::npos);
  EXPECT_NE(units.service.find("ExecStart=\"" + programs + "rivadov-cli\" \"--home\" \"" + folder.Path() +
                               "100%% $$HOME \\\"it\\\"/\" \"watch\" \"run\" \"--due\"\n"),
            std::string::npos)
      << units.service;
  test::WriteFileBytes(folder.Path() + kWatchServiceName, units.service);
  test::WriteFileBytes(folder.Path() + kWatchTimerName, units.timer);
  const CapturedRun verify = RunProcessCapturing(
      {"systemd-analyze", "verify", folder.Path() + kWatchServiceName, folder.Path() + kWatchTimerName}, {}, "",
      1 << 16, 60s);
  ASSERT_TRUE(verify.started && verify.finished);
  EXPECT_EQ(verify.exitStatus, 0) << verify.output << verify.errors;
  EXPECT_EQ(verify.errors, "");
  // The same check finds a path with a space that is not quoted.
  std::string unquoted = units.service;
  unquoted.replace(unquoted.find("ExecStart="), std::string::npos, "ExecStart=" + programs + "rivadov-cli watch run\n");
  test::WriteFileBytes(folder.Path() + "unquoted.service", unquoted);
  const CapturedRun bad =
      RunProcessCapturing({"systemd-analyze", "verify", folder.Path() + "unquoted.service"}, {}, "", 1 << 16, 60s);
  EXPECT_NE(bad.exitStatus, 0);

  EXPECT_EQ(WatchCrontabLine({"/my programs/rivadov-cli", "--home", "/a 100%/it's/", "watch"}, 17),
            "17 * * * * '/my programs/rivadov-cli' '--home' '/a 100\\%/it'\\''s/' 'watch'");
}

// With a stand-in for systemctl first in PATH: one that finds no user systemd
// (as here, without a session bus) and one that answers and notes its calls.
class CliWatchTimerTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    path_ = getenv("PATH") ? getenv("PATH") : "";
    bin_ = Home() + "bin/";
    fs::create_directories(bin_);
    ::setenv("PATH", (bin_ + ":" + path_).c_str(), 1);
    units_ = std::string(getenv("XDG_CONFIG_HOME")) + "/systemd/user/";
  }
  void TearDown() override {
    ::setenv("PATH", path_.c_str(), 1);
    CliTest::TearDown();
  }
  void FakeSystemctl(bool running) {
    test::WriteFileBytes(bin_ + "systemctl", "#!/bin/sh\necho \"$@\" >> '" + Home() + "systemctl.log'\nexit " +
                                                 (running ? "0" : "1") + "\n");
    ::chmod((bin_ + "systemctl").c_str(), 0755);
  }
  std::string Calls() const { return test::ReadFileBytes(Home() + "systemctl.log"); }

  std::string path_, bin_, units_;
};

TEST_F(CliWatchTimerTest, WithoutAUserSystemdTheCrontabLineIsPrintedAndNothingChanges) {
  FakeSystemctl(false);
  for (const char* what : {"install", "remove"}) {
    const Outcome r = Run({"watch", "timer", what});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(" * * * * '"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rivadov-cli' '--home' '" + Home() + "' 'watch' 'run' '--due'\n"), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(units_ + "..")) << what;  // no systemd folder was made
    EXPECT_EQ(Calls(), "--user show-environment\n") << what;
    fs::remove(Home() + "systemctl.log");
  }
}

TEST_F(CliWatchTimerTest, WithAUserSystemdTheTimerIsWrittenEnabledAndRemoved) {
  FakeSystemctl(true);
  Outcome r = Run({"watch", "timer", "install"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::ReadFileBytes(units_ + kWatchServiceName).find("\"watch\" \"run\" \"--due\""), std::string::npos);
  EXPECT_NE(test::ReadFileBytes(units_ + kWatchTimerName).find("Persistent=true"), std::string::npos);
  EXPECT_EQ(Calls(), "--user show-environment\n--user daemon-reload\n--user enable --now rivadov-watch.timer\n");
  fs::remove(Home() + "systemctl.log");
  r = Run({"watch", "timer", "remove"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(units_ + kWatchServiceName));
  EXPECT_FALSE(fs::exists(units_ + kWatchTimerName));
  EXPECT_EQ(Calls(), "--user show-environment\n--user disable --now rivadov-watch.timer\n--user daemon-reload\n");
}

}  // namespace
}  // namespace rivadov::cli
