// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/crash_dump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace rivadov {
namespace {

// Everything the signal handler reads is prepared beforehand in fixed buffers.
constexpr size_t kFolderMax = 4096;
// Filled only by SetCrashDumpFolder and read by the signal path, so the handler never allocates;
// when not empty it always ends in "/".
char g_folder[kFolderMax];
// Zero means no folder: SetCrashDumpFolder zeroes it before copying and sets it after, so a crash
// during the copy writes no dump instead of reading a half-written path.
std::atomic<size_t> g_folderLength{0};
// Seconds east of UTC, cached because localtime_r is not async-signal-safe.
std::atomic<long> g_utcOffset{0};
// Set on the first entry, so a second fatal signal (say, a crash while writing the dump, or the
// abort after OnTerminate) skips the dump and goes straight to the default action.
volatile sig_atomic_t g_inHandler = 0;
bool g_installed = false;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
  }
}

void RefreshUtcOffset() {
  std::time_t now = std::time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local)) g_utcOffset = local.tm_gmtoff;
}

// Small async-signal-safe writers into a caller's buffer.
struct Buffer {
  // Add copies only while a byte is left for the terminator, so text is truncated, never overrun;
  // capacity must be at least 1.
  char* data;
  size_t capacity;
  size_t length = 0;
  void Add(const char* text) {
    while (*text && length + 1 < capacity) data[length++] = *text++;
    data[length] = '\0';
  }
  // Digits come out least significant first and are reversed; width pads with leading zeros, so 7
  // with width 2 gives "07", and base 16 uses a–f.
  void AddNumber(unsigned long long value, int width = 0, int base = 10) {
    char digits[32];
    int n = 0;
    do {
      const int d = static_cast<int>(value % static_cast<unsigned>(base));
      digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
      value /= static_cast<unsigned>(base);
    } while (value && n < 32);
    while (n < width && n < 32) digits[n++] = '0';
    char text[33];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    Add(text);
  }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  // Counts days from a year that starts in March, so a leap day falls last; for z = 0 this gives
  // yoe 369, doy 306, mp 10, hence month 1, day 1, year 1970.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

void AddTimeText(Buffer& b, std::time_t when) {
  const long long local = static_cast<long long>(when) + g_utcOffset.load();
  // Division truncates toward zero, so a negative remainder is moved into the previous day: local
  // = -1 gives days -1 and seconds 86399, hence 1969-12-31_23-59-59.
  long long days = local / 86400;
  long long seconds = local % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  long long year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  b.AddNumber(static_cast<unsigned long long>(year), 4);
  b.Add("-");
  b.AddNumber(month, 2);
  b.Add("-");
  b.AddNumber(day, 2);
  b.Add("_");
  b.AddNumber(static_cast<unsigned long long>(seconds / 3600), 2);
  b.Add("-");
  b.AddNumber(static_cast<unsigned long long>(seconds / 60 % 60), 2);
  b.Add("-");
  b.AddNumber(static_cast<unsigned long long>(seconds % 60), 2);
}

// Retries when a signal interrupts the write; on any other error, or a write of zero bytes, it
// gives up silently, since nothing can be reported from here.
void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Writes the dump; fills `path` (capacity kFolderMax + 64) with its name.
// Async-signal-safe. False when no folder is set or the file cannot be made.
bool WriteDumpFile(const char* reason, int sig, const void* address, char* path, size_t pathCapacity) {
  // errno is restored on every return so the interrupted code sees it unchanged.
  const int savedErrno = errno;
  const size_t folderLength = g_folderLength.load();
  path[0] = '\0';
  if (folderLength == 0) return false;
  Buffer p{path, pathCapacity};
  p.Add(g_folder);
  const std::time_t now = std::time(nullptr);
  AddTimeText(p, now);
  p.Add(".dmp");
  // O_TRUNC lets a dump made in the same second overwrite the earlier one.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    errno = savedErrno;
    return false;
  }
  // A fixed 512-byte buffer: a long reason is cut off, not spilled.
  char text[512];
  Buffer b{text, sizeof text};
  b.Add("Rivadov crash dump\nreason: ");
  b.Add(reason);
  if (sig) {
    b.Add("\nsignal: ");
    b.AddNumber(static_cast<unsigned long long>(sig));
  }
  if (address) {
    b.Add("\nfault address: 0x");
    b.AddNumber(reinterpret_cast<unsigned long long>(address), 0, 16);
  }
  b.Add("\npid: ");
  b.AddNumber(static_cast<unsigned long long>(::getpid()));
  b.Add("\nthread: ");
  b.AddNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)));
  b.Add("\ntime: ");
  AddTimeText(b, now);
  b.Add("\n\nbacktrace:\n");
  WriteText(fd, text);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  // The memory map turns the addresses above into file offsets (addr2line).
  WriteText(fd, "\nmaps:\n");
  // Copied in chunks because the map's size is not known ahead and no memory may be allocated
  // here.
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(maps, chunk, sizeof chunk)) > 0) WriteAll(fd, chunk, static_cast<size_t>(n));
    ::close(maps);
  }
  ::close(fd);
  errno = savedErrno;
  return true;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler) {
    g_inHandler = 1;
    char path[kFolderMax + 64];
    // Only a fault the kernel found has an address; a sent signal has none.
    const void* address = info && info->si_code > 0 ? info->si_addr : nullptr;
    const bool written = WriteDumpFile(SignalName(sig), sig, address, path, sizeof path);
    WriteText(STDERR_FILENO, "rivadov: ");
    WriteText(STDERR_FILENO, SignalName(sig));
    if (written) {
      WriteText(STDERR_FILENO, "; crash dump written to ");
      WriteText(STDERR_FILENO, path);
    }
    WriteText(STDERR_FILENO, "\n");
  }
  // End as the signal would: its default action, delivered now.
  ::signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs (no SA_NODEFER), so it is unblocked before raise
  // re-delivers it; _exit covers a raise that returns.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Runs outside a signal handler, so std::string and rethrowing are allowed; rethrowing the current
