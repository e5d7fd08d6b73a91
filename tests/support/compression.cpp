// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/compression.h"

#include <zlib.h>

namespace rivadov::test {
namespace {

// windowBits 15 gives a zlib header and checksum, and 15 + 16 a gzip wrapper instead. An init
// failure yields an empty string.
std::string Deflate(std::string_view data, int windowBits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The buffer is sized by deflateBound, so the single Z_FINISH call has room for the whole
  // stream, and total_out then trims the unused tail.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

std::string GzipCompress(std::string_view data) { return Deflate(data, 15 + 16); }
std::string ZlibCompress(std::string_view data) { return Deflate(data, 15); }

}  // namespace rivadov::test
