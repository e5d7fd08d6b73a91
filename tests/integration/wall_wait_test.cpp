// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The download job waits at a site's wall when a front end can put it before a
// person (a WallPort is installed): the walled host's pictures wait, another
// host's album finishes meanwhile, and Continue lets them go on once the wall
// is passed (its cookie in the jar); Skip fails exactly the waiting pictures
// with the reason; a stop ends the wait at once and leaves them waiting in the
// run journal. Before, every walled picture failed at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "core/text_format.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/wall_gate.h"
#include "platform/cookie_jar.h"
#include "support/download_fixture.h"
#include "support/wall_site.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;
using test::FilesUnder;
using test::Names;

// A front end's side of the gate that only records what it was told.
class RecordingWallPort : public WallPort {
 public:
  void WallMet(const OpenWall& wall, bool first) override {
    {
      std::lock_guard lock(mutex_);
      met.push_back(wall);
      if (first) ++opened;
    }
    if (first && onFirst) onFirst();
  }
  void WallEnded(const std::string& host, WallVerdict verdict) override {
    std::lock_guard lock(mutex_);
    ended[host].push_back(verdict);
  }
  std::vector<OpenWall> Met() {
    std::lock_guard lock(mutex_);
    return met;
  }
  std::vector<WallVerdict> Ended(const std::string& host) {
    std::lock_guard lock(mutex_);
    return ended[host];
  }
  std::mutex mutex_;
  std::vector<OpenWall> met;
  std::atomic<int> opened{0};
  std::map<std::string, std::vector<WallVerdict>> ended;
  std::function<void()> onFirst;  // on the job's thread, as the wall is met
};

class WallWaitTest : public test::DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    web::ClearCookies(false);  // the jar is the process's: no pass of another test's
    engine_->Walls().SetPort(&wallPort_);
  }
  void TearDown() override {
    if (job_.joinable()) {
      StopDownload(*engine_);
      job_.join();
    }
    engine_->Walls().SetPort(nullptr);
    web::ClearCookies(false);
    DownloadJobTest::TearDown();
  }

  // Album 1 (A): three pictures behind the wall at `path` of the walled site;
  // album 2 (B): two pictures of the other host. Listed here, downloaded on a
  // thread of the test's.
  void StartRun(const std::string& path) {
    InstallScript("site",
                  "function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                  "function onGetPhotos(n)\n"
                  "  if n == 1 then\n"
                  "    for k = 1, 3 do AddOnePhoto('', 'w' .. k, '', '" + site_.Url(path) + "w' .. k .. '.png') end\n"
                  "  else\n"
                  "    AddOnePhoto('', 'o1', '', '" + Img(32, 32, "o1.png") + "')\n"
                  "    AddOnePhoto('', 'o2', '', '" + Img(32, 32, "o2.png") + "')\n"
                  "  end\n"
                  "end");
    SetCatalogue({"site"});
    ListOnThisThread("x");
    job_ = std::thread([this] {
      engine_->State().downloadRunning = 1;
      Download();
      engine_->State().downloadRunning = 0;
    });
  }
  // Until the walled host waits and the other host's album is stored.
  void WaitForWallAndOtherAlbum() {
    ASSERT_TRUE(test::WaitFor([&] { return !engine_->Walls().Open().empty(); }, 20s));
    ASSERT_TRUE(test::WaitFor([&] { return FilesUnder(Pics() + "2.B").size() == 2; }, 20s))
        << "the other host's album did not finish while the wall stood";
  }
  void EndRun() {
    ASSERT_TRUE(test::WaitFor([&] { return engine_->State().downloadRunning == 0; }, 30s));
    job_.join();
  }
  std::string WalledHost() const { return site_.HostPort(); }

  test::WallSite site_;
  RecordingWallPort wallPort_;
  std::thread job_;
};

