// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli: the headless front end.
#include <clocale>
#include <cstdlib>
#include <iostream>

#include "cli/cli_app.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "engine/engine.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/web_client.h"

int main(int argc, char** argv) {
  // Takes the locale from the environment, so the C library's character handling follows the
  // user's settings.
  std::setlocale(LC_ALL, "");
  rivadov::IgnoreBrokenPipe();
  rivadov::cli::InstallInterruptHandler();
  // std::_Exit ends the process without flushing C streams or running destructors, so std::endl
  // flushes the message first.
  rivadov::cli::SetHardStop([](rivadov::Engine& engine) {
    engine.LogText("log_stopped_at_once", "stopped at once: the job had not ended after the second Ctrl-C");
    std::cerr << "rivadov-cli: stopped at once" << std::endl;
    std::_Exit(rivadov::cli::kExitInterrupted);
  });
  std::vector<std::string> args(argv + 1, argv + argc);
  rivadov::cli::CliContext ctx{std::cin, std::cout, std::cerr, rivadov::IsInteractiveTerminal()};
  int status = rivadov::cli::RunCli(args, ctx);
  // Runs after every command has returned, including on an error status.
  rivadov::web::ShutdownWebClient();  // a cookie change that waits is written now
  return status;
}
