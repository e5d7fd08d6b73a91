// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/environment.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

namespace rivadov {

// Checks the effective user ID, so a set-user-ID root program counts too.
bool RunningAsAdministrator() { return ::geteuid() == 0; }

std::string EnvironmentText(const char* name) {
  // The value is copied at once, before later setenv calls can change it.
  const char* value = ::getenv(name);
  return value ? value : "";
}

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

// A GNU C library variable, set at start-up.
const char* ProgramShortName() { return program_invocation_short_name; }

}  // namespace rivadov