// Both walls, passed the way a person passes them (the cookie they give joins
// the jar), then Continue: every picture of the run is stored, the other
// host's album while the wall stood.
TEST_F(WallWaitTest, ContinueAfterTheWallIsPassedStoresEveryPicture) {
  struct Case {
    const char* path;
    web::Cookie cookie;
  };
  const Case cases[] = {
      {"/checked/", {"127.0.0.1", false, "/", false, false, 0, "clearance", test::WallSite::ClearanceFor(kNetworkUserAgent)}},
      {"/members/", {"127.0.0.1", false, "/", false, false, 0, "session", test::WallSite::kSession}},
  };
  // Waiting at the wall does not count towards the back-off bound.
  EXPECT_TRUE(engine_->Config().SetNumber("maxbackoff", 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove_all(Pics());
    std::filesystem::create_directories(Pics());
    web::ClearCookies(false);
    const int servedBefore = site_.Served();
    StartRun(c.path);
    WaitForWallAndOtherAlbum();
    EXPECT_EQ(site_.Served(), servedBefore);
    // Nothing of the walled album is stored or failed yet.
    EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
    const std::vector<OpenWall> open = engine_->Walls().Open();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].host, WalledHost());
    EXPECT_EQ(open[0].waiting, 3);
    // With nothing else left, the status line says what waits for which site.
    std::string format = engine_->GetLangText("wall_run_waiting");
    if (format.empty()) format = "Waiting for a verification page: %d pictures of %s";
    const std::string waiting = FormatText(format, {std::int64_t{3}, WalledHost()});
    EXPECT_TRUE(test::WaitFor([&] { return !Statuses().empty() && Statuses().back() == waiting; }, 20s))
        << waiting << " / " << (Statuses().empty() ? "" : Statuses().back());
    // Every transfer waits at the wall: the time left says "waiting", not a time.
    ASSERT_TRUE(test::WaitFor([&] {
      const std::vector<DownloadProgress> progress = port_.Progress();
      return !progress.empty() && progress.back().waitingAtWalls;
    }, 20s));
    EXPECT_LT(port_.Progress().back().SecondsLeft(), 0);
    EXPECT_TRUE(std::regex_match(RunTotalsText(*engine_, port_.Progress().back()),
                                 std::regex("albums 1 of 2, 2 pictures, [0-9.]+ MB, waiting")))
        << RunTotalsText(*engine_, port_.Progress().back());
    std::this_thread::sleep_for(1200ms);  // longer than maxbackoff
    ASSERT_TRUE(web::SetCookie(c.cookie, false));
    EXPECT_TRUE(engine_->Walls().Continue(WalledHost()));
    EndRun();
    EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.w1.png", "2.w2.png", "3.w3.png"}));
    EXPECT_EQ(FilesUnder(Pics() + "2.B"), (Names{"1.o1.png", "2.o2.png"}));
    const DownloadProgress run = port_.LastRun();
    EXPECT_EQ(run.counts.stored, 5);
    EXPECT_EQ(run.counts.failed, 0);
    EXPECT_EQ(run.albumsDone, 2);
    EXPECT_FALSE(run.waitingAtWalls);
    EXPECT_EQ(engine_->Walls().Open().size(), 0u);
  }
  EXPECT_EQ(wallPort_.Ended(WalledHost()), (std::vector<WallVerdict>{WallVerdict::kPassed, WallVerdict::kPassed}));
}

// Continue while the wall still stands: the pictures meet it again and wait again.
TEST_F(WallWaitTest, AWallStillStandingAfterContinueWaitsAgain) {
  StartRun("/checked/");
  WaitForWallAndOtherAlbum();
  EXPECT_TRUE(engine_->Walls().Continue(WalledHost()));
  // The three pictures meet the wall again one by one, each joining it.
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const std::vector<OpenWall> open = engine_->Walls().Open();
        return wallPort_.opened == 2 && !open.empty() && open[0].waiting == 3;
      },
      20s));
  EXPECT_TRUE(engine_->Walls().Skip(WalledHost()));
  EndRun();
}

