// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A manual-reset event: once set it stays set, releasing every waiter, until reset.
// Setting it releases every thread waiting at that moment even when it is reset
// again at once (the pause's stop sets and resets the resume event: a paused job
// must wake up and see the stop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rivadov {

class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  void Wait();
  // True when the event was set within the time-out.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Threads waiting now (tests).
  int Waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
  unsigned long long sets_ = 0;  // how often Set ran: a waiter leaves once it changed
  int waiting_ = 0;
};

}  // namespace rivadov
