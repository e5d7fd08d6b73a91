// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/image_string.h"

namespace rivadov {
namespace {

// A value is an image string when it begins with a keyword followed by "=";
// anything else (including an address with a query) is a bare file name.
bool LooksLikeImageString(const QString& t) {
  // Skips leading spaces and then needs a run of letters followed, after optional spaces, by '='.
  // "file='a.png'" passes; "skin_dot200.png" stops at '_' and is a bare name.
  int i = 0;
  while (i < t.size() && t[i].isSpace()) ++i;
  const int word_start = i;
  while (i < t.size() && t[i].isLetter()) ++i;
  if (i == word_start) return false;
  while (i < t.size() && t[i].isSpace()) ++i;
  return i < t.size() && t[i] == QLatin1Char('=');
}

}  // namespace

bool ParseImageString(const QString& text, ImageSpec* out, QString* error) {
  ImageSpec spec;
  if (!LooksLikeImageString(text)) {
    // A bare name always succeeds. It is only trimmed, so an empty or blank value yields an empty
    // file name.
    spec.file = text.trimmed();
    *out = spec;
    return true;
  }
  int i = 0;
  const int n = text.size();
  while (true) {
    while (i < n && text[i].isSpace()) ++i;
    if (i >= n) break;
    const int key_start = i;
    while (i < n && text[i].isLetter()) ++i;
    // Keywords are lowercased, so FILE= and file= are the same part.
    const QString key = text.mid(key_start, i - key_start).toLower();
    while (i < n && text[i].isSpace()) ++i;
    if (key.isEmpty() || i >= n || text[i] != QLatin1Char('=')) {
      *error = QStringLiteral("expected keyword='value' at position %1").arg(key_start);
      return false;
    }
    ++i;
    while (i < n && text[i].isSpace()) ++i;
    if (i >= n || (text[i] != QLatin1Char('\'') && text[i] != QLatin1Char('"'))) {
      *error = QStringLiteral("value of '%1' is not quoted").arg(key);
      return false;
    }
    // Either quote may open a value, and the value ends at the next quote of the same kind. The
    // other kind may therefore appear inside, and there is no escaping.
    const QChar quote = text[i++];
    const int value_start = i;
    while (i < n && text[i] != quote) ++i;
    if (i >= n) {
      *error = QStringLiteral("value of '%1' has no closing quote").arg(key);
      return false;
    }
    const QString value = text.mid(value_start, i - value_start);
    ++i;
    // A keyword given twice keeps its last value.
    if (key == QLatin1String("file")) {
      spec.file = value;
    } else if (key == QLatin1String("source") || key == QLatin1String("dest") ||
               key == QLatin1String("corner")) {
      Quad q;
      if (!ParseQuad(value, &q)) {
        *error = QStringLiteral("'%1' needs four numbers, got '%2'").arg(key, value);
        return false;
      }
      if (key == QLatin1String("source")) {
        spec.source = q;
        spec.has_source = true;
      } else if (key == QLatin1String("dest")) {
        spec.dest = q;
        spec.has_dest = true;
      } else {
        // Corner has no presence flag; an all-zero quad means a plain stretched draw in
        // DrawImageString.
        spec.corner = q;
      }
    } else if (key == QLatin1String("fade")) {
      int f = 0;
      // fade must lie in 0..255; for example '300' or 'abc' is refused.
      if (!ParseInt(value, &f) || f < 0 || f > 255) {
        *error = QStringLiteral("'fade' needs a number from 0 to 255, got '%1'").arg(value);
        return false;
      }
      spec.fade = f;
    } else {
      *error = QStringLiteral("unknown keyword '%1'").arg(key);
      return false;
    }
  }
  // A string made only of source/dest/corner/fade parts, or with file='', is refused.
  if (spec.file.isEmpty()) {
    *error = QStringLiteral("no file named");
    return false;
  }
  *out = spec;
  return true;
}

}  // namespace rivadov