// exception recovers its what() text.
void OnTerminate() {
  std::string reason = "std::terminate";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reason += ": uncaught exception: ";
      reason += ex.what();
    } catch (...) {
      reason += ": uncaught exception of unknown type";
    }
  }
  // g_inHandler alone already stops a second dump; resetting SIGABRT to its default also keeps the
  // handler from running at all.
  g_inHandler = 1;  // the abort below must not write a second dump
  const std::string path = WriteCrashDump(reason.c_str());
  std::string line = "rivadov: " + reason + (path.empty() ? "" : "; crash dump written to " + path) + "\n";
  WriteText(STDERR_FILENO, line.c_str());
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void InstallCrashHandlers() {
  // g_installed is a plain bool, so calls must not race.
  if (g_installed) return;
  g_installed = true;
  RefreshUtcOffset();
  // backtrace() loads its unwinder on first use; do that now, not in a handler.
  void* frames[2];
  ::backtrace(frames, 2);

  // sigaltstack applies only to the calling thread; with SA_ONSTACK that thread's handlers run
  // here even when its own stack is exhausted.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  std::set_terminate(OnTerminate);
}

void SetCrashDumpFolder(const std::string& nativeFolder) {
  RefreshUtcOffset();
  std::string folder = nativeFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // A folder that would not fit the buffer is dropped, which turns dumps off.
  if (folder.size() >= kFolderMax) folder.clear();
  g_folderLength = 0;
  // The copy includes the terminator, so g_folder is always a complete C string.
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  g_folderLength = folder.size();
}

std::string CrashDumpFileName(std::time_t when) {
  // Time text plus ".dmp" only; no folder.
  char text[64];
  Buffer b{text, sizeof text};
  AddTimeText(b, when);
  b.Add(".dmp");
  return text;
}

std::string WriteCrashDump(const char* reason) {
  char path[kFolderMax + 64];
  // Signal 0 and a null address leave the signal and fault-address lines out of the dump.
  return WriteDumpFile(reason, 0, nullptr, path, sizeof path) ? std::string(path) : std::string();
}

}  // namespace rivadov
