// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Value parsers of the layout vocabulary: colours, four-number rectangles, sizes,
// flags. Each returns false for a value it cannot read and leaves the output alone.

#include <QColor>
#include <QSize>
#include <QString>

namespace rivadov {

// Four numbers "left,top,right,bottom" as written in layouts (not a QRect: the
// meaning of right and bottom depends on the attribute: edges, margins or sizes).
struct Quad {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const Quad& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// "#AARRGGBB" (or "#RRGGBB", alpha 255).
bool ParseColor(const QString& text, QColor* out);
// "l,t,r,b"; a single number "n" gives n on all four sides when allow_single.
bool ParseQuad(const QString& text, Quad* out, bool allow_single = false);
// "w,h".
bool ParseSize(const QString& text, QSize* out);
// "true" / "false" (case-insensitive).
bool ParseBool(const QString& text, bool* out);
// A decimal whole number, surrounding spaces allowed.
bool ParseInt(const QString& text, int* out);

}  // namespace rivadov
