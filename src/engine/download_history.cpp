// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_history.h"

#include <sqlite3.h>

#include <ctime>

#include "engine/gbk_texts.h"
#include "platform/files.h"

namespace rivadov {
namespace {

// The records of one transaction at the most.
constexpr int kBatchRecords = 64;

// The history lists every address the user downloaded: the owner's only,
// and only a file of the owner's own.
const char kSchema[] =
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

}  // namespace

DownloadHistory::~DownloadHistory() {
  file_.StopTimer();
  Close();
}

bool DownloadHistory::Open(const std::string& path, std::chrono::milliseconds busyWait) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  busyWait_ = busyWait;
  return OpenLocked(path);
}

bool DownloadHistory::OpenLocked(const std::string& path) {
  // A file that cannot be opened is said where it matters: by the job that
  // cannot record, by the history command.
  return file_.Open(path, kSchema, busyWait_, {}, &HistoryGbkColumns());
}

void DownloadHistory::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void DownloadHistory::CloseLocked() {
  CommitLocked();
  file_.Close();
  pending_ = 0;
}

bool DownloadHistory::CommitLocked() {
  pending_ = 0;
  return file_.Commit();
}

bool DownloadHistory::Flush() {
  std::lock_guard lock(mutex_);
  return CommitLocked();
}

bool DownloadHistory::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.Db() != nullptr;
}

std::string DownloadHistory::Path() const {
  std::lock_guard lock(mutex_);
  return file_.Path();
}

bool DownloadHistory::IsDamaged() const {
  std::lock_guard lock(mutex_);
  return file_.Damaged();
}

std::string DownloadHistory::Problem() const {
  std::lock_guard lock(mutex_);
  return file_.Problem();
}

bool DownloadHistory::TakeFailureToReport() {
  std::lock_guard lock(mutex_);
  return file_.TakeFailureToReport();
}

bool DownloadHistory::Record(const std::string& url, const std::string& filePath, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) {
    file_.MarkFailed();
    return false;
  }
  if (!file_.Begin()) return false;
  ++pending_;
  bool ok = false;
  {
    SqlStatement insert(
        file_.Kept("INSERT OR REPLACE INTO pictures (url, path, size, stored) VALUES (?1, ?2, ?3, ?4)"));
    if (insert) {
      insert.BindText(1, url)
          .BindText(2, filePath)
          .Bind(3, static_cast<std::int64_t>(size))
          .Bind(4, static_cast<std::int64_t>(std::time(nullptr)));
      ok = insert.Step() == SQLITE_DONE;
    }
    if (!ok) file_.NoteFailure(sqlite3_errcode(file_.Db()));
  }
  if (pending_ >= kBatchRecords) return CommitLocked() && ok;
  return file_.CommitIfDue() && ok;
}

std::optional<std::string> DownloadHistory::FileFor(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) {
    file_.MarkFailed();
    return std::nullopt;
  }
  SqlStatement query(file_.Kept("SELECT path FROM pictures WHERE url = ?1"));
  if (!query) {
    file_.NoteFailure(sqlite3_errcode(file_.Db()));
    return std::nullopt;
  }
  const int code = query.BindText(1, url).Step();
  if (code == SQLITE_ROW) return query.Blob(0);
  if (code != SQLITE_DONE) file_.NoteFailure(code);
  return std::nullopt;
}

bool DownloadHistory::Clear(bool* replaced) {
  std::lock_guard lock(mutex_);
  if (replaced) *replaced = false;
  if (file_.Db() && !file_.Damaged() && file_.Check()) {
    CommitLocked();
    if (file_.Exec("DELETE FROM pictures")) return true;
  }
  if (!file_.Damaged()) return false;
  // Nothing in a damaged file can be trusted: it goes, with its journal, and
  // an empty history takes its place.
  const std::string path = file_.Path();
  CloseLocked();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
  if (replaced) *replaced = true;
  return OpenLocked(path);
}

std::optional<DownloadHistory::Summary> DownloadHistory::GetSummary() {
  std::lock_guard lock(mutex_);
  if (!file_.Db() || !CommitLocked() || !file_.Check()) return std::nullopt;
  SqlStatement query(file_.Db(), "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM pictures");
  const int code = query.Step();
  if (!query || code != SQLITE_ROW) {
    file_.NoteFailure(query ? code : sqlite3_errcode(file_.Db()));
    return std::nullopt;
  }
  return Summary{query.Int(0), query.Int(1)};
}

std::optional<std::string> DownloadHistory::AddressOf(const std::string& filePath) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) {
    file_.MarkFailed();
    return std::nullopt;
  }
  SqlStatement query(file_.Db(), "SELECT url FROM pictures WHERE path = ?1 ORDER BY stored DESC LIMIT 1");
  const int code = query.BindText(1, filePath).Step();
  if (code == SQLITE_ROW) return query.Blob(0);
  if (code != SQLITE_DONE) file_.NoteFailure(code);
  return std::nullopt;
}

}  // namespace rivadov
