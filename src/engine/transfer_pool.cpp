#include "engine/transfer_pool.h"

#include <algorithm>

namespace rivadov {

TransferPool::TransferPool(int workers) {
  const int count = std::max(1, workers);
  threads_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

TransferPool::~TransferPool() {
  {
    std::unique_lock lock(mutex_);
    // Nothing handed in is dropped half-way: the workers finish the queue first.
    taskEnded_.wait(lock, [this] { return queued_.empty() && ended_.size() == unfinished_.size(); });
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
    lock.unlock();
    if (task.work) task.work();
    task.work = nullptr;  // whatever the work held goes with it, on this thread
    lock.lock();
    ended_.push_back(std::move(task));
    taskEnded_.notify_all();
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
void TransferPool::RunDoneUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
  for (;;) {
    while (!ended_.empty()) {
      Task task = std::move(ended_.front());
      ended_.pop_front();
      lock.unlock();
      if (task.done) task.done();
      lock.lock();
      unfinished_.erase(unfinished_.find(task.key));
    }
    if (ready()) return;
    taskEnded_.wait(lock, [this] { return !ended_.empty(); });
  }
}

void TransferPool::WaitForSlot() {
  std::unique_lock lock(mutex_);
  RunDoneUntil(lock, [this] { return unfinished_.size() < threads_.size(); });
}

bool TransferPool::Holds(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return unfinished_.count(key) > 0;
}

void TransferPool::WaitForKey(const std::string& key) {
  std::unique_lock lock(mutex_);
  RunDoneUntil(lock, [this, &key] { return unfinished_.count(key) == 0; });
}

void TransferPool::WaitAll() {
  std::unique_lock lock(mutex_);
  RunDoneUntil(lock, [this] { return unfinished_.empty(); });
}

}  // namespace rivadov
