// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli: the headless front end.
#include <clocale>
#include <csignal>
#include <iostream>

#include "cli/cli_app.h"
#include "cli/interrupt.h"
#include "platform/terminal.h"
#include "platform/web_client.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::signal(SIGPIPE, SIG_IGN);
  rivadov::cli::InstallInterruptHandler();
  std::vector<std::string> args(argv + 1, argv + argc);
  rivadov::cli::CliContext ctx{std::cin, std::cout, std::cerr, rivadov::IsInteractiveTerminal()};
  int status = rivadov::cli::RunCli(args, ctx);
  rivadov::web::ShutdownWebClient();  // a cookie change that waits is written now
  return status;
}
