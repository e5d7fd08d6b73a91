// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Crash dumps: fatal signals (SEGV, BUS, FPE, ILL, ABRT) and std::terminate write
// a text dump into the dump folder (the program folder) under the local time,
// "%Y-%m-%d_%H-%M-%S.dmp": the signal or reason, the fault address, a backtrace
// and the process's memory map (to resolve the backtrace's addresses). Then the
// process ends as the signal would (the default action runs).
//
// The signal path uses only async-signal-safe calls (open, write, close,
// backtrace_symbols_fd on a primed backtrace). Two crashes in the same second
// write the same file; when the file cannot be created no dump is written.
#pragma once

#include <ctime>
#include <string>

namespace rivadov {

// Installs the handlers (on an alternate signal stack, so a stack overflow is
// caught too). Call once, as early as possible.
void InstallCrashHandlers();

// The folder dumps go to (native path; a missing trailing "/" is added). No
// dump is written until one is set.
void SetCrashDumpFolder(const std::string& nativeFolder);

// The dump's file name for a moment: "%Y-%m-%d_%H-%M-%S.dmp" in local time,
// computed without locks (the UTC offset is the one in force at the last
// SetCrashDumpFolder or InstallCrashHandlers).
std::string CrashDumpFileName(std::time_t when);

// Writes a dump for a reason text now (what std::terminate does); returns the
// path written, or an empty text when no dump could be written.
std::string WriteCrashDump(const char* reason);

}  // namespace rivadov
