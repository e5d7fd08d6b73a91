// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli: global options, set-up and shut-down around one command.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace rivadov::cli {

// Runs the program with `args` (without the program name, terminal encoding).
// Returns the exit status.
int RunCli(const std::vector<std::string>& args, CliContext& ctx);

}  // namespace rivadov::cli
