// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cli_fixture.h"

#include <stdlib.h>

#include <sstream>

#include "cli/cli_app.h"
#include "engine/engine_state.h"
#include "support/engine_fixture.h"

namespace rivadov::test {

CliOutcome RunCliInProcess(const std::vector<std::string>& args, const std::string& input, bool interactive) {
  std::istringstream in(input);
  std::ostringstream out, err;
  cli::CliContext ctx{in, out, err, interactive};
  const int status = cli::RunCli(args, ctx);
  return {status, out.str(), err.str()};
}

CliOutcome CliTest::Run(const std::vector<std::string>& args, const std::string& input, bool interactive) {
  std::vector<std::string> all = leadingArgs_;
  all.insert(all.end(), args.begin(), args.end());
  CliOutcome outcome = RunCliInProcess(all, input, interactive);
  if (resetEngineAfterRun_) ResetEngineState();
  return outcome;
}

void CliTest::KeepSettingsInHome() { ::setenv("XDG_CONFIG_HOME", (Home() + "cfg").c_str(), 1); }

}  // namespace rivadov::test
