// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's running log: one UTF-16LE file in the program folder, written
// line by line by every thread ("time|text\r\n").
//
// One lock serialises every operation, open and close included, and outlives the
// file, so a write racing with a close and reopen either lands in a complete line
// of an open file or returns false; it never touches a closed file.
#pragma once

#include <string>

namespace rivadov {

// Program folder + "zizezidaz.txt".
std::string DefaultLogPath();

// Creates or opens the file (emptied first when larger than 1 MiB), writes the
// byte order mark when the file is new or emptied, then the first line. Returns
// whether the first line was written. An already open log is closed first.
// Only a regular file is opened: at a symbolic link, a FIFO or anything else the
// log stays closed, and one line on standard error says so.
bool OpenLog(const std::string& ansiPath);
// Appends one line; false while the log is closed or when the write fails. A
// text longer than 4096 characters is cut there and the cut is marked. A file
// grown past 1 MiB is emptied first (byte order mark again), as at opening.
bool WriteLog(const std::string& ansiText);
// Writes the "exit" line and closes the file; nothing when already closed.
void CloseLog();
// The path given to the last OpenLog.
std::string GetLogPath();
bool IsLogOpen();

}  // namespace rivadov
