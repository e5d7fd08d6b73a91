// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for rivadov-cli tests: runs the program in-process on a sandboxed
// program folder, with its standard input given and its output captured.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace rivadov {
class Engine;
}

namespace rivadov::test {

// What one run of rivadov-cli gave: its exit status and both output streams.
struct CliOutcome {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs rivadov-cli with `args` (without the program name). `input` is standard
// input; `interactive` says whether it is a terminal (boxes become prompts).
CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& input = "",
                           bool interactive = false, std::function<void(Engine*)> engineChanged = {});

class CliTest : public SandboxTest {
 protected:
  using Outcome = CliOutcome;

  // Runs rivadov-cli with leadingArgs_ and then `args` (each run its own engine,
  // as each start of the program).
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "", bool interactive = false);

  // Whether the engine of the run under way (another thread's Run) exists and
  // `holds` is true of it; the engine stays while `holds` runs.
  bool RunningEngineHolds(const std::function<bool(Engine&)>& holds);
  // The log file of the program folder as UTF-8.
  std::string LogText() const;

  // The settings store of the runs: the program folder is named (RIVADOV_HOME,
  // or --home among leadingArgs_), so it keeps its own.
  std::string SettingsFile() const;

  // Global options put before every run's own arguments (--set, --home, ...).
  std::vector<std::string> leadingArgs_;

 private:
  std::mutex runningMutex_;
  Engine* running_ = nullptr;
};

}  // namespace rivadov::test