// Skip fails exactly the walled host's waiting pictures, with the reason.
TEST_F(WallWaitTest, SkipFailsTheWaitingPicturesWithTheReason) {
  StartRun("/checked/");
  WaitForWallAndOtherAlbum();
  EXPECT_TRUE(engine_->Walls().Skip(WalledHost()));
  EndRun();
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
  EXPECT_EQ(FilesUnder(Pics() + "2.B"), (Names{"1.o1.png", "2.o2.png"}));
  const DownloadProgress run = port_.LastRun();
  EXPECT_EQ(run.counts.stored, 2);
  EXPECT_EQ(run.counts.failed, 3);
  EXPECT_EQ(run.counts.reasons, (std::map<std::string, int>{{"blocked by a verification page", 3}}));
  EXPECT_EQ(engine_->State().wallFailures.load(), 3);
  EXPECT_FALSE(engine_->Walls().Skip(WalledHost()));  // no wall stands any more
}

// A stop ends the wait at once; the waiting pictures stay waiting in the run
// journal, so that the run goes on with them later.
TEST_F(WallWaitTest, AStopEndsTheWaitAndLeavesThePicturesWaitingInTheJournal) {
  StartRun("/checked/");
  WaitForWallAndOtherAlbum();
  StopDownload(*engine_);
  EndRun();
  EXPECT_EQ(engine_->Walls().Open().size(), 0u);
  EXPECT_EQ(wallPort_.Ended(WalledHost()), std::vector<WallVerdict>{WallVerdict::kStopped});
  RunJournal& journal = engine_->Journal();
  const std::int64_t run = journal.NewestUnfinished();
  ASSERT_NE(run, 0);
  const std::vector<JournalPicture> walled = journal.Pictures(run, 1);
  ASSERT_EQ(walled.size(), 3u);
  for (const JournalPicture& p : walled) EXPECT_EQ(p.state, JournalState::kWaiting) << p.url;
  for (const JournalPicture& p : journal.Pictures(run, 2)) EXPECT_EQ(p.state, JournalState::kStored) << p.url;
  EXPECT_EQ(port_.LastRun().counts.failed, 0);
}

// A stop that comes while the walled album still hands out its pictures (here
// from the port itself, as the wall is met): the album's waiting pictures stay
// waiting, and the album is not ended.
TEST_F(WallWaitTest, AStopWhileTheWalledAlbumIsUnderWayLeavesItsPicturesWaiting) {
  wallPort_.onFirst = [this] { StopDownload(*engine_); };
  StartRun("/checked/");
  EndRun();
  RunJournal& journal = engine_->Journal();
  const std::int64_t run = journal.NewestUnfinished();
  ASSERT_NE(run, 0);
  for (const JournalPicture& p : journal.Pictures(run, 1)) EXPECT_EQ(p.state, JournalState::kWaiting) << p.url;
  for (const JournalAlbum& album : journal.Albums(run)) EXPECT_FALSE(album.ended) << album.number;
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
  EXPECT_EQ(port_.LastRun().counts.failed, 0);
  EXPECT_TRUE(engine_->Walls().Open().empty());
}

// Without a port nobody can pass a wall: the pictures fail at once, as before.
TEST_F(WallWaitTest, WithoutAPortTheWalledPicturesFailAtOnce) {
  engine_->Walls().SetPort(nullptr);
  StartRun("/members/");
  EndRun();
  EXPECT_EQ(FilesUnder(Pics() + "2.B"), (Names{"1.o1.png", "2.o2.png"}));
  EXPECT_EQ(port_.LastRun().counts.reasons, (std::map<std::string, int>{{"blocked by a verification page", 3}}));
  EXPECT_EQ(wallPort_.opened, 0);
}

