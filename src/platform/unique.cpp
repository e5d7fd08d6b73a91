// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/unique.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/files.h"

namespace rivadov {

std::string NewUniqueText() {
  // Each thread seeds its own generator once from two 32-bit random_device draws, so calls need no
  // lock.
  thread_local std::mt19937_64 rng{[] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }()};
  unsigned char b[16];
  // Two 64-bit draws fill the 16 bytes, each split low byte first.
  for (int i = 0; i < 16; i += 8) {
    std::uint64_t v = rng();
    for (int k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
  // Braces, 32 hex digits, four dashes and the terminator need 39 bytes.
  char out[40];
  std::snprintf(out, sizeof out, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string native = (dir && *dir) ? dir : "/tmp";
  return WithTrailingSeparator(native);
}

std::string CreateTempFile() {
  std::string pattern = TempFolder() + "rivXXXXXX";
  // mkstemp replaces the six X's in place, so the string's own buffer becomes the returned path.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

}  // namespace rivadov
