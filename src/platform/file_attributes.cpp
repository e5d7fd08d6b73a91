// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace rivadov {
namespace {

// The outcome of setting one attribute: kept, or not supported here (tmpfs
// without user attributes, some network file systems), which is no failure.
bool Kept(int result) { return result == 0 || errno == ENOTSUP || errno == EOPNOTSUPP; }

// Gives the value of one hexadecimal digit in either case, or -1. PlainName uses the -1 to keep a
// malformed escape such as "%G1" as literal text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter name as a server reads it: %-escapes decoded, in lower case.
std::string PlainName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // An escape needs two digits after the '%'. For "a%4" the test 1 + 2 < 3 fails, so the '%' is
    // copied as it is. "%4Bey" decodes 4 * 16 + 11 = 75 to 'K', giving "Key".
    if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
      i += 2;
    } else {
      out += name[i];
    }
  }
  // Lower-casing runs after decoding, so an escaped capital letter is lowered too, and "%4Bey"
  // ends as "key".
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSecretParameter(std::string_view name) {
  // Only a whole name matches: "mykey" and "token2" keep their values.
  static const char* const kNames[] = {"sid", "session", "sessionid", "token", "auth", "key", "signature"};
  const std::string plain = PlainName(name);
  for (const char* secret : kNames)
    if (plain == secret) return true;
  return false;
}

}  // namespace

std::string AddressWithoutSecrets(const std::string& address) {
  std::string out = address;
  // The authority follows "scheme://" and ends at the path, query or fragment;
  // its user information ends at its last "@".
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos && scheme > 0 && out.find_first_of("/?#") == scheme + 1) {
    const size_t start = scheme + 3;
    const size_t end = std::min(out.find_first_of("/?#", start), out.size());
    const size_t at = out.rfind('@', end - 1);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
  }
  // When there is no fragment, the fragment position is the string's end. A '?' found after a '#'
  // belongs to the fragment, so the address then comes back unchanged.
  const size_t fragment = std::min(out.find('#'), out.size());
  const size_t query = out.find('?');
  if (query == std::string::npos || query > fragment) return out;
  std::string rebuilt = out.substr(0, query + 1);
  size_t pos = query + 1;
  for (;;) {
    const size_t amp = std::min(out.find('&', pos), fragment);
    const std::string_view part = std::string_view(out).substr(pos, amp - pos);
    const size_t eq = part.find('=');
    // The value must be non-empty: "token=" is copied unchanged. A part without '=' is copied
    // whole.
    if (eq != std::string_view::npos && eq + 1 < part.size() && IsSecretParameter(part.substr(0, eq))) {
      rebuilt += part.substr(0, eq + 1);
      rebuilt += "\xE2\x80\xA6";  // …
    } else {
      rebuilt += part;
    }
    if (amp >= fragment) break;
    rebuilt += '&';
    pos = amp + 1;
  }
  // When there is no fragment, substr at the string's end appends nothing.
  rebuilt += out.substr(fragment);
  return rebuilt;
}

std::vector<std::pair<std::string, std::string>> OriginAttributes(const std::string& originUrl,
                                                                  const std::string& referrerUrl) {
  return {{"user.xdg.origin.url", AddressWithoutSecrets(originUrl)},
          {"user.xdg.referrer.url", AddressWithoutSecrets(referrerUrl)}};
}

bool SetFileAttribute(int fd, const std::string& name, const std::string& value) {
  // Flags 0 let fsetxattr create the attribute or replace an existing one.
  return value.empty() || Kept(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
}

bool SetOriginAttributes(const std::string& path, const std::string& originUrl, const std::string& referrerUrl) {
  const std::string native = path;
  bool all = true;
  for (const auto& [name, value] : OriginAttributes(originUrl, referrerUrl))
    all = (value.empty() || Kept(::setxattr(native.c_str(), name.c_str(), value.data(), value.size(), 0))) && all;
  return all;
}

std::optional<std::string> ReadFileAttribute(const std::string& path, const std::string& name) {
  const std::string native = path;
  // A first call with a null buffer asks only for the size. The value can change between the two
  // calls, so the second call's count sets the result's length.
  const ssize_t size = ::getxattr(native.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) return std::nullopt;
  std::vector<char> value(static_cast<size_t>(size));
  const ssize_t got = ::getxattr(native.c_str(), name.c_str(), value.data(), value.size());
  if (got < 0) return std::nullopt;
  return std::string(value.data(), static_cast<size_t>(got));
}

}  // namespace rivadov
