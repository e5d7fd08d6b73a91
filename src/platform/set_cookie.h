// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the value of a Set-Cookie header as a browser would for the address
// that answered it, so that a recorded answer can put its cookies into the jar
// as the live answer did.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cookie_jar.h"

namespace rivadov::web {

// The cookie of one Set-Cookie value ("name=value; Path=/; Domain=...; Expires=...;
// Max-Age=...; Secure; HttpOnly") received from `url`. Without a Domain the
// cookie belongs to the address's host alone; a Domain that is not the host or
// a parent of it (or names no dot at all) is refused, as a browser refuses a
// site that sets cookies for another. Max-Age counts from `now` (seconds since
// 1970) and wins over Expires. nullopt for a value without a name, an address
// that does not parse, or a refused domain.
std::optional<Cookie> ParseSetCookie(std::string_view url, std::string_view value, std::int64_t now);

}  // namespace rivadov::web
