// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's signals that the front ends answer: Ctrl-C in a
// terminal, the end of a session, a reader of standard output that went away.
#pragma once

namespace rivadov {

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending the
// process.
void IgnoreBrokenPipe();

// Ctrl-C (SIGINT) calls `handler`, which may only do what a signal handler may
// (set an atomic, write to a pipe).
void OnInterruptSignal(void (*handler)());

// The requests to end (SIGTERM, SIGINT, SIGHUP: log-out, Ctrl+C in a
// terminal) while the object lives: each writes a byte to a pipe whose reading
// end the owner watches (an event loop's notifier). Afterwards a signal ends
// the process as usual. One at a time in a process.
class TerminationSignalPipe {
 public:
  TerminationSignalPipe();
  ~TerminationSignalPipe();
  TerminationSignalPipe(const TerminationSignalPipe&) = delete;
  TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

  // The end to watch for reading; -1 when no pipe could be made (the signals
  // then end the process as usual).
  int ReadEnd() const { return pipe_[0]; }
  // Reads what the signals wrote, so the end is quiet again.
  void Drain();

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace rivadov
