// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/workers.h"

#include <condition_variable>
#include <mutex>
#include <thread>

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
