// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace rivadov {
namespace {

bool Set(const std::string& native, const char* name, const std::string& value) {
  if (value.empty()) return true;
  if (::setxattr(native.c_str(), name, value.data(), value.size(), 0) == 0) return true;
  // Not supported here (tmpfs without user attributes, some network file systems).
  return errno == ENOTSUP || errno == EOPNOTSUPP;
}

}  // namespace

bool SetFileAttribute(int fd, const std::string& name, const std::string& value) {
  if (value.empty()) return true;
  if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) return true;
  return errno == ENOTSUP || errno == EOPNOTSUPP;
}

bool SetOriginAttributes(const std::string& ansiPath, const std::string& originUrl, const std::string& referrerUrl) {
  const std::string native = NativePath(ansiPath);
  // The addresses go as the bytes they travel as (escaped), which are ASCII.
  const bool origin = Set(native, "user.xdg.origin.url", NativePath(originUrl));
  const bool referrer = Set(native, "user.xdg.referrer.url", NativePath(referrerUrl));
  return origin && referrer;
}

std::optional<std::string> ReadFileAttribute(const std::string& ansiPath, const std::string& name) {
  const std::string native = NativePath(ansiPath);
  const ssize_t size = ::getxattr(native.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) return std::nullopt;
  std::vector<char> value(static_cast<size_t>(size));
  const ssize_t got = ::getxattr(native.c_str(), name.c_str(), value.data(), value.size());
  if (got < 0) return std::nullopt;
  return std::string(value.data(), static_cast<size_t>(got));
}

}  // namespace rivadov
