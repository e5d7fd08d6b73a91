// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace rivadov {

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::string& path, bool* created, std::string* refusal) {
  Close();
  if (refusal) refusal->clear();
  const std::string native = path;
  struct stat st {};
  const bool existed = ::lstat(native.c_str(), &st) == 0;
  // O_APPEND keeps whole lines at the end even when two processes share the file.
  // Only a regular file is a log: a symbolic link is not followed (its target
  // would be emptied or created), and O_NONBLOCK keeps the opening of a FIFO
  // from waiting for a reader before fstat turns it away (a FIFO nobody reads
  // would block a write once its buffer is full).
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (refusal && errno == ELOOP) *refusal = "is a symbolic link";
    if (refusal && errno == EISDIR) *refusal = "is not a regular file";
    return false;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (refusal) *refusal = "is not a regular file";
    return false;
  }
  // Emptying a file with another name (a hard link) would empty that one too,
  // and a file another user owns or may change is not the person's log.
  const char* foreign = st.st_nlink > 1 ? "has more than one link (a hard link); remove this name, and the program "
                                           "makes a new log"
                        : st.st_uid != ::geteuid() ? "belongs to another user; remove it, and the program makes a new log"
                        : (st.st_mode & 022) != 0  ? "can be changed by other users; make it yours alone (chmod go-w) "
                                                     "or remove it"
                                                   : nullptr;
  if (foreign) {
    ::close(fd);
    if (refusal) *refusal = foreign;
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The log names every address the user visited: the owner's only, also when
  // an older program made it readable by others.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  fd_ = fd;
  if (created) *created = !existed;
  return true;
}

void LogFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

std::uint64_t LogFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool LogFile::Truncate() { return fd_ >= 0 && ::ftruncate(fd_, 0) == 0; }

bool LogFile::Append(const char* data, std::size_t size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace rivadov
