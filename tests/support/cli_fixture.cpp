// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cli_fixture.h"

#include <stdlib.h>

#include <sstream>

#include "cli/cli_app.h"
#include "core/log.h"
#include "core/settings_store.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace rivadov::test {

CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& input, bool interactive,
                           std::function<void(Engine*)> engineChanged) {
  // In-memory streams stand in for the terminal. Input comes from the given string, and both
  // outputs are returned with the status once RunCli returns.
  std::istringstream in(input);
  std::ostringstream out, err;
  cli::CliContext ctx{in, out, err, interactive};
  ctx.engineChanged = std::move(engineChanged);
  const int status = cli::RunCli(args, ctx);
  return {status, out.str(), err.str()};
}

// leadingArgs_ go first, so global options precede each run's own arguments. Every engine the run
// reports is stored under runningMutex_ for other threads to inspect.
CliOutcome CliTest::Run(const std::vector<std::string>& args, const std::string& input, bool interactive) {
  std::vector<std::string> all = leadingArgs_;
  all.insert(all.end(), args.begin(), args.end());
  return RunCliInProcess(all, input, interactive, [this](Engine* engine) {
    std::lock_guard<std::mutex> lock(runningMutex_);
    running_ = engine;
  });
}

// The lock is held while `holds` runs, and engineChanged needs the same lock. So the run cannot
// replace or clear running_ until the check is done.
bool CliTest::RunningEngineHolds(const std::function<bool(Engine&)>& holds) {
  std::lock_guard<std::mutex> lock(runningMutex_);
  return running_ != nullptr && holds(*running_);
}

std::string CliTest::LogText() const {
  return ReadLogFileText(DefaultLogPath(Home()));
}

std::string CliTest::SettingsFile() const { return Home() + kSettingsFileName; }

}  // namespace rivadov::test
