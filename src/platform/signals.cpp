// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace rivadov {
namespace {

// What a signal handler reaches: plain atomics, set before the handler is.
std::atomic<void (*)()> g_interruptHandler{nullptr};
// The pipe's write end, or -1 when no TerminationSignalPipe holds one; OnTermination writes only
// to a valid end.
std::atomic<int> g_terminationWriteEnd{-1};

void OnInterrupt(int) {
  if (void (*handler)() = g_interruptHandler.load()) handler();
}

void OnTermination(int) {
  const char byte = 1;
  const int saved = errno;
  // errno is restored because the write may change it under the interrupted code; the pipe is
  // non-blocking, so a full pipe drops the byte instead of stalling the handler.
  if (const int fd = g_terminationWriteEnd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

// SIGINT is included, so while a pipe lives its handler replaces any that OnInterruptSignal
// installed.
const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void OnInterruptSignal(void (*handler)()) {
  g_interruptHandler = handler;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignalPipe::TerminationSignalPipe() {
  // On failure no handler is installed, so these signals keep their default action.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  g_terminationWriteEnd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kTerminationSignals) ::sigaction(sig, &action, nullptr);
}

TerminationSignalPipe::~TerminationSignalPipe() {
  // From here on (shut-down) a signal ends the process as usual.
  for (int sig : kTerminationSignals) std::signal(sig, SIG_DFL);
  g_terminationWriteEnd = -1;
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

// Reads until read gives 0 or fails, which on this non-blocking end includes EAGAIN once it is
// empty.
void TerminationSignalPipe::Drain() {
  char drained[16];
  while (pipe_[0] >= 0 && ::read(pipe_[0], drained, sizeof drained) > 0) {
  }
}

}  // namespace rivadov
