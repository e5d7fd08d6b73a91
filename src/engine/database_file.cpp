// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/database_file.h"

#include <sqlite3.h>

#include "platform/files.h"

namespace rivadov {
namespace {

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

SqlStatement::SqlStatement(sqlite3* db, const char* sql) {
  if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqlStatement::~SqlStatement() {
  if (owned_) sqlite3_finalize(stmt_);
  else if (stmt_) Reset();
}

SqlStatement& SqlStatement::Bind(int index, const std::string& bytes) {
  sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, const char* text) {
  sqlite3_bind_text(stmt_, index, text, -1, SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqlStatement::BindText(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t n) {
  sqlite3_bind_int64(stmt_, index, n);
  return *this;
}

int SqlStatement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

std::string SqlStatement::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

std::int64_t SqlStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

void SqlStatement::Reset() {
  // A statement left stepping would hold the file's read lock.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

DatabaseFile::~DatabaseFile() {
  timer_.Stop();
  Close();
}

bool DatabaseFile::Open(const std::string& path, const char* setup, std::chrono::milliseconds busyWait,
                        const std::vector<const char*>& upgrades, const std::vector<GbkColumn>* gbkColumns) {
  Close();
  path_ = path;
  problem_.clear();
  damaged_ = refused_ = failed_ = reported_ = false;
  // SQLite would follow a link (making its target), wait on a FIFO and write
  // through a second name: the file and its side files are checked first.
  for (const char* side : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + side;
    if (std::string why = OwnFileRefusal(file); !why.empty()) {
      problem_ = *side ? file + ": " + why : why;
      refused_ = true;
      return false;
    }
  }
  // Private from the start: the side files SQLite makes take the file's mode.
  EnsurePrivateFile(path);
  for (const char* side : {"-wal", "-shm"})
    if (PathExists(path + side)) MakeFilePrivate(path + side);
  sqlite3* db = nullptr;
  // (Not SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path, such
  // as a home folder reached through one.)
  int code = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code == SQLITE_OK) {
    // Another running copy of the program may be writing: its transactions
    // last a second at most, so a write waits for it rather than failing.
    sqlite3_busy_timeout(db, static_cast<int>(busyWait.count()));
    for (const char* upgrade : upgrades) sqlite3_exec(db, upgrade, nullptr, nullptr, nullptr);
    code = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
  }
  if (code == SQLITE_OK && gbkColumns && !ConvertGbkTextsOnce(db, *gbkColumns))
    code = sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
  if (code != SQLITE_OK) {
    problem_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    damaged_ = IsDamage(db ? sqlite3_extended_errcode(db) : code);
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  return true;
}

void DatabaseFile::Close() {
  if (!db_) return;
  Commit();
  for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void DatabaseFile::NoteFailure(int code) {
  failed_ = true;
  if (db_) {
    problem_ = sqlite3_errmsg(db_);
    code = sqlite3_extended_errcode(db_);
  } else {
    problem_ = sqlite3_errstr(code);
  }
  if (IsDamage(code)) damaged_ = true;
}

bool DatabaseFile::TakeFailureToReport() {
  if (!failed_ || reported_) return false;
  reported_ = true;
  return true;
}

bool DatabaseFile::Exec(const char* sql) {
  if (!db_) return false;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) NoteFailure(code);
  return code == SQLITE_OK;
}

bool DatabaseFile::Check() {
  SqlStatement check(db_, "PRAGMA quick_check");
  const int code = check.Step();
  if (!check || code != SQLITE_ROW) {
    NoteFailure(check ? code : (db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE));
    return false;
  }
  if (check.Blob(0) == "ok") return true;
  damaged_ = true;
  problem_ = sqlite3_errstr(SQLITE_CORRUPT);  // the rows name pages; this says what it means
  return false;
}

sqlite3_stmt* DatabaseFile::Kept(const char* sql) {
  if (!db_) return nullptr;
  sqlite3_stmt*& kept = kept_[sql];
  if (!kept && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK) {
    sqlite3_finalize(kept);
    kept = nullptr;
  }
  return kept;
}

bool DatabaseFile::Begin() {
  if (!db_) return false;
  if (inTransaction_) return true;
  if (!Exec("BEGIN IMMEDIATE")) return false;
  inTransaction_ = true;
  batchStarted_ = std::chrono::steady_clock::now();
  // Committed within the second even when nothing more is written meanwhile
  // (a slow picture): another copy of the program may be waiting to write.
  timer_.Started();
  return true;
}

bool DatabaseFile::CommitIfDue() {
  if (!inTransaction_ || std::chrono::steady_clock::now() - batchStarted_ < kDatabaseBatchTime) return true;
  return Commit();
}

bool DatabaseFile::Commit() {
  if (!inTransaction_) return true;
  inTransaction_ = false;
  return Exec("COMMIT");
}

void BatchTimer::Started() {
  std::lock_guard lock(mutex_);
  if (stopping_ || deadline_) return;
  deadline_ = std::chrono::steady_clock::now() + kDatabaseBatchTime;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

void BatchTimer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BatchTimer::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!deadline_) {
      wake_.wait(lock);
      continue;
    }
    if (wake_.wait_until(lock, *deadline_) != std::cv_status::timeout) continue;
    deadline_.reset();
    lock.unlock();
    due_();
    lock.lock();
  }
}

}  // namespace rivadov
