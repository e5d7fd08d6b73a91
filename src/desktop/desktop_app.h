// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's start-up and shut-down, in their fixed order:
// crash handlers, the program folder, settings, language packs, the log with its
// first line, the main window centred and its loop; then the window closed, the
// log's "exit" line, and the end of the process without saving settings (every
// change was saved when it was made).
//
// Command line: rivadov [--home DIR] [delete PATH]. "delete" (case ignored)
// followed by a path starts a worker that deletes that file, trying again every
// second while it still exists; the program otherwise starts normally. Other
// arguments are ignored.
//
// Switches only tests and the benchmark use: test_hooks.h.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rivadov {

class Engine;
class ManualResetEvent;

struct DesktopArguments {
  std::optional<std::string> home;        // --home DIR
  std::optional<std::string> deletePath;  // delete PATH
};

// Reads the arguments after the program name (Qt's own options already removed).
DesktopArguments ParseDesktopArguments(const std::vector<std::string>& args);

// Deletes a file once it can: while it exists, tries to remove it, pausing
// `interval` after each failed try. Returns when the file is gone (or never
// existed), or once `stop` is set (the program ends). `remove` and `exists`
// default to the file system's.
void DeleteWhenPossible(const std::string& path, std::chrono::milliseconds interval,
                        const std::function<bool(const std::string&)>& remove = {},
                        const std::function<bool(const std::string&)>& exists = {}, ManualResetEvent* stop = nullptr);
// The same as a job of `engine`, with the pause of 1000 ms, until the engine ends.
void StartDeleteWorker(Engine& engine, const std::string& path);

// The whole program; returns the exit code (0).
int RunDesktop(int& argc, char** argv);

}  // namespace rivadov
