// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/workers.h"

#include <openssl/crypto.h>

#include "platform/web_client.h"

namespace rivadov {

Workers::~Workers() { StopAndJoin(); }

std::list<Workers::Worker> Workers::TakeFinishedLocked() {
  std::list<Worker> finished;
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), workers_, it);
    it = next;
  }
  return finished;
}

bool Workers::Start(std::function<void()> job) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    finished = TakeFinishedLocked();
    workers_.emplace_back();
    const auto self = std::prev(workers_.end());
    ++running_;
    self->thread = std::thread([this, self, job = std::move(job)] {
      job();
      // What the thread keeps for itself (its web sessions, the crypto
      // library's per-thread state) goes before it counts as ended, not when
      // the thread exits: a program that ends as soon as its jobs have ended
      // would race with that and leave it behind.
      web::CloseThreadConnections();
      OPENSSL_thread_stop();
      std::lock_guard lock(mutex_);
      self->done = true;
      --running_;
      changed_.notify_all();
    });
  }
  for (Worker& worker : finished) worker.thread.join();
  return true;
}

bool Workers::WaitIdle(std::chrono::milliseconds timeout) {
  std::list<Worker> finished;
  bool idle;
  {
    std::unique_lock lock(mutex_);
    idle = changed_.wait_for(lock, timeout, [this] { return running_ == 0; });
    finished = TakeFinishedLocked();
  }
  for (Worker& worker : finished) worker.thread.join();
  return idle;
}

int Workers::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool Workers::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void Workers::StopAndJoin() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    all.splice(all.end(), workers_);  // no job starts any more, so none is added
  }
  for (Worker& worker : all)
    if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace rivadov
