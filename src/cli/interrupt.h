// Ctrl-C during a download: the first stops the job after the current picture,
// the second also abandons the transfers that run (they leave no file).
#pragma once

namespace rivadov::cli {

// Installs the SIGINT handler (the program's main does this once).
void InstallInterruptHandler();
// How many times Ctrl-C was pressed since the handler was installed.
int InterruptCount();
// What a Ctrl-C does, also for tests.
void SimulateInterrupt();

}  // namespace rivadov::cli
