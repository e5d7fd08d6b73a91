// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's running log: one UTF-16LE file in the program folder, written
// line by line by every thread ("time|text\r\n"). Each engine keeps its own.
//
// One lock serialises every operation, open and close included, so a write
// racing with a close and reopen either lands in a complete line of an open
// file or returns false; it never touches a closed file.
#pragma once

#include <mutex>
#include <string>

#include "platform/log_file.h"

namespace rivadov {

// Program folder + "zizezidaz.txt".
std::string DefaultLogPath(const std::string& programFolder);

class ProgramLog {
 public:
  ProgramLog() = default;
  // Closes the file (its "exit" line) when still open.
  ~ProgramLog();
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // Creates or opens the file (emptied first when larger than 1 MiB), writes the
  // byte order mark when the file is new or emptied, then the first line. Returns
  // whether the first line was written. An already open log is closed first.
  // Only a regular file of the user with one link, that others cannot change, is
  // opened: at a symbolic link, a hard link, a FIFO or anything else the
  // log stays closed, and one line on standard error says so.
  bool Open(const std::string& path);
  // Appends one line; false while the log is closed or when the write fails. A
  // text longer than 4096 characters is cut there and the cut is marked. A file
  // grown past 1 MiB is emptied first (byte order mark again), as at opening.
  bool Write(const std::string& text);
  // Writes the "exit" line and closes the file; nothing when already closed.
  void Close();
  // The path given to the last Open.
  std::string Path() const;
  bool IsOpen() const;

 private:
  bool WriteLineLocked(const std::string& text);
  void CloseLocked();
  void KeepBelowMaxSizeLocked();

  mutable std::mutex mutex_;  // guards everything below
  LogFile file_;
  std::u16string path_;
};

}  // namespace rivadov
