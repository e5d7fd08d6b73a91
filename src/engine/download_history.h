// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The download history: every picture the download job stored, by address, in
// "history.db" (SQLite) in the program folder. With the setting dupfilter on, a
// picture whose address is in the history and whose file still exists is not
// downloaded again. Records are written in transactions, so a crash never
// leaves a half-written history (it loses at most the last uncommitted records).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/database_file.h"

namespace rivadov {

class DownloadHistory {
 public:
  DownloadHistory() = default;
  ~DownloadHistory();
  DownloadHistory(const DownloadHistory&) = delete;
  DownloadHistory& operator=(const DownloadHistory&) = delete;

  // Opens (creating when missing) the history file at `path`. False when it
  // cannot be opened; the history then records and finds nothing, Problem() says
  // why (and what to do when the file is not the person's own: see
  // DatabaseFile::Open) and IsDamaged() whether the file itself is damaged. A
  // record waits up to `busyWait` while another running copy of the program
  // writes.
  bool Open(const std::string& path, std::chrono::milliseconds busyWait = kDatabaseBusyWait);
  void Close();
  bool IsOpen() const;
  // The file given to the last Open.
  std::string Path() const;
  // True once SQLite found the file damaged (damaged pages, not a database).
  bool IsDamaged() const;
  // The last failure in SQLite's words ("database disk image is malformed").
  std::string Problem() const;

  // Records a stored picture: its address, file, size and the time.
  // Records are gathered in one transaction that is committed every 64 records,
  // a second after it began (by a timer, so that another running copy of the
  // program never waits longer to write) and by Flush, so a long job does not
  // pay a commit per picture.
  // False when the record could not be written.
  bool Record(const std::string& url, const std::string& filePath, std::uint64_t size);
  // Commits what was recorded (the end of every album and of the job).
  bool Flush();
  // The file last stored for this address, when there is one.
  std::optional<std::string> FileFor(const std::string& url);
  // The address the file at `filePath` was last stored from, when the
  // history knows it.
  std::optional<std::string> AddressOf(const std::string& filePath);
  // True the first time a record or a look-up has failed since the last Open,
  // so that a job warns once and goes on without the history.
  bool TakeFailureToReport();
  // Empties the history. A damaged file is removed (with its journal) and a
  // fresh one is made in its place (`replaced` says so); any other file that
  // cannot be opened is left alone (false).
  bool Clear(bool* replaced = nullptr);

  struct Summary {
    std::int64_t pictures = 0;
    std::int64_t bytes = 0;
  };
  // What the history holds, after a check of the whole file; nothing when the
  // file cannot be opened or read or is damaged (Problem(), IsDamaged()).
  std::optional<Summary> GetSummary();

 private:
  bool OpenLocked(const std::string& path);
  void CloseLocked();
  bool CommitLocked();

  mutable std::mutex mutex_;
  int pending_ = 0;  // records in the open transaction
  std::chrono::milliseconds busyWait_ = kDatabaseBusyWait;
  // The file; its timer commits a transaction a second after its start.
  DatabaseFile file_{[this] { Flush(); }};
};

// The history's file in a program folder.
inline constexpr char kDownloadHistoryFileName[] = "history.db";

}  // namespace rivadov
