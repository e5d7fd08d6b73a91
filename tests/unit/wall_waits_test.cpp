// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/wall_waits.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// WallWaits is generic over the album type, and this test reads only allBegun; it starts true so
// that AbandonAll can be seen to clear it on an album left with a picture waiting.
struct Album {
  bool allBegun = true;
};

TEST(WallWaitsTest, PicturesWaitByHostUntilTheirWallEnds) {
  WallGate gate;
  WallWaits<Album> waits(gate);
  Album one, two;
  EXPECT_TRUE(waits.Empty());
  EXPECT_FALSE(waits.StandingWall("a.test"));
  waits.Join("a.test", "http://a.test/check", &one, 1);
  waits.Join("a.test", "http://a.test/other", &two, 3);  // the host's wall keeps its first address
  waits.Join("b.test", "http://b.test/check", &one, 2);
  EXPECT_FALSE(waits.Empty());
  EXPECT_EQ(waits.StandingWall("a.test"), "http://a.test/check");
  // Three pictures wait in all: two on a.test (numbers 1 and 3) and one on b.test. The hosts come
  // back joined by a comma and a space.
  EXPECT_EQ(waits.Waiting(), (std::pair<std::int64_t, std::string>{3, "a.test, b.test"}));
  EXPECT_EQ(waits.Tickets().size(), 2u);
  EXPECT_TRUE(waits.TakeEnded().empty());
  EXPECT_FALSE(waits.WallEnded("a.test"));

  ASSERT_TRUE(gate.Continue("a.test"));
  EXPECT_TRUE(waits.WallEnded("a.test"));
  EXPECT_FALSE(waits.StandingWall("a.test"));
  auto ended = waits.TakeEnded();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].first, WallVerdict::kPassed);
  EXPECT_EQ(ended[0].second.address, "http://a.test/check");
  EXPECT_EQ(ended[0].second.pictures, (std::vector<std::pair<Album*, int>>{{&one, 1}, {&two, 3}}));
  EXPECT_FALSE(waits.WallEnded("a.test"));
  EXPECT_EQ(waits.Waiting(), (std::pair<std::int64_t, std::string>{1, "b.test"}));

  // The run ends: what still waits is left not begun, and its wall falls.
  waits.AbandonAll();
  EXPECT_TRUE(waits.Empty());
  // one still had its b.test picture waiting, so AbandonAll marks it. two's only picture left with
  // a.test's ended wall, so two is untouched.
  EXPECT_FALSE(one.allBegun);
  EXPECT_TRUE(two.allBegun);
  EXPECT_TRUE(gate.Open().empty());
}

}  // namespace
}  // namespace rivadov
