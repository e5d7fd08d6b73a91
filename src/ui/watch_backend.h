// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's Watched page needs of the watches: the list as the page
// shows it, adding, pausing, removing, and one run now. Every call reads or
// writes the watch store (and a run the network), so the page makes them on a
// worker, never on the window thread; an implementation may be called from
// several workers at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rivadov {

class Engine;

// One run of a watch, as its list keeps it.
struct WatchRunView {
  std::int64_t when = 0;  // seconds since 1970 (the run's end)
  std::int64_t newPictures = 0, there = 0, gone = 0, newAlbums = 0, failed = 0;
  bool deferred = false;  // the site asked to wait: checked again at its next turn
  bool blocked = false;   // a verification page stands in the way
  std::string failure;    // why it could not run; empty: it ran
};

// One watch as the page shows it.
struct WatchView {
  std::int64_t id = 0;
  std::string input;
  std::string folder;  // where its pictures go
  std::int64_t everySeconds = 0;
  bool paused = false;
  std::int64_t lastRun = 0, nextDue = 0;  // seconds since 1970; 0: never, not planned
  int failuresInRow = 0;
  std::string lastReason;   // why the last run failed
  std::string wallAddress;  // the verification page it waits at; empty: none
  std::vector<WatchRunView> runs;  // newest first (at most the last 30)
};

// The result of a run started from the window.
struct WatchRunOutcome {
  bool ran = false;      // false: it could not run (`problem` says why)
  std::string problem;
  WatchRunView run;
};

class WatchBackend {
 public:
  virtual ~WatchBackend() = default;
  // Every watch, oldest first; nullopt when the store cannot be read
  // (`problem` says why).
  virtual std::optional<std::vector<WatchView>> List(std::string& problem) = 0;
  // A new watch of `input` into `folder`, every `everySeconds`, of all its
  // albums, those that appear later too; its number, or nullopt (`problem`).
  virtual std::optional<std::int64_t> Add(const std::string& input, const std::string& folder,
                                          std::int64_t everySeconds, std::string& problem) = 0;
  virtual bool Remove(std::int64_t id, std::string& problem) = 0;
  virtual bool SetPaused(std::int64_t id, bool paused, std::string& problem) = 0;
  // Runs the watch now (on the calling worker) and records its result.
  virtual WatchRunOutcome RunNow(std::int64_t id) = 0;
};

// The watches of `engine`'s program folder.
std::unique_ptr<WatchBackend> MakeWatchBackend(Engine& engine);

}  // namespace rivadov
