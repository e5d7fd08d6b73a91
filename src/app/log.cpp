/*
 * Keeps one process-wide log file written as UTF-16LE text, with each line stamped with local time
 * and ended by CRLF. OpenLog closes any earlier log, which writes its exit line. It then opens or
 * creates the file for appending, empties it if it exceeds 1 MiB, writes the byte-order mark only
 * at the start of a new or emptied file, and finally writes an init line with version details.
 * WriteLog appends lines and CloseLog writes the exit line. Every entry point holds g_lock while
 * using the descriptor and path.
 */
#include "app/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "app/product.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// The limit is checked only when opening, so an open log can grow past it.
constexpr off_t kMaxSizeAtOpen = 0x100000;  // larger than this is emptied at opening

std::mutex g_lock;  // guards everything below; never destroyed before the file
int g_fd = -1;
std::u16string g_path;

// Formats as year-month-day_hour-minute-second. If the conversion fails the text is empty, and the
// line then starts with "|".
std::string TimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  char buf[64];
  if (!localtime_r(&now, &local) || std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local) == 0) return {};
  return buf;
}

// Retries after EINTR and loops over short writes until every byte is out or an error occurs.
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

// Caller holds g_lock.
bool WriteLineLocked(const std::string& ansiLine) {
  if (g_fd < 0) return false;
  // Each UTF-16 unit is written low byte first, matching the FF FE mark; 'A' (0x0041) becomes 41
  // 00.
  std::u16string wide = AnsiToUtf16(ansiLine);
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  return WriteAll(g_fd, bytes.data(), bytes.size());
}

void CloseLocked() {
  if (g_fd < 0) return;
  WriteLineLocked(TimeText() + "|exit\r\n");
  ::close(g_fd);
  g_fd = -1;
}

}  // namespace

std::string DefaultLogPath() { return ProgramFolder() + product::kKeyName + ".txt"; }

bool OpenLog(const std::string& ansiPath) {
  std::lock_guard lock(g_lock);
  CloseLocked();
  // The path is recorded before opening, so GetLogPath reports it even if the open fails.
  g_path = AnsiToUtf16(ansiPath);
  const std::string native = NativePath(ansiPath);
  struct stat st {};
  // Existence is checked before open because O_CREAT would create the file.
  const bool existed = ::stat(native.c_str(), &st) == 0;
  // O_APPEND keeps whole lines at the end even when two processes share the file.
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool emptied = false;
  if (::fstat(fd, &st) == 0 && st.st_size > kMaxSizeAtOpen) {
    if (::ftruncate(fd, 0) == 0) emptied = true;
  }
  g_fd = fd;
  // A file that already had content gets no second mark in the middle.
  if (!existed || emptied) {
    static const char kBom[] = {'\xFF', '\xFE'};
    WriteAll(g_fd, kBom, sizeof kBom);
  }
  // Output longer than 255 characters is cut off by snprintf.
  char first[256];
  std::snprintf(first, sizeof first, "%s|init appver: %s vercode: %d compiled: %s\r\n", TimeText().c_str(),
                product::kVersionText, product::kVersionCode, product::kBuildDate);
  return WriteLineLocked(first);
}

bool WriteLog(const std::string& ansiText) {
  std::lock_guard lock(g_lock);
  if (g_fd < 0) return false;
  return WriteLineLocked(TimeText() + "|" + ansiText + "\r\n");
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
