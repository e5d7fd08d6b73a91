// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The watches: inputs (a shop, an album, an account, a list file) the person
// wants checked again and again for what is new, kept in "watches.db" (SQLite,
// WAL, mode 0600) in the program folder, held to the journal's rules
// (DatabaseFile: the person's own file only, private from its making).
//
// A watch keeps what a run of it needs (its input, its script, its chosen
// albums or all of them including those that appear later, its picture folder
// and the settings that shape what a run writes, as a run keeps them), when it
// runs (its interval, paused or not, its last run and next due time), how its
// last runs went (new, already there, gone, new albums, failed; the last
// kWatchResultsKept of them), failures in a row with the last reason, and the
// address of a wall it waits at.
//
// Two running copies of the program never run the same watch at once: a run
// holds the watch's claim (WatchClaim), which the system lets go of when the
// copy ends, however it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/database_file.h"

namespace rivadov {

// How many results of its runs a watch keeps.
inline constexpr int kWatchResultsKept = 30;
// The default interval and the shortest one (seconds).
inline constexpr std::int64_t kWatchDefaultInterval = 86400;
inline constexpr std::int64_t kWatchShortestInterval = 600;
// Failures in a row after which a watch says it keeps failing.
inline constexpr int kWatchFailingAfter = 3;

// How a run of a watch ended.
enum class WatchOutcome {
  kRan,       // it ran to its end (some pictures may have failed)
  kDeferred,  // the site asked to come back later (429, 503): its next turn, no failure
  kBlocked,   // a verification page stands in the way: it waits for the person
  kFailed,    // it could not run (the reason says why)
};
const char* WatchOutcomeName(WatchOutcome outcome);
std::optional<WatchOutcome> WatchOutcomeFromName(const std::string& name);

// The result of one run of a watch.
struct WatchResult {
  std::int64_t when = 0;  // seconds since 1970, when it ended
  WatchOutcome outcome = WatchOutcome::kRan;
  int newPictures = 0;  // stored by this run
  int there = 0;        // listed and stored before
  int gone = 0;         // stored before, no longer listed
  int newAlbums = 0;    // albums no earlier run listed
  int failed = 0;       // pictures that could not be stored
  std::string reason;   // why it failed, was deferred or blocked
  std::string wall;     // the address of the verification page (kBlocked)
  std::int64_t run = 0; // its journal run
};

struct Watch {
  std::int64_t id = 0;  // its number: 1, 2, ...
  std::string input;
  std::string script;   // the script that lists it (empty: the one the input finds)
  // The albums chosen (names or numbers as the person gave them); empty: all
  // of them, including albums that appear later.
  std::vector<std::string> albums;
  std::string folder;   // the picture folder (empty: the settings' one)
  // The settings that shape what a run writes (key -> value text).
  std::map<std::string, std::string> settings;
  std::int64_t interval = kWatchDefaultInterval;  // seconds
  bool paused = false;
  std::int64_t created = 0;
  std::int64_t lastRun = 0;  // 0: never ran
  std::int64_t nextDue = 0;  // seconds since 1970
  int failuresInRow = 0;
  std::string lastReason;    // of the last failure
  std::string wall;          // the verification page it waits at (empty: none)
  std::int64_t pendingRun = 0;  // a journal run it began and did not end (a kill)
  // Newest first, at most kWatchResultsKept.
  std::vector<WatchResult> results;

  bool Failing() const { return failuresInRow >= kWatchFailingAfter; }
  bool Blocked() const { return !wall.empty(); }
};

// A duration such as "30m", "6h", "1d", "2w" or "90s" (a plain number is
// seconds) in seconds; nothing when it is not one.
std::optional<std::int64_t> ParseWatchInterval(const std::string& text);
// Seconds as the shortest of those forms that says them exactly ("1d", "90m").
std::string FormatWatchInterval(std::int64_t seconds);

class WatchStore {
 public:
  WatchStore() = default;
  ~WatchStore();
  WatchStore(const WatchStore&) = delete;
  WatchStore& operator=(const WatchStore&) = delete;

  // Opens (creating when missing) the store at `path`. False when it cannot
  // be opened: Problem() says why (and what to do when the file is not the
  // person's own), IsRefused() whether it is not the person's own.
  bool Open(const std::string& path, std::chrono::milliseconds busyWait = kDatabaseBusyWait);
  void Close();
  bool IsOpen() const;
  std::string Path() const;
  std::string Problem() const;
  bool IsDamaged() const;
  bool IsRefused() const;

  // Adds a watch (its id, lastRun, results are ignored; created and nextDue
  // are `now` when 0: a new watch is due at once); its number, 0 when it
  // could not be written.
  std::int64_t Add(const Watch& watch, std::int64_t now);
  // Every watch by number, with its results.
  std::vector<Watch> List();
  std::optional<Watch> Get(std::int64_t id);
  // False for an unknown number (or a failed write).
  bool Remove(std::int64_t id);
  bool SetPaused(std::int64_t id, bool paused);
  // Changes what a run writes and when: input, script, albums, folder,
  // settings, interval (the times and results stay).
  bool Update(const Watch& watch);
  // The numbers of the active watches whose time has come at `now`, oldest due first.
  std::vector<std::int64_t> Due(std::int64_t now);
  // The journal run a run of the watch began (0: it ended), so that the next
  // run continues it after a kill.
  bool SetPendingRun(std::int64_t id, std::int64_t run);
  // Keeps a run's result: the last run, the next due time (`result.when` +
  // the interval), the failures in a row (a deferral neither counts nor
  // clears them), the wall it waits at, the pending run cleared, and the
  // result among the last kWatchResultsKept.
  bool RecordResult(std::int64_t id, const WatchResult& result);

 private:
  // Runs `write` in one transaction, committed at once; false (noted) when
  // the file is not open, `write` fails or the commit does.
  bool WriteLocked(const std::function<bool()>& write);
  bool StepLocked(SqlStatement& statement);
  bool KnownLocked(std::int64_t id);
  void ReadDetailsLocked(Watch& watch);
  bool WriteDetailsLocked(const Watch& watch);

  mutable std::mutex mutex_;
  // Written at once (a watch changes rarely): the timer has nothing to do.
  DatabaseFile file_{[] {}};
};

// The store's file in a program folder.
std::string WatchStorePath(const std::string& programFolder);

// A run's hold on a watch: while it is held, no other run of this process or
// of another running copy of the program takes the watch. The system lets go
// of it when the copy ends, however it ends.
class WatchClaim {
 public:
  WatchClaim() = default;
  ~WatchClaim();
  WatchClaim(WatchClaim&& other) noexcept;
  WatchClaim& operator=(WatchClaim&& other) noexcept;
  WatchClaim(const WatchClaim&) = delete;
  WatchClaim& operator=(const WatchClaim&) = delete;

  // Takes watch `id` of the store at `storePath`. Not held when another run
  // holds it: `holder` is then the number of its process (this one's own
  // when another run of this process holds it), or 0 when claims cannot be
  // kept at all (the lock file cannot be made or is not the person's own).
  static WatchClaim Take(const std::string& storePath, std::int64_t id, long* holder = nullptr);
  bool Held() const { return id_ > 0; }
  void Release();

 private:
  std::string lockFile_;
  std::int64_t id_ = 0;
};

}  // namespace rivadov
