// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/fetch_pool.h"

#include <algorithm>

namespace rivadov {

// Sets ending_ under the lock so a waiting Work loop sees it, then wakes and joins every thread.
// Work returns as soon as ending_ is true, so queued jobs not yet taken are left, while a job
// already running finishes first.
FetchPool::~FetchPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t FetchPool::Threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void FetchPool::RunAll(std::vector<std::function<void()>> jobs, int atOnce) {
  if (jobs.empty()) return;
  // Any atOnce below 1 counts as 1, so 0 or -3 runs one job at a time.
  const std::size_t allowed = static_cast<std::size_t>(std::max(1, atOnce));
  std::unique_lock lock(mutex_);
  allowed_ = allowed;
  for (std::function<void()>& job : jobs) queue_.push_back(std::move(job));
  // No more threads than jobs at once or the limit; those made stay for later calls.
  const std::size_t wanted = std::min(allowed, queue_.size());
  while (threads_.size() < wanted) threads_.emplace_back([this] { Work(); });
  wake_.notify_all();
  // Work signals done_ only when the queue is empty and running_ is 0, so this returns after every
  // job has ended, including jobs queued by Post during the wait.
  done_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void FetchPool::Post(std::function<void()> job, int atOnce) {
  std::lock_guard lock(mutex_);
  allowed_ = static_cast<std::size_t>(std::max(1, atOnce));
  queue_.push_back(std::move(job));
  // A new thread is made only while there are fewer threads than allowed_, so the number of
  // threads stays at the largest limit any call asked for.
  if (threads_.size() < allowed_) threads_.emplace_back([this] { Work(); });
  wake_.notify_one();
}

void FetchPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A thread takes a job only while fewer than allowed_ jobs run, so a later call with a lower
    // limit holds back extra threads without ending them.
    wake_.wait(lock, [this] { return ending_ || (!queue_.empty() && running_ < allowed_); });
    if (ending_) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // The lock is released around the job so other threads can take jobs and callers can queue
    // while it runs.
    lock.unlock();
    job();
    lock.lock();
    --running_;
    // The job that leaves the pool idle wakes RunAll; otherwise its freed slot lets one more
    // waiting thread take a job.
    if (queue_.empty() && running_ == 0) done_.notify_all();
    else wake_.notify_one();
  }
}

}  // namespace rivadov
