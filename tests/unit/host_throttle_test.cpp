// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The back-off towards a site that answers 429 or 503.
#include "engine/host_throttle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "support/sandbox.h"

namespace rivadov {
namespace {

using std::chrono::milliseconds;

TEST(HostThrottleTest, TheWaitFollowsRetryAfterCappedElseDoubles) {
  char soon[64];
  const std::time_t later = std::time(nullptr) + 30;
  std::tm gmt{};
  gmtime_r(&later, &gmt);
  std::strftime(soon, sizeof soon, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  const struct {
    std::string retryAfter;
    int attempt;
    long minMs, maxMs;
  } cases[] = {
      {"5", 0, 5000, 5000},       {" 2 ", 2, 2000, 2000},        {"120", 0, 60000, 60000},
      {"99999999999", 0, 60000, 60000}, {"", 0, 1000, 1000},    {"", 1, 2000, 2000},
      {"", 2, 4000, 4000},        {"soon", 1, 2000, 2000},       {"-3", 0, 1000, 1000},
      {soon, 0, 28000, 30000},    {"Thu, 01 Jan 1970 00:00:00 GMT", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const long ms = BackOffWait(c.retryAfter, c.attempt).count();
    EXPECT_GE(ms, c.minMs) << "'" << c.retryAfter << "' " << c.attempt;
    EXPECT_LE(ms, c.maxMs) << "'" << c.retryAfter << "' " << c.attempt;
  }
}

// A back-off halves the transfers the host takes at once and holds new ones
// until its wait is over; other hosts go on; a reset forgets it.
TEST(HostThrottleTest, ABackOffLimitsAndHoldsOnlyThatHost) {
  HostThrottle throttle;
  auto never = [] { return false; };
  {
    std::vector<HostThrottle::Slot> slots;
    for (int i = 0; i < 4; ++i) slots.push_back(throttle.Enter("a:80", never));
    throttle.BackOff("a:80", milliseconds(300));
  }
  EXPECT_EQ(throttle.LimitFor("a:80"), 2);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    HostThrottle::Slot slot = throttle.Enter("a:80", never);
    entered = true;
  });
  { HostThrottle::Slot other = throttle.Enter("b:80", never); }  // another host is not held
  EXPECT_TRUE(test::WaitFor([&] { return entered.load(); }));   // the wait ends
  waiter.join();
  // Two at once now; a third waits until one leaves.
  std::vector<HostThrottle::Slot> two;
  two.push_back(throttle.Enter("a:80", never));
  two.push_back(throttle.Enter("a:80", never));
  std::atomic<bool> third{false};
  std::thread late([&] {
    HostThrottle::Slot slot = throttle.Enter("a:80", never);
    third = true;
  });
  EXPECT_FALSE(third.load());
  two.pop_back();
  EXPECT_TRUE(test::WaitFor([&] { return third.load(); }));
  late.join();
  // A cancelled wait ends at once.
  throttle.BackOff("a:80", milliseconds(60000));
  { HostThrottle::Slot cancelled = throttle.Enter("a:80", [] { return true; }); }
  throttle.Reset();
  EXPECT_GT(throttle.LimitFor("a:80"), 16);
}

// A host that keeps asking us to wait is given up once its waits (overlapping
// ones counted once) would pass the job's bound: its waiting transfers and every
// later one end at once, other hosts go on, and the next job starts afresh.
TEST(HostThrottleTest, AHostThatKeepsUsWaitingPastTheBoundIsGivenUp) {
  HostThrottle throttle;
  auto never = [] { return false; };
  throttle.Reset(milliseconds(1000));
  EXPECT_TRUE(throttle.BackOff("a:80", milliseconds(400)));
  EXPECT_TRUE(throttle.BackOff("a:80", milliseconds(300)));  // within the first wait: adds nothing
  EXPECT_TRUE(throttle.BackOff("a:80", milliseconds(900)));  // 900 in all so far
  std::atomic<bool> givenUp{false};
  std::thread waiter([&] { givenUp = throttle.Enter("a:80", never).GivenUp(); });
  EXPECT_FALSE(throttle.BackOff("a:80", milliseconds(60000)));  // past the bound
  waiter.join();  // ends at once, not after the waits
  EXPECT_TRUE(givenUp.load());
  EXPECT_TRUE(throttle.Enter("a:80", never).GivenUp());
  EXPECT_FALSE(throttle.Enter("b:80", never).GivenUp());
  throttle.Reset(milliseconds(0));  // no bound
  EXPECT_FALSE(throttle.Enter("a:80", never).GivenUp());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(throttle.BackOff("c:80", milliseconds(60000 * (i + 1))));
  throttle.Reset();
}

}  // namespace
}  // namespace rivadov
