// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The threads of an engine's jobs (listing, download, cover fetch, update
// check, ...): each job runs on a thread of its own, and every thread is
// joined, a finished one when the next job starts or the engine waits, the
// rest when the engine goes (after it has stopped their jobs).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace rivadov {

class Workers {
 public:
  Workers() = default;
  // Joins every thread (StopAndJoin).
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs `job` on a new thread; false, and nothing runs, once StopAndJoin has
  // begun. Any thread may start a job, a job too.
  bool Start(std::function<void()> job);
  // True when no job runs, or none runs any more within the time-out.
  bool WaitIdle(std::chrono::milliseconds timeout);
  int Running() const;
  // From now on no job starts; waits for the jobs that run to end (their owner
  // has told them to stop) and joins every thread. Not from a job's own thread.
  void StopAndJoin();
  bool Stopped() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  // Moves the finished workers out of the list (caller holds the lock), to be
  // joined without it.
  std::list<Worker> TakeFinishedLocked();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Worker> workers_;  // a list: a worker keeps its place while others come and go
  int running_ = 0;
  bool stopped_ = false;
};

}  // namespace rivadov
