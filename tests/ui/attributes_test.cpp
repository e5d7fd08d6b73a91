// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/attributes.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// The cases show that eight hex digits after '#' keep alpha first, and six digits get full alpha:
// "#F27D30" reads as 0xFFF27D30. Text without '#', with seven digits, with non-hex digits or empty
// fails.
TEST(Attributes, ColoursCarryAlphaFirst) {
  struct Case {
    const char* text;
    bool ok;
    QRgb argb;
  } const cases[] = {
      {"#FF405F7C", true, 0xFF405F7Cu}, {"#80FFFFFF", true, 0x80FFFFFFu},
      {"#00000000", true, 0x00000000u}, {"#F27D30", true, 0xFFF27D30u},
      {"FF405F7C", false, 0},           {"#FF405F7", false, 0},
      {"#GG405F7C", false, 0},          {"", false, 0},
  };
  for (const Case& c : cases) {
    QColor color;
    EXPECT_EQ(ParseColor(QLatin1String(c.text), &color), c.ok) << c.text;
    // The colour is compared only when parsing succeeds; what a failed parse leaves in it is not
    // checked.
    if (c.ok) {
      EXPECT_EQ(color.rgba(), c.argb) << c.text;
    }
  }
}

TEST(Attributes, QuadsSizesFlags) {
  Quad q;
  // Spaces on either side of the commas are accepted.
  EXPECT_TRUE(ParseQuad(QStringLiteral("1, 2,3 ,4"), &q));
  EXPECT_EQ(q, (Quad{1, 2, 3, 4}));
  EXPECT_FALSE(ParseQuad(QStringLiteral("1,2,3"), &q));
  EXPECT_FALSE(ParseQuad(QStringLiteral("1"), &q));
  // The third argument lets one number fill all four parts, so "2" gives {2, 2, 2, 2}; without it
  // one number fails.
  EXPECT_TRUE(ParseQuad(QStringLiteral("2"), &q, true));
  EXPECT_EQ(q, (Quad{2, 2, 2, 2}));
  EXPECT_FALSE(ParseQuad(QStringLiteral("a,b,c,d"), &q));

  QSize s;
  EXPECT_TRUE(ParseSize(QStringLiteral("150,0"), &s));
  EXPECT_EQ(s, QSize(150, 0));
  EXPECT_FALSE(ParseSize(QStringLiteral("150"), &s));

  bool b = false;
  // Upper case is accepted, but words other than true and false, such as "yes", fail.
  EXPECT_TRUE(ParseBool(QStringLiteral("TRUE"), &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(ParseBool(QStringLiteral("false"), &b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(ParseBool(QStringLiteral("yes"), &b));
}

}  // namespace
}  // namespace rivadov
