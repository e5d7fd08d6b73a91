// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file under a log: a regular file opened for appending whole lines, which
// several processes may share. The log's rules (lines, size bound, text) are
// the caller's; this holds the operating system's side of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rivadov {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens the file at `path` for appending, creating it (readable and
  // writable by its owner only) when missing; an existing file readable by
  // others is made private. Only a regular file is used: a symbolic link is not
  // followed, and a FIFO or a folder is refused without waiting for a reader;
  // so is a file with more than one link (emptying it would empty the other
  // name's file), one of another user and one others may change.
  // False when it cannot be used; `refusal` then says why when the path holds
  // something other than such a file ("is a symbolic link", "is not a
  // regular file", "has more than one link ..."), and stays empty for other failures. `created`: the file did
  // not exist before. An open file is closed first.
  bool Open(const std::string& path, bool* created, std::string* refusal);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The file's size now (another process may have grown it); 0 when unknown.
  std::uint64_t Size() const;
  // Empties the file; false when it could not.
  bool Truncate();
  // Appends all bytes (retrying after interruptions); false when a write failed.
  bool Append(const char* data, std::size_t size);

 private:
  int fd_ = -1;
};

}  // namespace rivadov
