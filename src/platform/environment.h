// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The process's surroundings: who runs it and its environment variables.
#pragma once

#include <string>

namespace rivadov {

// Whether the process runs with the rights of the system's administrator (root).
bool RunningAsAdministrator();

// The value of an environment variable; empty when it is not set.
std::string EnvironmentText(const char* name);

// Sets an environment variable for this process and what it starts later.
void SetEnvironmentVariable(const std::string& name, const std::string& value);

// The short name the program was started under ("rivadov-cli"), for messages on
// standard error.
const char* ProgramShortName();

}  // namespace rivadov
