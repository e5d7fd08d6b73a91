// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program folder's SQLite files (the run journal, the download history),
// opened the same way: only the person's own files (no link followed, no FIFO
// or device waited on, no file of another user or one others may change),
// private (0600) from their making, with a wait while another running copy of
// the program writes; and a timer that commits a write transaction within a
// second of its start, so that a copy holds the file's write lock no longer
// than that whatever it does next.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>

struct sqlite3;

namespace rivadov {

// How long a write waits by default for another copy of the program that holds
// the file's write lock (which holds it for a second at most) before it fails.
inline constexpr std::chrono::milliseconds kDatabaseBusyWait{60000};
// How long a write transaction may stay open.
inline constexpr std::chrono::milliseconds kDatabaseBatchTime{1000};

struct DatabaseOpening {
  sqlite3* db = nullptr;  // the caller's to close; null when it could not be opened
  std::string problem;    // why not, with what to do when the file is not the person's
  bool damaged = false;   // the file itself is damaged (damaged pages, not a database)
  bool refused = false;   // the file (or a side file) is not the person's own
};

// Opens (creating when missing) the database at `path` and runs `setup`
// (the schema, its settings). Its side files ("-wal", "-shm", "-journal") are
// held to the same rules as the file itself. Each statement of `upgrades`
// runs first, its failure ignored (a column an older file lacks: it fails
// where the column or the table is there already or not yet).
DatabaseOpening OpenOwnDatabase(const std::string& path, const char* setup, std::chrono::milliseconds busyWait,
                                const std::vector<const char*>& upgrades = {});

// Calls `due` about kDatabaseBatchTime after each Started() that found no
// call pending, on a thread of its own (made at the first Started). `due`
// takes its owner's lock and commits what is open; Stop must be called
// without that lock held, before the owner goes.
class BatchTimer {
 public:
  explicit BatchTimer(std::function<void()> due) : due_(std::move(due)) {}
  ~BatchTimer() { Stop(); }
  BatchTimer(const BatchTimer&) = delete;
  BatchTimer& operator=(const BatchTimer&) = delete;

  // A write transaction began now.
  void Started();
  void Stop();

 private:
  void Run();

  std::function<void()> due_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rivadov
