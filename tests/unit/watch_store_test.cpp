// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/watch_store.h"
#include "engine/watch_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/sandbox.h"

namespace rivadov {
namespace {

// Each test gets its own sandbox home. Db() places the watch store inside it, so opening the store
// there starts from an empty file.
class WatchStoreTest : public test::SandboxTest {
 protected:
  std::string Db() const { return WatchStorePath(Home()); }

  // Fills every field a caller can set: two albums (one a name, one a number), a folder with
  // non-ASCII bytes, two settings and a six-hour interval. A round trip through the store can then
  // be checked field by field.
  static Watch Shop(const std::string& input) {
    Watch w;
    w.input = input;
    w.script = "shop.lua";
    w.albums = {"Spring", "3"};
    w.folder = "/pics/商店/";
    w.settings = {{"needno", "1"}, {"minwidth", "200"}};
    w.interval = 6 * 3600;
    return w;
  }
};

TEST_F(WatchStoreTest, WatchesSurviveReopeningAndNumbersAreNeverGivenTwice) {
  std::int64_t first = 0, second = 0;
  {
    WatchStore store;
    ASSERT_TRUE(store.Open(Db()));
    // The store hands out numbers counting from 1 in the order of Add. The second argument becomes
    // the watch's creation time.
    first = store.Add(Shop("http://shop.test/a"), 1000);
    Watch all = Shop("http://shop.test/b");
    // An empty album list is kept as empty, meaning every album.
    all.albums.clear();  // all albums, including later ones
    second = store.Add(all, 1000);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
  }
  struct stat st {};
  ASSERT_EQ(::stat(Db().c_str(), &st), 0);
  // The store file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  std::optional<Watch> w = store.Get(first);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->input, "http://shop.test/a");
  EXPECT_EQ(w->script, "shop.lua");
  EXPECT_EQ(w->albums, (std::vector<std::string>{"Spring", "3"}));
  EXPECT_EQ(w->folder, "/pics/商店/");
  // Settings come back as a map ordered by key, not in the order they were given.
  EXPECT_EQ(w->settings, (std::map<std::string, std::string>{{"minwidth", "200"}, {"needno", "1"}}));
  EXPECT_EQ(w->interval, 6 * 3600);
  EXPECT_EQ(w->created, 1000);
  EXPECT_EQ(w->nextDue, 1000);  // a new watch is due at once
  EXPECT_EQ(w->lastRun, 0);
  EXPECT_FALSE(w->paused);
  EXPECT_TRUE(store.Get(second)->albums.empty());

  // A second Remove of the same number reports false, because nothing was left to remove.
  EXPECT_TRUE(store.Remove(first));
  EXPECT_FALSE(store.Remove(first));
  EXPECT_FALSE(store.Get(first));
  // The freed number 1 is not reused: the next watch gets 3.
  EXPECT_EQ(store.Add(Shop("http://shop.test/c"), 2000), 3);
  // List returns the watches in ascending number order.
  ASSERT_EQ(store.List().size(), 2u);
  EXPECT_EQ(store.List()[0].id, 2);
  EXPECT_EQ(store.List()[1].id, 3);
}

TEST_F(WatchStoreTest, AnIntervalShorterThanTenMinutesIsTenMinutes) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  Watch w = Shop("x");
  w.interval = 60;
  // An interval of 60 seconds is raised to kWatchShortestInterval when it is stored.
  EXPECT_EQ(store.Get(store.Add(w, 1))->interval, kWatchShortestInterval);
}

TEST_F(WatchStoreTest, DueAreTheActiveWatchesWhoseTimeHasCome) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  // A watch's first due time is its creation time, so b (50) comes before a and c (both 100).
  const std::int64_t a = store.Add(Shop("a"), 100);  // every 6h
  const std::int64_t b = store.Add(Shop("b"), 50);
  const std::int64_t c = store.Add(Shop("c"), 100);
  // A watch whose due time equals the given time counts as due. Among equal times, a comes before
  // c, in the order they were added.
  EXPECT_EQ(store.Due(100), (std::vector<std::int64_t>{b, a, c}));  // oldest due first
  // At 60 only b, due since 50, has come due.
  EXPECT_EQ(store.Due(60), (std::vector<std::int64_t>{b}));

