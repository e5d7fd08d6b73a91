// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a stored picture came from, kept with the file as the freedesktop
// extended attributes that browsers and `wget --xattr` write:
// user.xdg.origin.url (the picture's address) and user.xdg.referrer.url (the
// page it was found on). A file system without extended attributes keeps
// nothing, and that is no failure.
//
// Anyone who gets the file (a copy, an archive, a shared folder) reads them,
// so an address is kept without what would let its reader in as the person:
// no user name and password, and the values of query parameters that usually
// carry a session or a signature shown as "…". The download history keeps
// the full address.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rivadov {

// The two attributes (name, value) for a picture's address and its page's,
// as the bytes the addresses travel as (escaped, so ASCII but for the "…" of a
// hidden value), each made shareable by AddressWithoutSecrets.
// `address` without its user name and password, and with the value of each
// query parameter named (in any case, %-escapes read) sid, session, sessionid,
// token, auth, key or signature replaced by "…" (U+2026, in UTF-8); the
// parameter's name, an empty value, the other parameters and the fragment stay
// as they are.
std::string AddressWithoutSecrets(const std::string& address);
std::vector<std::pair<std::string, std::string>> OriginAttributes(const std::string& originUrl,
                                                                  const std::string& referrerUrl);
// Sets the two attributes (an empty text leaves that one out). False only
// when the file system supports them and refused (not for "not supported").
bool SetOriginAttributes(const std::string& path, const std::string& originUrl, const std::string& referrerUrl);
// Sets one attribute on an open file (an empty value sets nothing). False
// only when the file system supports attributes and refused (errno says why).
bool SetFileAttribute(int fd, const std::string& name, const std::string& value);
// An attribute's value; nullopt when the file has none of that name.
std::optional<std::string> ReadFileAttribute(const std::string& path, const std::string& name);

}  // namespace rivadov
