// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_history.h"

#include <sqlite3.h>

#include <ctime>

#include "engine/gbk_texts.h"
#include "platform/files.h"

namespace rivadov {
namespace {

// Runs a statement with its parameters bound as texts or numbers.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return stmt_ != nullptr; }
  void Bind(int i, const std::string& text) { sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
  void Bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::string Text(int column) {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

DownloadHistory::~DownloadHistory() {
  timer_.Stop();
  Close();
}

bool DownloadHistory::Open(const std::string& path, std::chrono::milliseconds busyWait) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  busyWait_ = busyWait;
  return OpenLocked(path);
}

bool DownloadHistory::OpenLocked(const std::string& path) {
  path_ = path;
  problem_.clear();
  damaged_ = failed_ = reported_ = false;
  // The history lists every address the user downloaded: the owner's only,
  // and only a file of the owner's own.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS pictures ("
      "  url TEXT PRIMARY KEY,"
      "  path TEXT NOT NULL,"
      "  size INTEGER NOT NULL,"
      "  stored INTEGER NOT NULL);"
      // Which address a file came from is asked when a download meets a
      // folder that is there already.
      "CREATE INDEX IF NOT EXISTS pictures_path ON pictures (path);";
  DatabaseOpening opening = OpenOwnDatabase(path, setup, busyWait_);
  if (!opening.db) {
    // Said where it matters: by the job that cannot record, by the history command.
    problem_ = opening.problem;
    damaged_ = opening.damaged;
    return false;
  }
  db_ = opening.db;
  // Texts written while the program held GBK become UTF-8, once.
  if (!ConvertGbkTextsOnce(db_, HistoryGbkColumns())) {
    problem_ = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

void DownloadHistory::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void DownloadHistory::CloseLocked() {
  CommitLocked();
  sqlite3_finalize(insert_);
  sqlite3_finalize(lookup_);
  insert_ = lookup_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  pending_ = 0;
}

void DownloadHistory::NoteFailureLocked(int code) {
  failed_ = true;
  if (db_) {
    problem_ = sqlite3_errmsg(db_);
    code = sqlite3_extended_errcode(db_);
  } else if (problem_.empty()) {
    problem_ = sqlite3_errstr(code);
  }
  if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB) damaged_ = true;
}

bool DownloadHistory::CommitLocked() {
  if (!db_ || pending_ == 0) return true;
  pending_ = 0;
  const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return true;
  NoteFailureLocked(code);
  return false;
}

bool DownloadHistory::CheckLocked() {
  Statement check(db_, "PRAGMA quick_check");
  const int code = check.Step();
  if (!check.Ok() || code != SQLITE_ROW) {
    NoteFailureLocked(check.Ok() ? code : sqlite3_errcode(db_));
    return false;
  }
  if (check.Text(0) == "ok") return true;
  damaged_ = true;
  problem_ = sqlite3_errstr(SQLITE_CORRUPT);  // the rows name pages; this says what it means
  return false;
}

sqlite3_stmt* DownloadHistory::CachedLocked(sqlite3_stmt*& slot, const char* sql) {
  if (slot) {
    sqlite3_reset(slot);
    sqlite3_clear_bindings(slot);
    return slot;
  }
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) slot = nullptr;
  return slot;
}

bool DownloadHistory::Flush() {
  std::lock_guard lock(mutex_);
  return CommitLocked();
}

bool DownloadHistory::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

std::string DownloadHistory::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool DownloadHistory::IsDamaged() const {
  std::lock_guard lock(mutex_);
  return damaged_;
}

std::string DownloadHistory::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

bool DownloadHistory::TakeFailureToReport() {
  std::lock_guard lock(mutex_);
  if (!failed_ || reported_) return false;
  reported_ = true;
  return true;
}

bool DownloadHistory::Record(const std::string& url, const std::string& filePath, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  if (!db_) {
    failed_ = true;
    return false;
  }
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  if (pending_ == 0) {
    // The write lock at once (a deferred transaction could meet another
    // copy's commit between its read and its write, and fail without waiting).
    if (const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); code != SQLITE_OK) {
      NoteFailureLocked(code);
      return false;
    }
    batchStarted_ = now;
    // Committed within the second even when the next picture is slow to come:
    // another copy of the program may be waiting to write.
    timer_.Started();
  }
  ++pending_;
  sqlite3_stmt* insert =
      CachedLocked(insert_, "INSERT OR REPLACE INTO pictures (url, path, size, stored) VALUES (?1, ?2, ?3, ?4)");
  bool ok = insert != nullptr;
  if (ok) {
    sqlite3_bind_text(insert, 1, url.data(), static_cast<int>(url.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, filePath.data(), static_cast<int>(filePath.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, static_cast<std::int64_t>(size));
    sqlite3_bind_int64(insert, 4, now);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    if (!ok) NoteFailureLocked(sqlite3_errcode(db_));
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);  // the texts are the caller's
  } else {
    NoteFailureLocked(sqlite3_errcode(db_));
  }
  if (pending_ >= 64 || now - batchStarted_ >= 1) ok = CommitLocked() && ok;
  return ok;
}

std::optional<std::string> DownloadHistory::FileFor(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!db_) {
    failed_ = true;
    return std::nullopt;
  }
  sqlite3_stmt* query = CachedLocked(lookup_, "SELECT path FROM pictures WHERE url = ?1");
  if (!query) {
    NoteFailureLocked(sqlite3_errcode(db_));
    return std::nullopt;
  }
  sqlite3_bind_text(query, 1, url.data(), static_cast<int>(url.size()), SQLITE_STATIC);
  const int code = sqlite3_step(query);
  std::optional<std::string> file;
  if (code == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(query, 0);
    file = t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(query, 0)))
             : std::string();
  } else if (code != SQLITE_DONE) {
    NoteFailureLocked(code);
  }
  // A statement left open would hold the file's read lock.
  sqlite3_reset(query);
  sqlite3_clear_bindings(query);
  return file;
}

