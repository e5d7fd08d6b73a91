// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the jobs are steered (pause, continue, stop, the job's stop, the quit,
// the transfers' cancel) and how a journal run passes from the listing to the
// download.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_control.h"
#include "engine/journal_hand_off.h"

namespace rivadov {
namespace {

TEST(DownloadControl, EachOperationLeavesItsStateAndWhetherTheDownloadIsHeld) {
  using Step = void (DownloadControl::*)();
  struct Case {
    const char* name;
    std::vector<Step> steps;
    DownloadState state;
    bool released;  // nothing holds a download at its next picture
  };
  const Case cases[] = {
      {"new", {}, kDownloadRunning, true},
      {"paused", {&DownloadControl::Pause}, kDownloadPaused, false},
      {"paused, continued", {&DownloadControl::Pause, &DownloadControl::Continue}, kDownloadRunning, true},
      {"paused, stopped", {&DownloadControl::Pause, &DownloadControl::Stop}, kDownloadStopped, false},
      {"stopped, run again", {&DownloadControl::Stop, &DownloadControl::Run}, kDownloadRunning, true},
      {"paused, unblocked", {&DownloadControl::Pause, &DownloadControl::Unblock}, kDownloadPaused, true},
      {"paused, ended", {&DownloadControl::Pause, &DownloadControl::End}, kDownloadStopped, true},
  };
  for (const Case& c : cases) {
    DownloadControl control;
    for (Step step : c.steps) (control.*step)();
    EXPECT_EQ(control.State(), c.state) << c.name;
    EXPECT_EQ(control.Paused(), c.state == kDownloadPaused) << c.name;
    EXPECT_EQ(control.Stopped(), c.state == kDownloadStopped) << c.name;
    EXPECT_EQ(control.Released(), c.released) << c.name;
  }
}

// A download paused at a picture waits there until Continue (it goes on) or
// Stop (it ends).
TEST(DownloadControl, APausedDownloadWaitsUntilContinuedOrStopped) {
  struct Case {
    const char* name;
    void (DownloadControl::*then)();
    bool mustStop;
  };
  const Case cases[] = {{"continued", &DownloadControl::Continue, false}, {"stopped", &DownloadControl::Stop, true}};
  for (const Case& c : cases) {
    DownloadControl control;
    control.Pause();
    bool mustStop = !c.mustStop;
    std::thread download([&] { mustStop = control.WaitUnlessStopped(); });
    while (control.PausedWaiters() == 0) std::this_thread::yield();
    (control.*c.then)();
    download.join();
    EXPECT_EQ(mustStop, c.mustStop) << c.name;
  }
  DownloadControl running;
  EXPECT_FALSE(running.WaitUnlessStopped());
}

TEST(DownloadControl, TheJobStopTheQuitAndTheCancelAreKeptApart) {
  DownloadControl control;
  EXPECT_FALSE(control.JobStopped());
  EXPECT_FALSE(control.Quitting());
  EXPECT_FALSE(control.TransfersCancelled());
  control.StopJob();
  EXPECT_TRUE(control.JobStopped());
  EXPECT_FALSE(control.Quitting());
  EXPECT_EQ(control.State(), kDownloadRunning);  // the download's own stop is StopDownload's
  control.ClearJobStop();
  EXPECT_FALSE(control.JobStopped());
  control.Quit();
  EXPECT_TRUE(control.Quitting());
  control.CancelTransfers();
  EXPECT_TRUE(control.TransfersCancelled());
  EXPECT_TRUE(control.TransferCancelFlag()->load());  // what a transfer request watches
  control.ClearTransferCancel();
  EXPECT_FALSE(control.TransferCancelFlag()->load());
  // The engine's end: the job stopped, the download stopped, the transfers abandoned.
  control.End();
  EXPECT_TRUE(control.JobStopped());
  EXPECT_TRUE(control.Stopped());
  EXPECT_TRUE(control.TransfersCancelled());
}

TEST(JournalHandOff, AListingTakesWhatWasLeftForItAndLeavesNothingBehind) {
  JournalHandOff handOff;
  handOff.Listed(3, false);
  handOff.GoOnWith(5);
  handOff.ChooseAlbums("2,4");
  const JournalHandOff::ListingStart first = handOff.BeginListing();
  EXPECT_EQ(first.unused, 3);
  EXPECT_FALSE(first.unusedResumed);
  EXPECT_EQ(first.resume, 5);
  EXPECT_EQ(first.choice, "2,4");
  EXPECT_TRUE(first.keepRuns);
  EXPECT_EQ(handOff.ListedRun(), 0);  // the albums in view went
  const JournalHandOff::ListingStart second = handOff.BeginListing();
  EXPECT_EQ(second.unused, 0);
  EXPECT_EQ(second.resume, 0);
  EXPECT_EQ(second.choice, "");
  // A listing only keeps no run, listing after listing.
  handOff.KeepNoRuns();
  EXPECT_FALSE(handOff.BeginListing().keepRuns);
  EXPECT_FALSE(handOff.BeginListing().keepRuns);
}

TEST(JournalHandOff, TheDownloadTakesTheListedRunOnce) {
  struct Case {
    const char* name;
    bool resumed;
    std::int64_t unusedNew;  // what the engine's end forgets when no download took it
  };
  const Case cases[] = {{"a new run", false, 7}, {"a stopped run going on", true, 0}};
  for (const Case& c : cases) {
    JournalHandOff handOff;
    handOff.Listed(7, c.resumed);
    EXPECT_EQ(handOff.PendingRun(), 7) << c.name;
    EXPECT_EQ(handOff.UnusedNewRun(), c.unusedNew) << c.name;
    const JournalHandOff::DownloadRun taken = handOff.TakeForDownload();
    EXPECT_EQ(taken.run, 7) << c.name;
    EXPECT_EQ(taken.resumed, c.resumed) << c.name;
    const JournalHandOff::DownloadRun again = handOff.TakeForDownload();
    EXPECT_EQ(again.run, 0) << c.name;
    EXPECT_FALSE(again.resumed) << c.name;
    EXPECT_EQ(handOff.UnusedNewRun(), 0) << c.name;
    // The albums in view still came from it; a download of them again begins its own.
    EXPECT_EQ(handOff.ListedRun(), 7) << c.name;
    handOff.SetListedRun(8);
    EXPECT_EQ(handOff.ListedRun(), 8) << c.name;
  }
}

TEST(JournalHandOff, ARunThatWasNotTheOneAskedForIsDropped) {
  JournalHandOff handOff;
  handOff.Listed(4, true);
  handOff.DropPending();
  EXPECT_EQ(handOff.PendingRun(), 0);
  const JournalHandOff::DownloadRun taken = handOff.TakeForDownload();
  EXPECT_EQ(taken.run, 0);
  EXPECT_FALSE(taken.resumed);
}

}  // namespace
}  // namespace rivadov
