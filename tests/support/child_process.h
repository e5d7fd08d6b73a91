// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A program run by a test as a real process: its arguments and environment,
// standard input given, standard output and error captured, signals sent, its
// end and exit status awaited. For what only the real process shows: exit
// statuses through main(), Ctrl-C, the files a killed run leaves.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace rivadov::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; `env` is added to (or replaces in) the
  // test's own environment. Standard input is `input`, then closed.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {}, const std::string& input = "");
  // Kills the process if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads the output until standard output or error holds `text`, the process
  // ended, or the time is up.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for the end, reading the output meanwhile; false when the time ran
  // out (the process is left running).
  bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool Running();
  void Signal(int signal);
  pid_t Pid() const { return pid_; }

  // The exit status when it exited normally, else -1; the signal that ended it, else 0.
  int ExitStatus() const;
  int TermSignal() const;
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads what is there, waiting at most `ms`; false when both pipes are closed.
  bool Pump(int ms);

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  int status_ = 0;
  bool finished_ = false;
  std::string out_, err_;
};

}  // namespace rivadov::test
