// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The workers that carry a download job's pictures: the owner's steps, the
// hand-over limit, the gate that holds or drops pictures not yet begun.
#include "engine/transfer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/sandbox.h"

namespace rivadov {
namespace {

// A door the tasks wait at until the test opens it for so many of them.
class Door {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_ > 0; });
    --open_;
    --waiting_;
  }
  void Open(int count) {
    std::lock_guard lock(mutex_);
    open_ += count;
    changed_.notify_all();
  }
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0, waiting_ = 0;
};

// Every task's work runs once on a worker, no more at once than there are
// workers, and its `done` step runs once, on the owner, after its work.
TEST(TransferPoolTest, WorkOnWorkersDoneOnTheOwner) {
  constexpr int kTasks = 200;
  std::atomic<int> active{0}, most{0};
  std::vector<std::atomic<int>> worked(kTasks), doneAfterWork(kTasks);
  std::atomic<int> doneElsewhere{0};
  const std::thread::id owner = std::this_thread::get_id();
  {
    TransferPool pool(3);
    for (int i = 0; i < kTasks; ++i) {
      pool.WaitForSlot();
      pool.Submit(
          "k" + std::to_string(i),
          [&, i] {
            const int now = ++active;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            ++worked[i];
            std::this_thread::yield();
            --active;
          },
          [&, i] {
            if (std::this_thread::get_id() != owner) ++doneElsewhere;
            if (worked[i] == 1) ++doneAfterWork[i];
          });
    }
    pool.WaitAll();
  }
  for (int i = 0; i < kTasks; ++i) {
    EXPECT_EQ(worked[i], 1) << i;
    EXPECT_EQ(doneAfterWork[i], 1) << i;
  }
  EXPECT_EQ(doneElsewhere, 0);
  EXPECT_LE(most, 3);
}

// Twice as many tasks as workers may be handed in; with that many in work the
// owner waits, and it goes on once tasks have ended, their steps run.
TEST(TransferPoolTest, TheOwnerHandsInUpToTwiceTheWorkers) {
  Door door;
  std::atomic<int> done{0};
  TransferPool pool(2);
  for (int i = 0; i < 4; ++i) {
    pool.WaitForSlot();  // returns at once: fewer than four handed in
    pool.Submit("k" + std::to_string(i), [&] { door.Pass(); }, [&] { ++done; });
  }
  ASSERT_TRUE(test::WaitFor([&] { return door.Waiting() == 2; }));  // two begun, two queued
  std::atomic<bool> slot{false};
  std::thread owner([&] {
    pool.WaitForSlot();
    slot = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(slot.load());  // nothing can have ended yet: all four are in work
  EXPECT_EQ(done, 0);
  door.Open(2);
  ASSERT_TRUE(test::WaitFor([&] { return slot.load(); }));
  owner.join();
  EXPECT_GE(done, 1);  // what ended had its step run before the owner went on
  door.Open(2);
  pool.WaitAll();
  EXPECT_EQ(done, 4);
}

// WaitForKey waits for the tasks of that key only, whatever else is in work.
TEST(TransferPoolTest, WaitForKeyWaitsForThatKeyOnly) {
  Door door;
  std::atomic<bool> fastDone{false};
  TransferPool pool(2);
  pool.Submit("slow", [&] { door.Pass(); }, nullptr);
  pool.Submit("fast", [] {}, [&] { fastDone = true; });
  pool.WaitForKey("fast");
  EXPECT_TRUE(fastDone.load());
  EXPECT_FALSE(pool.Holds("fast"));
  EXPECT_TRUE(pool.Holds("slow"));
  door.Open(1);
  pool.WaitForKey("slow");
  EXPECT_FALSE(pool.Holds("slow"));
}

// The gate holds tasks not yet begun (a paused download) and drops them when
// it says no (a stopped one): neither their work nor their step runs.
TEST(TransferPoolTest, TheGateHoldsThenDropsTasksNotBegun) {
  std::mutex mutex;
  std::condition_variable changed;
  enum { kHold, kGo, kDrop } gate = kHold;
  std::atomic<int> asked{0}, worked{0}, done{0};
  TransferPool pool(2, [&] {
    ++asked;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return gate != kHold; });
    return gate == kGo;
  });
  for (int i = 0; i < 4; ++i) pool.Submit("k" + std::to_string(i), [&] { ++worked; }, [&] { ++done; });
  ASSERT_TRUE(test::WaitFor([&] { return asked == 2; }));  // both workers held
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(worked, 0);
  {
    std::lock_guard lock(mutex);
    gate = kDrop;
  }
  changed.notify_all();
  pool.WaitAll();
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(worked, 0);
  EXPECT_EQ(done, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(pool.Holds("k" + std::to_string(i)));
}

}  // namespace
}  // namespace rivadov
