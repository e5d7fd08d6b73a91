// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// zlib and gzip streams for tests of answers that arrive compressed.
#pragma once

#include <string>
#include <string_view>

namespace rivadov::test {

std::string GzipCompress(std::string_view data);
std::string ZlibCompress(std::string_view data);

}  // namespace rivadov::test
