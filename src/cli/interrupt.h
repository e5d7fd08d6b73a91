// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C during a job: the first stops the listing (its page requests and
// sleeps at once), the list file's loop and the download after its current
// picture; the second also abandons the transfers and page requests that run
// (they leave no file) and interrupts any script. A command that was
// interrupted ends with exit status 130.
#pragma once

namespace rivadov {
class Engine;
}

namespace rivadov::cli {

// Installs the SIGINT handler (the program's main does this once).
void InstallInterruptHandler();
// How many times Ctrl-C was pressed since the handler was installed.
int InterruptCount();
// What a Ctrl-C does, also for tests.
void SimulateInterrupt();

// What ends the process when a job of `engine` still runs a second after the
// second Ctrl-C (a script stuck in a host function that cannot be abandoned);
// main sets it, tests leave none, so an in-process run only waits.
void SetHardStop(void (*stop)(Engine& engine));
void HardStop(Engine& engine);

}  // namespace rivadov::cli