  WatchResult ran;
  ran.when = 200;
  // Recording a run sets a's next due time to when plus the interval: 200 + 21600.
  ASSERT_TRUE(store.RecordResult(a, ran));
  ASSERT_TRUE(store.SetPaused(c, true));
  // One second before 21800 a is not yet due, and c is paused, so only b remains.
  EXPECT_EQ(store.Due(200 + 6 * 3600 - 1), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(store.Due(200 + 6 * 3600), (std::vector<std::int64_t>{b, a}));
  ASSERT_TRUE(store.SetPaused(c, false));
  // Unpausing c makes it due again, with the due time of 100 it kept while paused.
  EXPECT_EQ(store.Due(200 + 6 * 3600).size(), 3u);
  // A number the store does not hold gives false.
  EXPECT_FALSE(store.SetPaused(99, true));
}

// The failures in a row: a failure counts, a deferral neither counts nor
// clears them, a wall is kept until a run passes, a run clears everything.
TEST_F(WatchStoreTest, ResultsCountFailuresInARowAndKeepTheWall) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  const std::int64_t id = store.Add(Shop("a"), 1);
  struct Step {
    WatchOutcome outcome;
    const char* reason;
    const char* wall;
    int failures;
    const char* lastReason;
    const char* keptWall;
  };
  // Each step records one result and lists the counts, reason and wall expected after it. Read
  // down, a deferral leaves two failures and the old reason, a block keeps the wall, and the final
  // run clears all three.
  const Step steps[] = {
      {WatchOutcome::kFailed, "no script lists this address", "", 1, "no script lists this address", ""},
      {WatchOutcome::kFailed, "could not connect", "", 2, "could not connect", ""},
      {WatchOutcome::kDeferred, "429", "", 2, "could not connect", ""},
      {WatchOutcome::kFailed, "timed out", "", 3, "timed out", ""},
      {WatchOutcome::kBlocked, "", "http://shop.test/check", 3, "timed out", "http://shop.test/check"},
      {WatchOutcome::kRan, "", "", 0, "", ""},
  };
  // Each step gets the next time from 11 upward, so lastRun and nextDue can be checked against it.
  std::int64_t when = 10;
  for (const Step& step : steps) {
    SCOPED_TRACE(WatchOutcomeName(step.outcome));
    WatchResult r;
    r.when = ++when;
    r.outcome = step.outcome;
    r.reason = step.reason;
    r.wall = step.wall;
    ASSERT_TRUE(store.RecordResult(id, r));
    const Watch w = *store.Get(id);
    EXPECT_EQ(w.failuresInRow, step.failures);
    // Failing() turns true once three failures in a row have been counted.
    EXPECT_EQ(w.Failing(), step.failures >= 3);
    EXPECT_EQ(w.lastReason, step.lastReason);
    EXPECT_EQ(w.wall, step.keptWall);
    EXPECT_EQ(w.lastRun, when);
    // Every outcome, a deferral or a block included, moves the next due time one interval past the
    // run.
    EXPECT_EQ(w.nextDue, when + w.interval);
    // The newest result is always the first in the list.
    EXPECT_EQ(w.results.front().outcome, step.outcome);
  }
  // Recording for a watch the store does not hold fails.
  EXPECT_FALSE(store.RecordResult(42, WatchResult{}));
}

TEST_F(WatchStoreTest, TheLastThirtyResultsAreKeptNewestFirst) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  const std::int64_t a = store.Add(Shop("a"), 1);
  const std::int64_t b = store.Add(Shop("b"), 1);
  // Thirty-five results are recorded in time order, from 1 to 35, with fields derived from i so
  // each can be recognised.
  for (int i = 1; i <= 35; ++i) {
    WatchResult r;
    r.when = i;
    r.newPictures = i;
    r.there = 1000 - i;
    r.gone = 2;
    r.newAlbums = i % 2;
    r.failed = 1;
    r.run = 500 + i;
    ASSERT_TRUE(store.RecordResult(a, r));
  }
  ASSERT_TRUE(store.RecordResult(b, WatchResult{}));
  const Watch w = *store.Get(a);
  // Only 30 are kept: the newest is 35 and the oldest kept is 35 − 30 + 1 = 6.
  ASSERT_EQ(w.results.size(), 30u);
  EXPECT_EQ(w.results.front().when, 35);
  EXPECT_EQ(w.results.front().newPictures, 35);
  EXPECT_EQ(w.results.front().there, 965);
  EXPECT_EQ(w.results.front().gone, 2);
  EXPECT_EQ(w.results.front().newAlbums, 1);
  EXPECT_EQ(w.results.front().failed, 1);
  EXPECT_EQ(w.results.front().run, 535);
  EXPECT_EQ(w.results.back().when, 6);
  EXPECT_EQ(store.Get(b)->results.size(), 1u);  // each watch its own
  // Removing a does not touch b's results.
  ASSERT_TRUE(store.Remove(a));
  EXPECT_EQ(store.Get(b)->results.size(), 1u);
}

