// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Running a watch: one journaled download run of its input with its own
// settings, which fetches only the pictures not stored before (the download
// history skips them) and says what changed since the last time: pictures
// new, already there, gone from the site, albums no earlier run listed, and
// pictures that failed. A run a kill cut off is a run of the journal like any
// other: `download --resume` or the watch's next run goes on with it.
//
// A site that answers 429 or 503 defers the watch to its next turn instead of
// failing it; a wall (a verification page) leaves it waiting with the address
// to open. Runs go through the engine's one job at a time, so watches of one
// host run one after another under the download's per-host limits.
//
// Called on a thread that may wait (the command line's, a window's worker),
// never on the window thread: the engine's window port sees the jobs as it
// sees any listing and download.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/watch_store.h"

namespace rivadov {

class Engine;
class Settings;
class WallPort;

// How a watch's turn ended.
struct WatchRunEnd {
  std::int64_t id = 0;
  // False when the watch did not run at all: unknown, held by another run,
  // stopped (Ctrl-C, the engine ends) or the store could not keep its result.
  bool ran = false;
  WatchResult result;  // outcome, counts, reason, wall; kept in the store when `ran`
  std::string why;     // why it did not run
};

// What the front end tells of each watch it runs.
class WatchObserver {
 public:
  virtual ~WatchObserver() = default;
  // The watch's run begins (its listing and download events follow through
  // the window port).
  virtual void WatchStarted(const Watch& watch) { (void)watch; }
  // The watch ran, or could not (WatchRunEnd::ran false: not recorded).
  virtual void WatchEnded(const Watch& watch, const WatchRunEnd& end) { (void)watch, (void)end; }
};

struct WatchRunOptions {
  // Waits until the job just started (the listing, then the download) has
  // ended; the command line's acts on Ctrl-C meanwhile. Empty: waits for the
  // engine's workers.
  std::function<void()> waitForJob;
  // Asked before each watch: true ends the turns (Ctrl-C); the watches left
  // do not run.
  std::function<bool()> stopped;
  // The front end's wall port, through which a person may pass a wall while
  // the run waits (the window's bar); null: nobody can, and a wall leaves the
  // watch blocked at once.
  WallPort* person = nullptr;
  // Seconds since 1970 now (tests give their own clock); empty: the clock.
  std::function<std::int64_t()> now;
};

// Runs watch `id` of `store` now (also a paused one: it was asked for by
// name). Its claim keeps another run of it out meanwhile.
WatchRunEnd RunWatch(Engine& engine, WatchStore& store, std::int64_t id, const WatchRunOptions& options,
                     WatchObserver* observer = nullptr);
// Runs the watches `ids` one after another, those of one host together (in
// their given order otherwise); their ends in the order they ran.
std::vector<WatchRunEnd> RunWatches(Engine& engine, WatchStore& store, const std::vector<std::int64_t>& ids,
                                    const WatchRunOptions& options, WatchObserver* observer = nullptr);

// The order RunWatches takes: grouped by the host of each watch's input, the
// groups in the order of their first watch.
std::vector<std::int64_t> OrderByHost(WatchStore& store, const std::vector<std::int64_t>& ids);

// A watch's album choice ("1,3-5,Spring") as the items kept: numbers and
// ranges, or album names; false for an empty item or a bad range.
bool ParseWatchAlbums(const std::string& text, std::vector<std::string>& items);
// Whether album `number` (1, 2, ...) named `name` at `address` is chosen by
// `items` (none: every album, also those that appear later).
bool WatchChoosesAlbum(const std::vector<std::string>& items, int number, const std::string& name,
                       const std::string& address);

// The settings a watch keeps of `config` now: the keys that shape what a run
// writes (as a run of the journal keeps them), with the picture folder.
std::map<std::string, std::string> WatchSettingsOf(const Settings& config);

}  // namespace rivadov
