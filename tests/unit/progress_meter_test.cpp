// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The speed and time left of a download, on a clock the test steps by hand.
#include "engine/progress_meter.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

using namespace std::chrono_literals;

class ProgressMeterTest : public ::testing::Test {
 protected:
  // Time moves only when the test says so.
  void Pass(ProgressMeter::Clock::duration d) { now_ += d; }

  ProgressMeter::Clock::time_point now_{};
  ProgressMeter meter_{[this] { return now_; }};
};

// A first picture of 80 KB that came within a millisecond on an 80 KB/s line
// is 80 KB/s over the first second, not 80,000 KB/s.
TEST_F(ProgressMeterTest, TheSpeedIsAveragedOverAtLeastASecond) {
  meter_.Start();
  Pass(1ms);
  meter_.Received(80 * 1024);
  meter_.PictureEnded(true, 80 * 1024);
  EXPECT_DOUBLE_EQ(meter_.BytesPerSecond(), 80 * 1024.0);
  EXPECT_DOUBLE_EQ(meter_.PicturesPerSecond(), 1.0);
  // Too early to tell the time left.
  EXPECT_LT(meter_.SecondsLeft(10), 0);
}

// The speed is that of the last ten seconds: a fast start, then a slow line,
// gives the slow line's speed once the fast part has left the window.
TEST_F(ProgressMeterTest, TheSpeedIsThatOfTheLastSeconds) {
  meter_.Start();
  for (int i = 0; i < 10; ++i) {  // 1 MB/s for ten seconds
    Pass(1s);
    meter_.Received(1000000);
  }
  EXPECT_NEAR(meter_.BytesPerSecond(), 1000000, 1);
  for (int i = 0; i < 20; ++i) {  // then 10 KB/s, in pieces
    for (int j = 0; j < 4; ++j) {
      Pass(250ms);
      meter_.Received(2500);
    }
  }
  EXPECT_NEAR(meter_.BytesPerSecond(), 10000, 2600);  // at most a slice more than ten seconds' worth
  EXPECT_LT(meter_.BytesPerSecond(), 15000);
  // Nothing arrives for longer than the window: the speed is 0, the time left unknown.
  Pass(11s);
  EXPECT_EQ(meter_.BytesPerSecond(), 0);
  EXPECT_LT(meter_.SecondsLeft(3), 0);
}

// The time left comes from the pictures still to fetch at the speed of the
// window: a run of 40 pictures at one a second says about 30 s after ten of
// them, never 0 s or 4 s.
TEST_F(ProgressMeterTest, TheTimeLeftComesFromWhatIsLeftAtTheSpeedOfTheWindow) {
  const struct {
    const char* what;
    std::uint64_t bytesEach;  // per picture, arriving over its second
    std::int64_t left;
    double expect;
  } cases[] = {
      {"30 pictures of 80 KB at 80 KB/s", 80 * 1024, 30, 30},
      {"5 pictures", 80 * 1024, 5, 5},
      {"one picture", 80 * 1024, 1, 1},
      {"none left", 80 * 1024, 0, 0},
      {"pictures without bytes (skipped), one a second", 0, 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    meter_.Start();
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        Pass(100ms);
        meter_.Received(c.bytesEach / 10);
      }
      meter_.PictureEnded(c.bytesEach > 0, c.bytesEach / 10 * 10);
    }
    EXPECT_NEAR(meter_.SecondsLeft(c.left), c.expect, c.expect * 0.15 + 0.01);
  }
}

// Big pictures that take longer than the window: the bytes still flow, so
// the time left comes from them (the pictures' speed alone would say nothing).
TEST_F(ProgressMeterTest, PicturesLongerThanTheWindowAreTimedByTheirBytes) {
  meter_.Start();
  for (int picture = 0; picture < 2; ++picture) {
    for (int s = 0; s < 20; ++s) {  // 20 s a picture at 50 KB/s
      Pass(1s);
      meter_.Received(50000);
    }
    meter_.PictureEnded(true, 1000000);
  }
  Pass(5s);
  meter_.Received(250000);
  // 3 more pictures of 1 MB at 50 KB/s: 60 s (the one under way counts whole).
  EXPECT_NEAR(meter_.SecondsLeft(3), 60, 6);
  // Never less than a second while something is left.
  EXPECT_GE(meter_.SecondsLeft(1), 1);
}

}  // namespace
}  // namespace rivadov