// openwall hands the address to the port and answers whether the wall was
// passed: Continue gives true, Skip false, and without a port it is false at once.
TEST_F(WallWaitTest, OpenWallAnswersWhatThePersonDid) {
  struct Case {
    const char* what;
    bool port;
    bool (WallGate::*answer)(const std::string&);
    const char* album;
  };
  const Case cases[] = {
      {"continue", true, &WallGate::Continue, "passed"},
      {"skip", true, &WallGate::Skip, "not passed"},
      {"no port", false, nullptr, "not passed"},
  };
  InstallScript("site",
                "function onMatch() return true end\n"
                "function onGetAlbums()\n"
                "  AddOneAlbum('', openwall('http://shop.example:8080/login') and 'passed' or 'not passed')\n"
                "end");
  SetCatalogue({"site"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_->Walls().SetPort(c.port ? &wallPort_ : nullptr);
    wallPort_.onFirst = [this, &c] {
      const std::vector<OpenWall> open = engine_->Walls().Open();
      ASSERT_EQ(open.size(), 1u);
      EXPECT_EQ(open[0].address, "http://shop.example:8080/login");
      EXPECT_EQ(open[0].waiting, 0);
      (engine_->Walls().*c.answer)("shop.example:8080");
    };
    ListOnThisThread("x");
    EXPECT_EQ(AlbumNames(), std::vector<std::string>{c.album});
  }
}

// A redirect to an address that is no web page (page script, a local file)
// is no wall, even where a person could be shown one: the port hears of
// nothing. A page fetch gets nothing and the status line says why; each
// picture fails with the reason after one request (no other way to it is
// tried); openwall refuses such an address at once.
TEST_F(WallWaitTest, AnAddressThatIsNoWebPageIsNeverHandedToThePort) {
  test::TestHttpServer hostile;
  std::atomic<int> asked{0};
  hostile.Server().Get(R"(/(\w+)/(\w+)\.png)", [&asked](const httplib::Request& req, httplib::Response& res) {
    ++asked;
    const std::string kind = req.matches[1];
    res.status = 302;
    res.set_header("Location", kind == "js"     ? "javascript:alert(document.cookie)//login"
                               : kind == "file" ? "file:///etc/login.defs"
                                                : "data:text/html,<script>alert(1)</script>//login");
  });
  hostile.Start();
  // A wall met all the same is skipped at once, so that the run ends to tell.
  wallPort_.onFirst = [this] {
    for (const OpenWall& wall : engine_->Walls().Open()) engine_->Walls().Skip(wall.host);
  };
  InstallScript("site",
                "function onMatch() return true end\n"
                "function onGetAlbums()\n"
                "  local page = star.gethtml('" + hostile.Url("/js/page.png") + "')\n"
                "  local js = openwall('javascript:alert(document.cookie)//login')\n"
                "  local file = openwall('file:///etc/login.defs')\n"
                "  AddOneAlbum('', (page == '' and 'refused' or 'taken') .. ((js or file) and ' opened' or ''))\n"
                "end\n"
                "function onGetPhotos()\n"
                "  for _, kind in ipairs({'js', 'file', 'data'}) do\n"
                "    AddOnePhoto('', kind, '', '" + hostile.Url("/") + "' .. kind .. '/p.png')\n"
                "  end\n"
                "end");
  SetCatalogue({"site"});
  ListOnThisThread("x");
  EXPECT_EQ(AlbumNames(), std::vector<std::string>{"refused"});
  EXPECT_EQ(asked.load(), 1);
  const std::string said = hostile.Url("/js/page.png") +
                           ": the site redirected to an address that is not a web page; nothing of it was opened.";
  const std::vector<std::string> statuses = Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), said), statuses.end()) << said;

  Download();
  EXPECT_EQ(wallPort_.opened.load(), 0);
  EXPECT_TRUE(wallPort_.Met().empty());
  EXPECT_TRUE(engine_->Walls().Open().empty());
  const DownloadProgress run = port_.LastRun();
  EXPECT_EQ(run.counts.stored, 0);
  EXPECT_EQ(run.counts.failed, 3);
  EXPECT_EQ(run.counts.reasons,
            (std::map<std::string, int>{{"the site redirected to an address that is not a web page", 3}}));
  EXPECT_EQ(asked.load(), 1 + 3) << "a picture was asked for again";
  EXPECT_EQ(engine_->State().wallFailures.load(), 0);
  EXPECT_EQ(FilesUnder(Pics() + "1.refused"), Names{});
}