TEST_F(WatchStoreTest, UpdateAndPendingRunKeepTheTimes) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  const std::int64_t id = store.Add(Shop("a"), 5);
  // The pending run number is set apart from Update and survives it.
  ASSERT_TRUE(store.SetPendingRun(id, 77));
  Watch w = *store.Get(id);
  EXPECT_EQ(w.pendingRun, 77);
  w.albums = {"Summer"};
  w.settings = {{"needno", "0"}};
  w.interval = 86400;
  ASSERT_TRUE(store.Update(w));
  w = *store.Get(id);
  EXPECT_EQ(w.albums, std::vector<std::string>{"Summer"});
  EXPECT_EQ(w.settings.size(), 1u);
  EXPECT_EQ(w.interval, 86400);
  // Update keeps the times: a new interval of a day leaves the due time of 5 from creation.
  EXPECT_EQ(w.nextDue, 5);
  EXPECT_EQ(w.pendingRun, 77);
  WatchResult ran;
  ran.when = 9;
  ASSERT_TRUE(store.RecordResult(id, ran));
  // Recording a result clears the pending run to 0.
  EXPECT_EQ(store.Get(id)->pendingRun, 0);
}

// A store that is a link to another file is refused and keeps nothing.
TEST_F(WatchStoreTest, ALinkIsRefused) {
  // An empty file is made elsewhere and the store's path is made a symbolic link to it.
  test::WriteFileBytes(Home() + "elsewhere.db", "");
  std::filesystem::create_symlink(Home() + "elsewhere.db", Db());
  WatchStore store;
  EXPECT_FALSE(store.Open(Db()));
  EXPECT_TRUE(store.IsRefused());
  EXPECT_FALSE(store.Problem().empty());
  // A refused store adds nothing (Add returns 0) and lists or finds nothing due.
  EXPECT_EQ(store.Add(Shop("a"), 1), 0);
  EXPECT_TRUE(store.List().empty());
  EXPECT_TRUE(store.Due(100).empty());
}

// An interval is a whole number with an optional single unit, s, m, h, d or w. A bare number means
// seconds. Fractions, signs, two units, a unit alone and values too large are refused.
TEST(WatchIntervalTest, DurationsReadAndWrite) {
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"30m", 1800}, {"6h", 21600}, {"1d", 86400}, {"2w", 1209600}, {"90s", 90}, {"45", 45},
      {"", std::nullopt}, {"d", std::nullopt}, {"1x", std::nullopt}, {"-1d", std::nullopt},
      {"1.5h", std::nullopt}, {"1d2h", std::nullopt}, {"99999999999999d", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWatchInterval(c.text), c.seconds) << c.text;
  EXPECT_EQ(FormatWatchInterval(86400), "1d");
  EXPECT_EQ(FormatWatchInterval(1800), "30m");
  // Formatting uses the largest unit that divides the seconds exactly: 5400 is 90 minutes, not 1.5
  // hours, and 61 stays in seconds.
  EXPECT_EQ(FormatWatchInterval(5400), "90m");
  EXPECT_EQ(FormatWatchInterval(1209600), "2w");
  EXPECT_EQ(FormatWatchInterval(61), "61s");
}

