// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image_header.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace rivadov {
namespace {

unsigned Byte(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }
unsigned Be16(std::string_view b, size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
unsigned Le16(std::string_view b, size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t Le24(std::string_view b, size_t at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
std::uint32_t Le32(std::string_view b, size_t at) { return Le24(b, at) | static_cast<std::uint32_t>(Byte(b, at + 3)) << 24; }
std::uint32_t Be32(std::string_view b, size_t at) { return static_cast<std::uint32_t>(Be16(b, at)) << 16 | Be16(b, at + 2); }

HeaderSize Known(long width, long height) {
  // A header that claims no pixels or absurd ones does not tell.
  if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) return {HeaderSize::kUnknown, 0, 0};
  return {HeaderSize::kKnown, static_cast<int>(width), static_cast<int>(height)};
}
constexpr HeaderSize kNeedMore{HeaderSize::kNeedMore, 0, 0};
constexpr HeaderSize kUnknown{HeaderSize::kUnknown, 0, 0};

HeaderSize Jpeg(std::string_view b) {
  size_t at = 2;
  for (;;) {
    while (at < b.size() && Byte(b, at) == 0xFF && at + 1 < b.size() && Byte(b, at + 1) == 0xFF) ++at;  // fill bytes
    if (at + 4 > b.size()) return kNeedMore;
    if (Byte(b, at) != 0xFF) return kUnknown;
    const unsigned marker = Byte(b, at + 1);
    // Start of frame: every SOFn except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > b.size()) return kNeedMore;
      return Known(Be16(b, at + 7), Be16(b, at + 5));
    }
    if (marker == 0xD9 || marker == 0xDA) return kUnknown;  // end of image or scan data before any frame
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      at += 2;  // markers without a length
      continue;
    }
    const unsigned length = Be16(b, at + 2);
    if (length < 2) return kUnknown;
    at += 2 + length;
  }
}

HeaderSize Bmp(std::string_view b) {
  if (b.size() < 26) return kNeedMore;
  if (Le32(b, 14) == 12) return Known(Le16(b, 18), Le16(b, 20));  // the old core header
  const auto height = static_cast<std::int32_t>(Le32(b, 22));     // negative: stored top-down
  return Known(static_cast<std::int32_t>(Le32(b, 18)), std::labs(static_cast<long>(height)));
}

HeaderSize WebP(std::string_view b) {
  if (b.size() < 16) return kNeedMore;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 ") {
    if (b.size() < 30) return kNeedMore;
    if (Byte(b, 23) != 0x9D || Byte(b, 24) != 0x01 || Byte(b, 25) != 0x2A) return kUnknown;
    return Known(Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (b.size() < 25) return kNeedMore;
    if (Byte(b, 20) != 0x2F) return kUnknown;
    const std::uint32_t bits = Le32(b, 21);
    return Known((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") {
    if (b.size() < 30) return kNeedMore;
    return Known(Le24(b, 24) + 1L, Le24(b, 27) + 1L);
  }
  return kUnknown;
}

// True when `head` could still be the start of `magic`, or starts with it.
bool Prefix(std::string_view head, std::string_view magic) {
  const size_t n = std::min(head.size(), magic.size());
  return head.substr(0, n) == magic.substr(0, n);
}

}  // namespace

HeaderSize ImageSizeFromHeader(std::string_view b, bool whole) {
  HeaderSize size = kUnknown;
  using namespace std::string_view_literals;
  if (b.size() < 2) {
    size = kNeedMore;
  } else if (Prefix(b, "\xFF\xD8"sv)) {
    size = Jpeg(b);
  } else if (Prefix(b, "\x89PNG\r\n\x1A\n"sv)) {
    size = b.size() < 24 ? kNeedMore : b.substr(12, 4) == "IHDR" ? Known(Be32(b, 16), Be32(b, 20)) : kUnknown;
  } else if (Prefix(b, "GIF87a"sv) || Prefix(b, "GIF89a"sv)) {
    size = b.size() < 10 ? kNeedMore : Known(Le16(b, 6), Le16(b, 8));
  } else if (Prefix(b, "BM"sv)) {
    size = Bmp(b);
  } else if (Prefix(b, "RIFF"sv) && (b.size() < 12 || b.substr(8, 4) == "WEBP")) {
    size = b.size() < 12 ? kNeedMore : WebP(b);
  }
  if (size.state == HeaderSize::kNeedMore && whole) return kUnknown;
  return size;
}

}  // namespace rivadov
