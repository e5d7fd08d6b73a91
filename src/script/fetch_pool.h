// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The threads that fetch several pages of a script at once. They stay between
// calls, so that each keeps its connections open (every thread has its own
// web session): a script that gathers pages in several calls pays each host's
// connection once per thread, not once per page.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rivadov {

class FetchPool {
 public:
  FetchPool() = default;
  ~FetchPool();
  FetchPool(const FetchPool&) = delete;
  FetchPool& operator=(const FetchPool&) = delete;

  // Runs every job, at most `atOnce` (at least 1) at the same time, and
  // returns when all have ended. One caller at a time.
  void RunAll(std::vector<std::function<void()>> jobs, int atOnce);

  // Queues one job to run when fewer than `atOnce` jobs of the pool run, and
  // returns at once.
  void Post(std::function<void()> job, int atOnce);

  // Threads made so far (tests).
  std::size_t Threads() const;

 private:
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;  // jobs taken and not yet ended
  std::size_t allowed_ = 0;  // jobs that may run at once in this call
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rivadov
