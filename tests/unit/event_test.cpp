// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace rivadov {
namespace {

using namespace std::chrono_literals;

TEST(ManualResetEvent, SetReleasesEveryWaiterAndStaysSet) {
  ManualResetEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
    event.Wait();
    ++released;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(released.load(), 0);
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(event.WaitFor(0ms));  // manual reset: still set
}

TEST(ManualResetEvent, WaitForTimesOutUntilSetAndResetClears) {
  ManualResetEvent event;
  EXPECT_FALSE(event.WaitFor(10ms));
  event.Set();
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.WaitFor(10ms));
  ManualResetEvent initiallySet(true);
  EXPECT_TRUE(initiallySet.WaitFor(0ms));
}

TEST(ManualResetEvent, SetAndResetAtOnceStillReleasesTheWaitersOfThatMoment) {
  ManualResetEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
    event.Wait();
    ++released;
  });
  waiters.emplace_back([&] { released += event.WaitFor(60s) ? 1 : 0; });
  while (event.Waiting() < 4) std::this_thread::yield();
  event.Set();
  event.Reset();
  for (auto& t : waiters) t.join();  // before the fix: a hang
  EXPECT_EQ(released.load(), 4);
  // A thread that comes to wait afterwards finds the event reset.
  EXPECT_FALSE(event.WaitFor(10ms));
}

}  // namespace
}  // namespace rivadov
