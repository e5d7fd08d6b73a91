// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed set of worker threads that run the picture transfers of one download
// job, so that several pictures of an album move at once.
//
// The job's own thread (the owner) hands in work and keeps everything that must
// happen in one place or in order: it is the only thread that runs the `done`
// step of a task, and it runs it only inside WaitForSlot, WaitForKey and
// WaitAll. Scripts are never called from the workers.
//
// Each worker keeps its own web session for the whole job, so its connections
// are reused from one picture to the next.
//
// Up to twice as many tasks as there are workers may be handed in, so that a
// worker that ends a task finds the next one waiting instead of sleeping until
// the owner hands it over; the owner, for its part, is woken when the tasks in
// work have fallen to the number of workers, not at every ended task.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace rivadov {

class TransferPool {
 public:
  using Work = std::function<void()>;
  // Asked on a worker before a task handed in begins (it may wait there, as for
  // a paused download); false drops the task: its work and its `done` step do
  // not run.
  using Gate = std::function<bool()>;

  explicit TransferPool(int workers, Gate gate = nullptr);
  // Waits for the work handed in (its `done` steps are dropped) and ends the workers.
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }

  // Hands in `work` (runs on a worker) and `done` (runs later on the owner).
  // `key` names what the work writes (the target file); several tasks may hold
  // the same key.
  void Submit(const std::string& key, Work work, Work done);
  // Until another task may be handed in; runs ended tasks' `done`.
  void WaitForSlot();
  // True when a task with this key has not finished its `done` step yet.
  bool Holds(const std::string& key) const;
  // Until no task with this key is left; runs ended tasks' `done`.
  void WaitForKey(const std::string& key);
  // Until every task handed in has ended; runs their `done`.
  void WaitAll();

 private:
  struct Task {
    std::string key;
    Work work;
    Work done;
  };
  void WorkerLoop();
  // Tasks handed in whose work has not ended (queued or running).
  size_t InWork() const { return queued_.size() + running_; }
  // Runs the `done` steps of ended tasks, then waits (lock held on entry) until
  // `ready`; while it waits it is woken when a task ends and at most `wakeAt`
  // tasks are in work. Returns with the lock held.
  template <typename Ready>
  void RunDoneUntil(std::unique_lock<std::mutex>& lock, Ready ready, size_t wakeAt);

  static constexpr size_t kNobodyWaits = 0;

  mutable std::mutex mutex_;
  std::condition_variable workAvailable_;  // workers wait for tasks
  std::condition_variable taskEnded_;      // the owner waits for ended tasks
  std::deque<Task> queued_;
  std::deque<Task> ended_;                 // work done, `done` not run yet
  std::multiset<std::string> unfinished_;  // keys of tasks whose `done` has not run
  size_t running_ = 0;                     // tasks a worker has taken and not ended
  size_t capacity_ = 0;                    // unfinished tasks that Submit allows
  // While the owner waits: it wants waking when a task ends and at most
  // wakeAt_ - 1 are in work. kNobodyWaits otherwise.
  size_t wakeAt_ = kNobodyWaits;
  Gate gate_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rivadov
