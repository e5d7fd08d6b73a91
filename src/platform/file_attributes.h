// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a stored picture came from, kept with the file as the freedesktop
// extended attributes that browsers and `wget --xattr` write:
// user.xdg.origin.url (the picture's address) and user.xdg.referrer.url (the
// page it was found on). A file system without extended attributes keeps
// nothing, and that is no failure.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rivadov {

// The two attributes (name, value) for a picture's address and its page's,
// as the bytes the addresses travel as (escaped), which are ASCII.
std::vector<std::pair<std::string, std::string>> OriginAttributes(const std::string& originUrl,
                                                                  const std::string& referrerUrl);
// Sets the two attributes (an empty text leaves that one out). False only
// when the file system supports them and refused (not for "not supported").
bool SetOriginAttributes(const std::string& ansiPath, const std::string& originUrl, const std::string& referrerUrl);
// Sets one attribute on an open file (an empty value sets nothing). False
// only when the file system supports attributes and refused (errno says why).
bool SetFileAttribute(int fd, const std::string& name, const std::string& value);
// An attribute's value; nullopt when the file has none of that name.
std::optional<std::string> ReadFileAttribute(const std::string& ansiPath, const std::string& name);

}  // namespace rivadov
