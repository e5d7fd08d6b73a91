// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C during a job: the first stops the listing, the list file's loop and
// the download after its current picture; the second also abandons the
// transfers and page requests that run (they leave no file).
#pragma once

namespace rivadov::cli {

// Installs the SIGINT handler (the program's main does this once).
void InstallInterruptHandler();
// How many times Ctrl-C was pressed since the handler was installed.
int InterruptCount();
// What a Ctrl-C does, also for tests.
void SimulateInterrupt();

}  // namespace rivadov::cli
