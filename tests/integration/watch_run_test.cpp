// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A watch run through the engine alone, as the window's worker runs it: no
// command line, the engine's own wait for its jobs, an observer told of each
// watch, and the person's settings given back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/settings.h"
#include "engine/engine.h"
#include "engine/watch_runner.h"
#include "engine/watch_store.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"

namespace rivadov {
namespace {

// Keeps each observer call as one line of text in the order of the calls; the pushes are made
// under the lock, and the test reads events without it only after RunWatches has returned.
class RecordingObserver : public WatchObserver {
 public:
  void WatchStarted(const Watch& watch) override {
    std::lock_guard lock(mutex_);
    events.push_back("started " + std::to_string(watch.id));
  }
  void WatchEnded(const Watch& watch, const WatchRunEnd& end) override {
    std::lock_guard lock(mutex_);
    // A watch that did not run adds its reason, as in "ended 99 not run: there is no watch 99".
    events.push_back("ended " + std::to_string(watch.id) + (end.ran ? " ran" : " not run: " + end.why));
  }
  std::vector<std::string> events;

 private:
  std::mutex mutex_;
};

class WatchRunTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::BypassProxiesForLoopback();
    // Counts every picture request. The body is an 8-byte header, the number taken from the path
    // and 500 filler bytes, so the two pictures differ and each is big enough to be stored.
    server_.Server().Get(R"(/p/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      ++pictures_;
      res.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + req.matches[1].str() + std::string(500, 'x'),
                      "image/png");
    });
    server_.Start();
    // The script matches only the input 'shop' and lists one album, with the two pictures /p/1.png
    // and /p/2.png.
    InstallScript("shop", "function onMatch(i) return i == 'shop' end\n"
                          "function onGetAlbums() AddOneAlbum('', 'One', '" + server_.Url("/a/1") + "') end\n"
                          "function onGetPhotos(n)\n"
                          "  AddOnePhoto('', 'a', '', '" + server_.Url("/p/1.png") + "')\n"
                          "  AddOnePhoto('', 'b', '', '" + server_.Url("/p/2.png") + "')\n"
                          "end\n");
    SetCatalogue({"shop"});
    ASSERT_TRUE(store_.Open(WatchStorePath(Home())));
  }

  test::TestHttpServer server_;
  std::atomic<int> pictures_{0};
  WatchStore store_;
};

TEST_F(WatchRunTest, TheEngineRunsAWatchAndGivesTheSettingsBack) {
  Settings& config = engine_->Config();
  const std::string before = config.PictureFolder();
  Watch watch;
  watch.input = "shop";
  watch.folder = Home() + "pics/";
  std::filesystem::create_directories(watch.folder);
  // The watch starts from the person's current settings; only the minimum picture size is lowered,
  // so that the small test pictures are stored.
  watch.settings = WatchSettingsOf(config);
  watch.settings["minwidth"] = "0";
  watch.settings["minheight"] = "0";
  const std::int64_t id = store_.Add(watch, 100);
  ASSERT_GT(id, 0);

  RecordingObserver observer;
  WatchRunOptions options;
  // A fixed clock makes lastRun exactly 5000 and nextDue exactly 5000 plus the default interval.
  options.now = [] { return std::int64_t{5000}; };
  // Watch 99 is not in the store. It still gets an end, in the order the ids were given, and its
  // observer line is only "ended", never "started".
  const std::vector<WatchRunEnd> ends = RunWatches(*engine_, store_, {id, 99}, options, &observer);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].ran) << ends[0].why;
  EXPECT_EQ(ends[0].result.outcome, WatchOutcome::kRan);
  EXPECT_EQ(ends[0].result.newPictures, 2);
  EXPECT_EQ(ends[0].result.newAlbums, 1);
  EXPECT_EQ(ends[0].result.failed, 0);
  EXPECT_FALSE(ends[1].ran);
  EXPECT_EQ(ends[1].why, "there is no watch 99");
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"started " + std::to_string(id), "ended " + std::to_string(id) + " ran",
                                      "ended 99 not run: there is no watch 99"}));
  EXPECT_EQ(pictures_.load(), 2);
  // The watch's folder was the run's only: the person's setting is back.
  EXPECT_EQ(config.PictureFolder(), before);
  const Watch kept = *store_.Get(id);
  EXPECT_EQ(kept.lastRun, 5000);
  EXPECT_EQ(kept.nextDue, 5000 + kWatchDefaultInterval);
  EXPECT_EQ(kept.script, "shop");
  ASSERT_EQ(kept.results.size(), 1u);
  EXPECT_GT(kept.results[0].run, 0);

  // Again: everything is there, nothing is asked for.
  const WatchRunEnd again = RunWatch(*engine_, store_, id, options);
  EXPECT_TRUE(again.ran) << again.why;
  EXPECT_EQ(again.result.newPictures, 0);
  EXPECT_EQ(again.result.there, 2);
  EXPECT_EQ(again.result.newAlbums, 0);
  EXPECT_EQ(pictures_.load(), 2);
}

}  // namespace
}  // namespace rivadov
