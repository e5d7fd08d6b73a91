// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state both front ends build at start, in the fixed order:
// bundled files, product record, settings, language, log.
#pragma once

#include <string>

namespace rivadov {

// With the program folder already chosen: installs the bundled packs and scripts
// when missing, fills AppInfo, builds and loads the settings (migrating a legacy
// settings file), scans the language packs and selects the chosen language, and
// opens the log, with a line for each pack the scan skipped.
void StartProgramState();

// Closes the log (its "exit" line). Settings are not saved: every change already was.
void StopProgramState();

}  // namespace rivadov
