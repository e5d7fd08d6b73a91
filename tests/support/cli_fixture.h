// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for rivadov-cli tests: runs the program in-process on a sandboxed
// program folder, with its standard input given and its output captured.
#pragma once

#include <string>
#include <vector>

#include "support/sandbox.h"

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
                           bool interactive = false);

class CliTest : public SandboxTest {
 protected:
  using Outcome = CliOutcome;

  // Runs rivadov-cli with leadingArgs_ and then `args`; afterwards puts the
  // engine state back when resetEngineAfterRun_ is set.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "", bool interactive = false);

  // Keeps the settings store under Home() + "cfg/", where a test can read it.
  void KeepSettingsInHome();

  // Global options put before every run's own arguments (--set, --home, ...).
  std::vector<std::string> leadingArgs_;
  // Commands that run jobs leave the engine's state behind; set this to reset it
  // after each run, as a program start would find it.
  bool resetEngineAfterRun_ = false;
};

}  // namespace rivadov::test
