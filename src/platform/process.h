// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs: command lines split by the Windows quoting rules that site
// scripts are written for, children started with posix_spawnp and always
// reaped, so none is left behind as a zombie.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rivadov {

// Waits for the children its owner started and does not wait for itself, so
// none lingers as a zombie: one thread of its own (started with the first
// child) reaps each as it ends. The owner (the engine) joins that thread when
// it goes; a child still running then is left to run, and the system reaps it
// once the program has ended.
class ChildReaper {
 public:
  ChildReaper() = default;
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Reaps the child `pid` once it ends.
  void Watch(pid_t pid);
  // The children not reaped yet.
  std::size_t Watching() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<pid_t> children_;
  bool stopping_ = false;
  std::thread thread_;
};

// Splits a command line as a Windows program would see it. The program name
// ends at the first blank, or at the closing quote when it starts with one (no
// backslash rules there). The arguments follow the C runtime's rules: blanks
// separate arguments outside double quotes; 2n backslashes before a quote give
// n backslashes and the quote opens or closes quoting, 2n+1 give n backslashes
// and a literal quote; "" inside quotes gives a literal quote; other
// backslashes are kept as they are.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct SpawnResult {
  bool started = false;
  int error = 0;   // errno of the failed start, 0 when started
  pid_t pid = -1;
};

// Starts argv[0] (looked up in PATH when it holds no slash) with these
// arguments (native, UTF-8), the program's environment and folder, and only
// standard input, output and error inherited. Does not wait: `reaper` reaps
// the child when it ends.
SpawnResult StartDetachedProcess(const std::vector<std::string>& argv, ChildReaper& reaper);

struct RunResult {
  bool started = false;
  bool finished = false;  // ended within the time-out
  int error = 0;          // errno of the failed start
  int exitStatus = -1;    // the wait status when finished
};

// Starts like StartDetachedProcess and waits up to `timeout` (negative: no
// limit; zero: not at all), or until `stop` is set. A child still running then
// is left to run and `reaper` reaps it.
RunResult RunProcessAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                            ChildReaper& reaper, const std::atomic<bool>* stop = nullptr);

struct CapturedRun {
  bool started = false;
  bool finished = false;   // ended by itself within the time-out
  bool stopped = false;    // `stop` was set: the child was ended
  int error = 0;           // errno of the failed start
  int exitStatus = -1;     // the wait status when finished
  std::string output;      // standard output, at most `maxOutput` bytes
  bool outputCut = false;  // the child wrote more than that
  std::string errors;      // the end of its standard error (the last 4 KiB)
};

// Runs argv[0] (a path, or looked up in PATH) with the program's environment
// plus `environment` (NAME=VALUE entries, replacing the same names), `input`
// written to its standard input (then closed), its standard output and error
// read into the result, in its own process group. Waits until it ends, at
// most `timeout`, or until `stop` or `stopToo` is set; a child still running then (or one
// that writes more than `maxOutput` bytes) is ended with its whole group and
// reaped. Never blocks past the time-out, whatever the child does with its
// streams.
CapturedRun RunProcessCapturing(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                const std::string& input, std::size_t maxOutput, std::chrono::milliseconds timeout,
                                const std::atomic<bool>* stop = nullptr, const std::atomic<bool>* stopToo = nullptr);

// How a child ended, from its wait status: "exit status N" or "signal N".
std::string WaitStatusText(int waitStatus);

// The system's text for an error number (strerror), or
// "No text found for this error number." when it has none.
std::string SystemErrorText(int error);

}  // namespace rivadov
