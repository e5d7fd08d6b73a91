// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the first bytes of an answer are (a picture of a known format, or what
// else), as a hostile site sends them: whole, and cut anywhere as they arrive.
// A whole body is always judged; a prefix judged a picture stays that picture
// whole; an SVG is a picture only once it is whole and harmless.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rivadov::PictureFormat;
  using rivadov::PictureKind;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PictureKind whole = rivadov::PictureKindOf(bytes, true);
  FUZZ_CHECK(whole.state != PictureKind::kNeedMore);
  FUZZ_CHECK((whole.state == PictureKind::kPicture) == (whole.format != PictureFormat::kNone));
  FUZZ_CHECK(whole.state == PictureKind::kPicture || !whole.what.empty());
  if (whole.format == PictureFormat::kSvg) FUZZ_CHECK(rivadov::SvgProblem(bytes).empty());
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const PictureKind part = rivadov::PictureKindOf(bytes.substr(0, cut), false);
  FUZZ_CHECK(part.format != PictureFormat::kSvg);
  if (part.state == PictureKind::kPicture) FUZZ_CHECK(whole.format == part.format);
  return 0;
}
