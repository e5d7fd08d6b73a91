// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of rivadov-cli.
#pragma once

#include <memory>
#include <vector>

#include "cli/command.h"

namespace rivadov::cli {

std::unique_ptr<Command> MakeRunScriptCommand();
std::unique_ptr<Command> MakeSettingsCommand();
std::unique_ptr<Command> MakeScriptsCommand();
std::unique_ptr<Command> MakeScriptCommand();
std::unique_ptr<Command> MakeListCommand();
std::unique_ptr<Command> MakeDownloadCommand();
std::unique_ptr<Command> MakeHistoryCommand();
std::unique_ptr<Command> MakeRunsCommand();
std::unique_ptr<Command> MakeUpdateCommand();
std::unique_ptr<Command> MakeWatchCommand();

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> AllCommands();

}  // namespace rivadov::cli
