// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Picture sizes from the first bytes of a picture, as they arrive: enough to
// refuse a picture below a minimum size before the rest of it is fetched.
#pragma once

#include <string_view>

namespace rivadov {

struct HeaderSize {
  enum State {
    kNeedMore,  // the bytes so far do not tell yet
    kUnknown,   // not a format read here, or a header that does not tell
    kKnown,
  };
  State state = kUnknown;
  int width = 0;
  int height = 0;
};

// Width and height from the header of a JPEG, PNG, GIF, BMP or WebP picture
// (`whole`: `head` is the whole file, so kNeedMore becomes kUnknown). The sizes
// are the stored ones, as the picture readers give them without rotation.
HeaderSize ImageSizeFromHeader(std::string_view head, bool whole);

}  // namespace rivadov
