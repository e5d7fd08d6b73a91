// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Image attribute values: a bare file name ("skin_dot200.png"), or an image string
// of keyword='value' parts: file, source, dest, corner (four numbers each, left,
// top, right, bottom) and fade (0..255, opacity).
//   "file='scrollbar_v.png' source='0,48,16,64' corner='0,2,0,2'"

#include "toolkit/attributes.h"

#include <QString>

namespace rivadov {

struct ImageSpec {
  QString file;            // file name in the skin archive, or a path on disk
  bool has_source = false; // source: rectangle of the file (edges), else the whole file
  Quad source;
  bool has_dest = false;   // dest: rectangle inside the control (edges), else the whole control
  Quad dest;
  Quad corner;             // nine-grid margins kept at their size
  int fade = 255;
};

// Parses an image attribute value. Returns false (with a reason in *error) for a
// malformed string: a part without a quoted value, a list that is not four numbers,
// an unknown keyword, or no file. An empty value parses to an empty file name.
bool ParseImageString(const QString& text, ImageSpec* out, QString* error);

}  // namespace rivadov
