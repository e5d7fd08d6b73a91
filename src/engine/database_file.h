// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program folder's SQLite files (the run journal, the download history),
// kept the same way by DatabaseFile: opened only when they are the person's
// own files (no link followed, no FIFO or device waited on, no file of another
// user or one others may change), private (0600) from their making, with a
// wait while another running copy of the program writes; their failures kept
// in SQLite's words (damage remembered, said once); statements prepared once;
// and writes gathered in transactions that a timer commits within a second of
// their start, so that a copy holds the file's write lock no longer than that
// whatever it does next.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/gbk_texts.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rivadov {

// How long a write waits by default for another copy of the program that holds
// the file's write lock (which holds it for a second at most) before it fails.
inline constexpr std::chrono::milliseconds kDatabaseBusyWait{60000};
// How long a write transaction may stay open.
inline constexpr std::chrono::milliseconds kDatabaseBatchTime{1000};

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

// A prepared statement: one made for a single use (finalized when this goes),
// or one the file keeps prepared (DatabaseFile::Kept: reset, its values
// cleared, for its next use when this goes). Unprepared (the file is closed,
// the SQL failed) it binds nothing and every step fails with SQLITE_MISUSE.
class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql);
  explicit SqlStatement(sqlite3_stmt* kept) : stmt_(kept), owned_(false) {}
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }

  // Bytes kept exactly as they are (a BLOB).
  SqlStatement& Bind(int index, const std::string& bytes);
  // A text (TEXT): a name such as a state, or a text column.
  SqlStatement& Bind(int index, const char* text);
  SqlStatement& BindText(int index, const std::string& text);
  SqlStatement& Bind(int index, std::int64_t n);
  // SQLITE_DONE or SQLITE_ROW for success.
  int Step();
  // A column's bytes (a text's or a blob's); empty for NULL.
  std::string Blob(int column) const;
  std::int64_t Int(int column) const;
  // For the next row of values.
  void Reset();

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = true;
};

// One of the program folder's SQLite files. Not thread-safe: its owner holds
// its own lock around every call but StopTimer (the timer's `due` takes that
// lock and calls Commit).
class DatabaseFile {
 public:
  explicit DatabaseFile(std::function<void()> due) : timer_(std::move(due)) {}
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  // Opens (creating when missing) the database at `path` and runs `setup`
  // (the schema, its settings); what is open is closed first. Its side files
  // ("-wal", "-shm", "-journal") are held to the same rules as the file
  // itself. Each statement of `upgrades` runs first, its failure ignored (a
  // column an older file lacks: it fails where the column or the table is
  // there already or not yet). Texts of `gbkColumns` written while the
  // program held GBK become UTF-8, once. A write waits up to `busyWait` while
  // another running copy of the program holds the file's write lock.
  // False when it cannot be opened: Problem() says why (with what to do when
  // the file is not the person's own), Damaged() whether the file itself is
  // damaged, Refused() whether it is not the person's own.
  bool Open(const std::string& path, const char* setup, std::chrono::milliseconds busyWait,
            const std::vector<const char*>& upgrades = {}, const std::vector<GbkColumn>* gbkColumns = nullptr);
  // Commits what is open and closes the file (Problem and the failure to
  // report stay until the next Open).
  void Close();
  // Before the owner goes, without the owner's lock held.
  void StopTimer() { timer_.Stop(); }

  // Null while the file is not open.
  sqlite3* Db() const { return db_; }
  // The file given to the last Open.
  const std::string& Path() const { return path_; }
  // The last failure in SQLite's words ("database is locked", "database disk
  // image is malformed"), or why the file was refused.
  const std::string& Problem() const { return problem_; }
  bool Damaged() const { return damaged_; }
  bool Refused() const { return refused_; }

  // Keeps SQLite's account of a failed call (`code` when the file is not
  // open); damage is remembered.
  void NoteFailure(int code);
  // A write or a look-up could not be done (the file is not open).
  void MarkFailed() { failed_ = true; }
  // True the first time a failure was noted since Open (say it once, go on).
  bool TakeFailureToReport();
  // Runs `sql`; a failure is noted.
  bool Exec(const char* sql);
  // PRAGMA quick_check over the whole file: false when it cannot run (noted)
  // or finds anything (the file is then damaged).
  bool Check();

  // The statement of `sql` (a literal: it is known by its address), prepared
  // once while the file is open; null when it cannot be prepared.
  sqlite3_stmt* Kept(const char* sql);

  // Begins a write transaction unless one is open: it takes the write lock at
  // once (a deferred transaction could meet another copy's commit between its
  // read and its write, and fail without waiting), and the timer commits it
  // within kDatabaseBatchTime even when nothing more is written meanwhile.
  bool Begin();
  bool InTransaction() const { return inTransaction_; }
  // Commits the transaction once it is kDatabaseBatchTime old; false when
  // that commit failed.
  bool CommitIfDue();
  // Commits what is open (true when nothing is).
  bool Commit();

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  std::string problem_;
  bool damaged_ = false;
  bool refused_ = false;
  bool failed_ = false;
  bool reported_ = false;
  bool inTransaction_ = false;
  std::chrono::steady_clock::time_point batchStarted_;
  std::map<const char*, sqlite3_stmt*> kept_;
  // Last: it goes first, while the rest is still there for `due`.
  BatchTimer timer_;
};

}  // namespace rivadov