// One run of a watch at a time: in this process, and between processes (a
// child holds the claim while the parent asks; its end lets go).
TEST_F(WatchStoreTest, AWatchIsClaimedByOneRunAtATime) {
  long holder = -1;
  // A claim is per store and per watch number. On refusal, holder receives the process id of the
  // one that holds it.
  WatchClaim mine = WatchClaim::Take(Db(), 4, &holder);
  ASSERT_TRUE(mine.Held());
  WatchClaim again = WatchClaim::Take(Db(), 4, &holder);
  EXPECT_FALSE(again.Held());
  // Even a second claim from the same process is refused, and its own process id is given as the
  // holder.
  EXPECT_EQ(holder, static_cast<long>(::getpid()));
  EXPECT_TRUE(WatchClaim::Take(Db(), 5, &holder).Held());  // another watch
  // Release lets go at once, so the same watch can be claimed again.
  mine.Release();
  EXPECT_TRUE(WatchClaim::Take(Db(), 4, &holder).Held());

  // toParent carries the child's report of whether it got the claim. toChild carries the signal
  // that lets the child finish.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child claims watch 7, reports, and waits for the parent's signal. _exit then ends it
  // without running the test framework's exit handlers in the copied process.
  if (child == 0) {
    WatchClaim claim = WatchClaim::Take(Db(), 7);
    const char held = claim.Held() ? 'y' : 'n';
    (void)!::write(toParent[1], &held, 1);
    char go = 0;
    (void)!::read(toChild[0], &go, 1);
    ::_exit(0);
  }
  char held = 0;
  // The read blocks until the child has taken its claim, so the parent's attempt below always
  // finds it held.
  ASSERT_EQ(::read(toParent[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_FALSE(WatchClaim::Take(Db(), 7, &holder).Held());
  // The refused claim names the child as holder.
  EXPECT_EQ(holder, static_cast<long>(child));
  (void)!::write(toChild[1], "x", 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Once the child has ended, watch 7 can be claimed again, though the child never called Release.
  EXPECT_TRUE(WatchClaim::Take(Db(), 7, &holder).Held());
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST(WatchAlbumsTest, AChoiceByNumberOrNameAndNoneTakesEveryAlbum) {
  std::vector<std::string> items;
  // Items are split at commas and trimmed. A range such as "3-5" stays one item of text.
  EXPECT_TRUE(ParseWatchAlbums("1,3-5, Spring ", items));
  EXPECT_EQ(items, (std::vector<std::string>{"1", "3-5", "Spring"}));
  // The list is refused when it is empty, has an empty item, a range that runs backwards or is
  // open, has three parts, or contains 0.
  for (const char* bad : {"", ",", "1,,2", "5-3", "0", "1-", "1-2-3"}) {
    std::vector<std::string> none;
    EXPECT_FALSE(ParseWatchAlbums(bad, none)) << bad;
  }
  const struct {
    int number;
    const char* name;
    const char* address;
    bool chosen;
  } albums[] = {
      {1, "Winter", "", true},  {2, "Summer", "", false},          {4, "Autumn", "", true},
      {9, "Spring", "", true},  {7, "x", "http://shop/a/7", false}, {6, "y", "Spring", true},
  };
  // An album is chosen by its number, taken alone or inside a range (4 is in 3-5), or by its name
  // or address matching an item: number 6 is chosen because its address is "Spring". Number 7
  // matches nothing.
  for (const auto& a : albums) {
    EXPECT_EQ(WatchChoosesAlbum(items, a.number, a.name, a.address), a.chosen) << a.number;
    EXPECT_TRUE(WatchChoosesAlbum({}, a.number, a.name, a.address));  // all, also later ones
  }
}

TEST_F(WatchStoreTest, WatchesOfOneHostRunTogether) {
  WatchStore store;
  ASSERT_TRUE(store.Open(Db()));
  const std::int64_t a1 = store.Add(Shop("http://a.test/x"), 1), b1 = store.Add(Shop("http://b.test/y"), 1),
                     a2 = store.Add(Shop("http://a.test/z"), 1), c1 = store.Add(Shop("http://c.test:8080/"), 1),
                     b2 = store.Add(Shop("http://b.test/w"), 1);
  // Watches are grouped by host, in the order each host first appears, and keep their order within
  // a host: a1, a2, then b1, b2, then c1.
  EXPECT_EQ(OrderByHost(store, {a1, b1, a2, c1, b2}), (std::vector<std::int64_t>{a1, a2, b1, b2, c1}));
  // With one watch per host there is nothing to group, so the order given is kept.
  EXPECT_EQ(OrderByHost(store, {c1, b2, a1}), (std::vector<std::int64_t>{c1, b2, a1}));
}

}  // namespace
}  // namespace rivadov
