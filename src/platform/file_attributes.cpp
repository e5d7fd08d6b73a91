// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace rivadov {
namespace {

// The outcome of setting one attribute: kept, or not supported here (tmpfs
// without user attributes, some network file systems), which is no failure.
bool Kept(int result) { return result == 0 || errno == ENOTSUP || errno == EOPNOTSUPP; }

}  // namespace

std::vector<std::pair<std::string, std::string>> OriginAttributes(const std::string& originUrl,
                                                                  const std::string& referrerUrl) {
  return {{"user.xdg.origin.url", NativePath(originUrl)}, {"user.xdg.referrer.url", NativePath(referrerUrl)}};
}

bool SetFileAttribute(int fd, const std::string& name, const std::string& value) {
  return value.empty() || Kept(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
}

bool SetOriginAttributes(const std::string& ansiPath, const std::string& originUrl, const std::string& referrerUrl) {
  const std::string native = NativePath(ansiPath);
  bool all = true;
  for (const auto& [name, value] : OriginAttributes(originUrl, referrerUrl))
    all = (value.empty() || Kept(::setxattr(native.c_str(), name.c_str(), value.data(), value.size(), 0))) && all;
  return all;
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
