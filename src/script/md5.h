// MD5 (RFC 1321).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rivadov {

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes);

}  // namespace rivadov