bool DownloadHistory::Clear(bool* replaced) {
  std::lock_guard lock(mutex_);
  if (replaced) *replaced = false;
  if (db_ && !damaged_ && CheckLocked()) {
    CommitLocked();
    Statement remove(db_, "DELETE FROM pictures");
    const int code = remove.Ok() ? remove.Step() : sqlite3_errcode(db_);
    if (code == SQLITE_DONE) return true;
    NoteFailureLocked(code);
  }
  if (!damaged_) return false;
  // Nothing in a damaged file can be trusted: it goes, with its journal, and
  // an empty history takes its place.
  const std::string path = path_;
  CloseLocked();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
  if (replaced) *replaced = true;
  return OpenLocked(path);
}

std::optional<DownloadHistory::Summary> DownloadHistory::GetSummary() {
  std::lock_guard lock(mutex_);
  if (!db_ || !CommitLocked() || !CheckLocked()) return std::nullopt;
  Statement query(db_, "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM pictures");
  const int code = query.Step();
  if (!query.Ok() || code != SQLITE_ROW) {
    NoteFailureLocked(query.Ok() ? code : sqlite3_errcode(db_));
    return std::nullopt;
  }
  return Summary{query.Int(0), query.Int(1)};
}

std::optional<std::string> DownloadHistory::AddressOf(const std::string& filePath) {
  std::lock_guard lock(mutex_);
  if (!db_) {
    failed_ = true;
    return std::nullopt;
  }
  Statement query(db_, "SELECT url FROM pictures WHERE path = ?1 ORDER BY stored DESC LIMIT 1");
  query.Bind(1, filePath);
  const int code = query.Step();
  if (code == SQLITE_ROW) return query.Text(0);
  if (code != SQLITE_DONE) NoteFailureLocked(code);
  return std::nullopt;
}

}  // namespace rivadov
