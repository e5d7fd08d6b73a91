// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/workers.h"

#include <openssl/crypto.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/web_client.h"

namespace rivadov {
namespace {

struct WorkerCount {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
};

WorkerCount& Count() {
  static WorkerCount* count = new WorkerCount();  // outlives main() for late workers
  return *count;
}

}  // namespace

void StartWorker(std::function<void()> job) {
  WorkerCount& count = Count();
  {
    std::lock_guard lock(count.mutex);
    ++count.running;
  }
  std::thread([job = std::move(job)] {
    job();
    // What the thread keeps for itself (its web sessions, the crypto library's
    // per-thread state) goes before it counts as ended, not when the thread
    // exits: a program that ends as soon as its workers have ended would race
    // with that and leave it behind.
    web::CloseThreadConnections();
    OPENSSL_thread_stop();
    WorkerCount& c = Count();
    std::lock_guard lock(c.mutex);
    --c.running;
    c.changed.notify_all();
  }).detach();
}

bool WaitForWorkers(std::chrono::milliseconds timeout) {
  WorkerCount& count = Count();
  std::unique_lock lock(count.mutex);
  return count.changed.wait_for(lock, timeout, [&] { return count.running == 0; });
}

int RunningWorkers() {
  WorkerCount& count = Count();
  std::lock_guard lock(count.mutex);
  return count.running;
}

}  // namespace rivadov
