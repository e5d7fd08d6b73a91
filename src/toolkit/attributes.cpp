// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/attributes.h"

#include <QStringList>

namespace rivadov {

bool ParseColor(const QString& text, QColor* out) {
  QString t = text.trimmed();
  // Only '#' followed by exactly six or eight hex digits is accepted; "#336699" becomes 0xFF336699
  // (opaque), while eight digits are read as AARRGGBB. Any failure returns false before out is
  // written.
  if (!t.startsWith(QLatin1Char('#'))) return false;
  t.remove(0, 1);
  if (t.size() != 8 && t.size() != 6) return false;
  bool ok = false;
  const uint value = t.toUInt(&ok, 16);
  if (!ok) return false;
  if (t.size() == 6) {
    *out = QColor::fromRgb(value | 0xFF000000u);
  } else {
    *out = QColor::fromRgba(value);
  }
  return true;
}

bool ParseQuad(const QString& text, Quad* out, bool allow_single) {
  const QStringList parts = text.split(QLatin1Char(','));
  // Numbers go into a local array and are copied out only after every part parses, so "1,2,3,x"
  // leaves out unchanged; "7" gives 7 on all four sides only with allow_single, otherwise exactly
  // four comma-separated parts are needed.
  int v[4] = {0, 0, 0, 0};
  if (parts.size() == 1 && allow_single) {
    if (!ParseInt(parts[0], &v[0])) return false;
    *out = Quad{v[0], v[0], v[0], v[0]};
    return true;
  }
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!ParseInt(parts[i], &v[i])) return false;
  }
  *out = Quad{v[0], v[1], v[2], v[3]};
  return true;
}

bool ParseSize(const QString& text, QSize* out) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return false;
  int w = 0;
  int h = 0;
  if (!ParseInt(parts[0], &w) || !ParseInt(parts[1], &h)) return false;
  *out = QSize(w, h);
  return true;
}

bool ParseBool(const QString& text, bool* out) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("true")) {
    *out = true;
    return true;
  }
  if (t == QLatin1String("false")) {
    *out = false;
    return true;
  }
  return false;
}

bool ParseInt(const QString& text, int* out) {
  bool ok = false;
  // Spaces around the number are trimmed first; text that is not a base-10 number, or is too large
  // for an int, makes toInt report failure.
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok) return false;
  *out = v;
  return true;
}

}  // namespace rivadov