// The gate alone: walls by host, what the port hears, Continue, Skip, a stop.
TEST(WallGateTest, WallsByHostVerdictsAndThePort) {
  WallGate gate;
  RecordingWallPort port;
  EXPECT_FALSE(gate.CanWait());
  gate.SetPort(&port);
  EXPECT_TRUE(gate.CanWait());
  EXPECT_FALSE(gate.CanWait(true));  // a batch waits only for a port that says so
  const std::uint64_t a = gate.Meet("a.example", "http://a.example/login", 2);
  EXPECT_EQ(gate.Meet("a.example", "http://a.example/other", 1), a);  // the same wall
  const std::uint64_t b = gate.Meet("b.example", "http://b.example/x", 1);
  const std::uint64_t c = gate.Meet("c.example", "http://c.example/x", 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(gate.Open().size(), 3u);
  EXPECT_EQ(gate.Open()[0].host, "a.example");
  EXPECT_EQ(gate.Open()[0].address, "http://a.example/login");
  EXPECT_EQ(gate.Open()[0].waiting, 3);
  EXPECT_EQ(port.opened, 3);
  EXPECT_EQ(port.Met().size(), 4u);
  EXPECT_EQ(gate.VerdictOf(a), WallVerdict::kWaiting);
  EXPECT_TRUE(gate.Continue("a.example"));
  EXPECT_FALSE(gate.Continue("a.example"));
  EXPECT_EQ(gate.VerdictOf(a), WallVerdict::kPassed);
  EXPECT_EQ(gate.VerdictOf(b), WallVerdict::kWaiting);
  // A wait for several walls ends with the first verdict; a stop ends it at once.
  std::thread skipper([&gate] {
    std::this_thread::sleep_for(50ms);
    gate.Skip("b.example");
  });
  EXPECT_EQ(gate.WaitAny({b, c}, nullptr), WallVerdict::kSkipped);
  skipper.join();
  EXPECT_EQ(gate.WaitAny({c}, [] { return true; }), WallVerdict::kStopped);
  EXPECT_EQ(gate.VerdictOf(c), WallVerdict::kWaiting);  // still standing
  gate.Abandon(c);
  EXPECT_EQ(gate.VerdictOf(c), WallVerdict::kStopped);
  EXPECT_TRUE(gate.Open().empty());
  EXPECT_EQ(port.Ended("a.example"), std::vector<WallVerdict>{WallVerdict::kPassed});
  EXPECT_EQ(port.Ended("b.example"), std::vector<WallVerdict>{WallVerdict::kSkipped});
  EXPECT_EQ(port.Ended("c.example"), std::vector<WallVerdict>{WallVerdict::kStopped});
  // A wall met again after it ended is a new one.
  EXPECT_NE(gate.Meet("a.example", "http://a.example/login", 1), a);
  EXPECT_TRUE(gate.FirstReport("a.example"));
  EXPECT_FALSE(gate.FirstReport("a.example"));
  gate.ForgetReports();
  EXPECT_TRUE(gate.FirstReport("a.example"));
}

TEST(WallGateTest, WallHostOfKeepsAPortThatIsNotTheSchemesOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.com/a.png", "example.com"},
      {"https://example.com:443/a.png", "example.com"},
      {"http://example.com:8080/a.png", "example.com:8080"},
      {"https://127.0.0.1:80/a", "127.0.0.1:80"},
      {"not an address", "not an address"},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(WallHostOf(url), host) << url;
}

}  // namespace
}  // namespace rivadov
