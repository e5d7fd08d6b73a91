// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the value of a Set-Cookie header for the address that answered it, by
// the rules libcurl's own cookie engine applies to a live answer, so that a
// recorded answer (a resumed run's listing, a replay) puts into the jar what
// the live answer put there, and nothing a live answer could not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cookie_jar.h"

namespace rivadov::web {

// The cookie of one Set-Cookie value ("name=value; Path=/; Domain=...;
// Expires=...; Max-Age=...; Secure; HttpOnly") received from `url`, as
// libcurl keeps it:
// - without a Domain the cookie belongs to the address's host alone; a Domain
//   (one leading dot ignored) must be the host or a parent of it, and no
//   public suffix (co.uk, github.io: the public suffix list, as libcurl reads
//   it); for a numeric host only the host itself;
// - without a Path the path is the address's folder ("/a/" for "/a/b.html");
//   a Path is kept as written;
// - Secure only from an https address or the local machine (localhost,
//   127.0.0.1, ::1); a name starting __Secure- (any case) only with Secure, one
//   starting __Host- only with Secure, Path=/ and no Domain;
// - a name or value with control bytes, a name or value of 4095 bytes or more
//   or both together over 4096, or a value longer than 4997 bytes, is refused;
// - Max-Age (from `now`, seconds since 1970) wins over Expires; a Max-Age
//   that is no number, 0 or negative, or an Expires in the past, gives an
//   expiry in the past (the cookie is removed); an Expires that does not
//   parse, a session cookie.
// nullopt for a refused cookie, one without a name, or an address that does
// not parse.
std::optional<Cookie> ParseSetCookie(std::string_view url, std::string_view value, std::int64_t now);

// How many Set-Cookie headers of one answer libcurl reads; the rest are left.
inline constexpr std::size_t kMaxSetCookiesPerAnswer = 50;

// Puts the cookies of one answer's Set-Cookie values received from `url` into
// the shared jar, as the live answer did: each as ParseSetCookie reads it, the
// first kMaxSetCookiesPerAnswer only, and none that would, from an address
// that is not https, take the place of a Secure cookie of the same name and
// domain on its path. How many the jar took.
int StoreSetCookies(std::string_view url, const std::vector<std::string>& values);

}  // namespace rivadov::web
