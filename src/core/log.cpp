// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/product.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/terminal.h"

namespace rivadov {
namespace {

// A log larger than this is emptied before the next line is written: at opening
// and while the program runs alike, so one run cannot grow it without bound.
constexpr off_t kMaxSize = 0x100000;
// The most text one line holds, in UTF-16 units; a longer text is cut and marked.
constexpr size_t kMaxLineText = 4096;

std::mutex g_lock;  // guards everything below; never destroyed before the file
int g_fd = -1;
std::u16string g_path;

std::string TimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  char buf[64];
  if (!localtime_r(&now, &local) || std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local) == 0) return {};
  return buf;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteUtf16(int fd, const std::u16string& wide) {
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  return WriteAll(fd, bytes.data(), bytes.size());
}

bool WriteByteOrderMark(int fd) {
  static const char kBom[] = {'\xFF', '\xFE'};
  return WriteAll(fd, kBom, sizeof kBom);
}

// The text of one line in UTF-16, cut after kMaxLineText units (never inside a
// surrogate pair) with a mark that gives the whole length. Only the start of a
// huge text is converted.
std::u16string LineText(const std::string& ansiText) {
  // Every unit comes from at least one byte and every character from at most
  // four, so this many bytes hold more units than a line keeps.
  const size_t take = std::min(ansiText.size(), 4 * kMaxLineText + 4);
  std::u16string wide = AnsiToUtf16(std::string_view(ansiText).substr(0, take));
  if (take == ansiText.size() && wide.size() <= kMaxLineText) return wide;
  size_t keep = std::min(wide.size(), kMaxLineText);
  if (keep == kMaxLineText && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  return wide + AnsiToUtf16(" [... cut: " + std::to_string(ansiText.size()) + " bytes in all]");
}

// Caller holds g_lock. The size rule of opening, before every line: a file
// larger than kMaxSize is emptied and starts again with its byte order mark.
// (Another copy of the program may share the file, so its size is asked anew.)
void KeepBelowMaxSizeLocked() {
  struct stat st {};
  if (::fstat(g_fd, &st) == 0 && st.st_size > kMaxSize && ::ftruncate(g_fd, 0) == 0) WriteByteOrderMark(g_fd);
}

// Caller holds g_lock. Writes "time|text\r\n".
bool WriteLineLocked(const std::string& ansiText) {
  if (g_fd < 0) return false;
  KeepBelowMaxSizeLocked();
  return WriteUtf16(g_fd, AnsiToUtf16(TimeText() + "|") + LineText(ansiText) + u"\r\n");
}

void CloseLocked() {
  if (g_fd < 0) return;
  WriteLineLocked("exit");
  ::close(g_fd);
  g_fd = -1;
}

// Without a file log there is nowhere else to say why, so standard error hears it once.
void SayNoFileLog(const std::string& ansiPath, const char* why) {
  std::fprintf(stderr, "%s: no log file: %s %s\n", program_invocation_short_name, AnsiToTerminal(ansiPath).c_str(), why);
}

}  // namespace

std::string DefaultLogPath() { return ProgramFolder() + product::kKeyName + ".txt"; }

bool OpenLog(const std::string& ansiPath) {
  std::lock_guard lock(g_lock);
  CloseLocked();
  g_path = AnsiToUtf16(ansiPath);
  const std::string native = NativePath(ansiPath);
  struct stat st {};
  const bool existed = ::lstat(native.c_str(), &st) == 0;
  // O_APPEND keeps whole lines at the end even when two processes share the file.
  // Only a regular file is a log: a symbolic link is not followed (its target
  // would be emptied or created), and O_NONBLOCK keeps the opening of a FIFO
  // from waiting for a reader before fstat turns it away (a FIFO nobody reads
  // would block a write, with the lock held, once its buffer is full).
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (errno == ELOOP) SayNoFileLog(ansiPath, "is a symbolic link");
    if (errno == EISDIR) SayNoFileLog(ansiPath, "is not a regular file");
    return false;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SayNoFileLog(ansiPath, "is not a regular file");
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The log names every address the user visited: the owner's only, also when
  // an older program made it readable by others.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  bool emptied = false;
  if (st.st_size > kMaxSize) {
    if (::ftruncate(fd, 0) == 0) emptied = true;
  }
  g_fd = fd;
  if (!existed || emptied) WriteByteOrderMark(g_fd);
  char first[192];
  std::snprintf(first, sizeof first, "init appver: %s vercode: %d compiled: %s", product::kVersionText,
                product::kVersionCode, product::kBuildDate);
  return WriteLineLocked(first);
}

bool WriteLog(const std::string& ansiText) {
  std::lock_guard lock(g_lock);
  return WriteLineLocked(ansiText);
}

void CloseLog() {
  std::lock_guard lock(g_lock);
  CloseLocked();
}

std::string GetLogPath() {
  std::lock_guard lock(g_lock);
  return Utf16ToAnsi(g_path);
}

bool IsLogOpen() {
  std::lock_guard lock(g_lock);
  return g_fd >= 0;
}

}  // namespace rivadov
