// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/run_claims.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/files.h"

namespace rivadov {
namespace {

// The open lock files of the process, by path. A file stays open until the
// process ends: closing any descriptor of a file drops every record lock the
// process holds on it.
std::mutex& FilesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, int>& OpenFiles() {
  static std::map<std::string, int> files;
  return files;
}

// The lock file's descriptor; -1 when it cannot be used. Caller holds FilesMutex.
int LockFileLocked(const std::string& path) {
  auto it = OpenFiles().find(path);
  if (it != OpenFiles().end()) return it->second;
  if (!OwnFileRefusal(path).empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  OpenFiles().emplace(path, fd);
  return fd;
}

struct flock Range(short type, std::int64_t n) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(n);
  range.l_len = 1;
  return range;
}

}  // namespace

std::optional<long> ClaimNumber(const std::string& lockFile, std::int64_t n) {
  if (n < 0) return std::nullopt;
  std::lock_guard lock(FilesMutex());
  const int fd = LockFileLocked(lockFile);
  if (fd < 0) return std::nullopt;
  // Between a refusal and the question who holds it the holder may let go: then again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct flock take = Range(F_WRLCK, n);
    if (::fcntl(fd, F_SETLK, &take) == 0) return std::nullopt;
    if (errno != EACCES && errno != EAGAIN) return std::nullopt;
    struct flock ask = Range(F_WRLCK, n);
    if (::fcntl(fd, F_GETLK, &ask) == 0 && ask.l_type != F_UNLCK) return static_cast<long>(ask.l_pid);
  }
  return std::nullopt;
}

long ThisProcessNumber() { return static_cast<long>(::getpid()); }

void ReleaseNumber(const std::string& lockFile, std::int64_t n) {
  if (n < 0) return;
  std::lock_guard lock(FilesMutex());
  auto it = OpenFiles().find(lockFile);
  if (it == OpenFiles().end()) return;
  struct flock release = Range(F_UNLCK, n);
  ::fcntl(it->second, F_SETLK, &release);
}

}  // namespace rivadov
