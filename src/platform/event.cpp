// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

namespace rivadov {

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
    // Counting Sets lets a thread already inside Wait leave even when Reset clears set_ before
    // that thread runs again. A set-then-reset would otherwise be missed.
    ++sets_;
  }
  // The notify comes after the lock is released, so woken waiters do not block at once on a mutex
  // still held here.
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void ManualResetEvent::Wait() {
  std::unique_lock lock(mutex_);
  const unsigned long long seen = sets_;
  ++waiting_;
  cv_.wait(lock, [this, seen] { return set_ || sets_ != seen; });
  --waiting_;
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const unsigned long long seen = sets_;
  ++waiting_;
  // wait_for with a predicate returns the predicate's last value. A Set that lands right at the
  // time-out still reports the waiter as released.
  const bool released = cv_.wait_for(lock, timeout, [this, seen] { return set_ || sets_ != seen; });
  --waiting_;
  return released;
}

int ManualResetEvent::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace rivadov
