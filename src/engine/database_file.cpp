// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/database_file.h"

#include <sqlite3.h>

#include "platform/files.h"

namespace rivadov {

DatabaseOpening OpenOwnDatabase(const std::string& path, const char* setup, std::chrono::milliseconds busyWait,
                                const std::vector<const char*>& upgrades) {
  DatabaseOpening opening;
  // SQLite would follow a link (making its target), wait on a FIFO and write
  // through a second name: the file and its side files are checked first.
  for (const char* side : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + side;
    if (std::string why = OwnFileRefusal(file); !why.empty()) {
      opening.problem = *side ? file + ": " + why : why;
      opening.refused = true;
      return opening;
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
  if (code != SQLITE_OK) {
    opening.problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int primary = (db ? sqlite3_extended_errcode(db) : code) & 0xFF;
    opening.damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    sqlite3_close_v2(db);
    return opening;
  }
  opening.db = db;
  return opening;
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
