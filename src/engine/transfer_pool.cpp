// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/transfer_pool.h"

#include <algorithm>
#include <limits>

namespace rivadov {

TransferPool::TransferPool(int workers, Gate gate) : gate_(std::move(gate)) {
  const int count = std::max(1, workers);
  capacity_ = 2 * static_cast<size_t>(count);
  threads_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

TransferPool::~TransferPool() {
  {
    std::unique_lock lock(mutex_);
    // Nothing handed in is dropped half-way: the workers finish the queue first.
    wakeAt_ = 1;
    taskEnded_.wait(lock, [this] { return InWork() == 0; });
    wakeAt_ = kNobodyWaits;
    closing_ = true;
  }
  workAvailable_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TransferPool::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;  // closing
    Task task = std::move(queued_.front());
    queued_.pop_front();
    ++running_;
    lock.unlock();
    if (gate_ && !gate_()) {
      task.done = nullptr;  // dropped
    } else if (task.work) {
      task.work();
    }
    task.work = nullptr;  // whatever the work held goes with it, on this thread
    lock.lock();
    --running_;
    ended_.push_back(std::move(task));
    // The owner is woken only when what it waits for may have come.
    if (wakeAt_ != kNobodyWaits && InWork() < wakeAt_) taskEnded_.notify_one();
  }
}

void TransferPool::Submit(const std::string& key, Work work, Work done) {
  {
    std::lock_guard lock(mutex_);
    unfinished_.insert(key);
    queued_.push_back({key, std::move(work), std::move(done)});
  }
  workAvailable_.notify_one();
}

template <typename Ready>
void TransferPool::RunDoneUntil(std::unique_lock<std::mutex>& lock, Ready ready, size_t wakeAt) {
  for (;;) {
    while (!ended_.empty()) {
      Task task = std::move(ended_.front());
      ended_.pop_front();
      lock.unlock();
      if (task.done) task.done();
      task.done = nullptr;
      lock.lock();
      unfinished_.erase(unfinished_.find(task.key));
    }
    if (ready()) return;
    wakeAt_ = wakeAt + 1;
    taskEnded_.wait(lock, [this] { return !ended_.empty() && InWork() < wakeAt_; });
    wakeAt_ = kNobodyWaits;
  }
}

void TransferPool::WaitForSlot() {
  std::unique_lock lock(mutex_);
  // When the tasks are at capacity, the owner sleeps until only as many are in
  // work as there are workers, then hands in that many at once.
  RunDoneUntil(lock, [this] { return unfinished_.size() < capacity_; }, threads_.size());
}

bool TransferPool::Holds(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return unfinished_.count(key) > 0;
}

void TransferPool::WaitForKey(const std::string& key) {
  std::unique_lock lock(mutex_);
  RunDoneUntil(lock, [this, &key] { return unfinished_.count(key) == 0; }, std::numeric_limits<size_t>::max() - 1);
}

void TransferPool::WaitAll() {
  std::unique_lock lock(mutex_);
  // Each ended task is reported as it ends (the album's last pictures).
  RunDoneUntil(lock, [this] { return unfinished_.empty(); }, std::numeric_limits<size_t>::max() - 1);
}

}  // namespace rivadov
