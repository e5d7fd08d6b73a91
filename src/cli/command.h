// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One small class per command of rivadov-cli, with its own options and output
// streams, so tests can run commands in-process and read what they print.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <functional>
#include <string>
#include <vector>

namespace rivadov {
class Engine;
}

namespace rivadov::cli {

class CliWindowPort;

// Exit statuses shared by every command. A command that Ctrl-C interrupted ends
// with 130, as a shell reports a program that SIGINT ended.
enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

struct CliContext {
  std::istream& in;
  std::ostream& out;  // results (standard output)
  std::ostream& err;  // status texts and messages (standard error)
  bool interactive;   // boxes may be asked as prompts on `in`
  // A download writes one JSON object per event (album started, picture ended,
  // album ended, run ended) to `out`, one a line.
  bool jsonProgress = false;
  // The watch whose run is under way (0: none): each JSON event names it.
  std::int64_t watchNumber = 0;
  // The window port of this run (set while a command executes), through which
  // every line of standard error goes, so that lines from several threads do
  // not mix.
  CliWindowPort* port = nullptr;
  // The keys the global --set options gave for this run (as typed, without
  // a section), so that a command can refuse those it must not take.
  std::vector<std::string> overriddenKeys{};
  // The engine of this run (made by RunCli for the command, gone after it).
  Engine* engine = nullptr;
  // Told of the run's engine once it has started, and with null before it
  // goes (a test watches the run's state from another thread).
  std::function<void(Engine*)> engineChanged{};
};

class Command {
 public:
  virtual ~Command() = default;
  virtual std::string Name() const = 0;
  virtual std::string Summary() const = 0;  // one line for the command list
  virtual std::string Help() const = 0;     // usage and options
  // args: what follows the command name, in the terminal's encoding.
  virtual int Execute(const std::vector<std::string>& args, CliContext& ctx) = 0;
  // True for a command that downloads: the program opens the download history
  // and the run journal (makes them, at a first start) while it starts.
  virtual bool Downloads() const { return false; }
};

// True for "-h" and "--help".
bool IsHelpOption(const std::string& arg);

}  // namespace rivadov::cli
