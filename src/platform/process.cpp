// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

// This process's environment, which every child receives as it stands or with names replaced.
extern char** environ;

namespace rivadov {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The child starts with no blocked signals and default handling of every
// signal, whatever this process ignores (SIGPIPE, for one); `flags` adds to
// the attributes' flags.
void SetCleanSignals(posix_spawnattr_t& attr, short flags) {
  // SIGKILL and SIGSTOP are taken out of the default set because their handling cannot be changed.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // The mask and default set take effect only because the matching flags are set below; `flags` is
  // ORed in so a caller can add a flag such as POSIX_SPAWN_SETPGROUP.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
}

SpawnResult Spawn(const std::vector<std::string>& argv) {
  SpawnResult result;
  // An empty argv or program name is reported as ENOENT without trying to start anything.
  if (argv.empty() || argv[0].empty()) {
    result.error = ENOENT;
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawnp takes non-const pointers; they point into `argv`, which outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Only the standard streams are inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  SetCleanSignals(attr, 0);

  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno, and looks the program up in
  // PATH when the name has no slash.
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  // The attribute objects are released on both paths, before the result is checked.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.started = true;
  result.pid = pid;
  return result;
}

// True when the child ended within the time-out (its status in `status`); a
// negative time-out waits without limit. A set `stop` ends the wait at once.
bool WaitForChild(pid_t pid, std::chrono::milliseconds timeout, int& status, const std::atomic<bool>* stop) {
  const bool forever = timeout.count() < 0;
  // When waiting without limit the deadline is never read, so its value does not matter.
  const auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
  // How often a wait without limit looks at `stop`.
  constexpr std::chrono::milliseconds kLook{100};
  // A pidfd becomes readable when the child ends; without one, poll the child.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  for (;;) {
    // waitpid comes first in each round, so a child that has already ended is reaped without any
    // wait, and a zero time-out makes exactly one check.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    // Any error other than an interruption (ECHILD when the child was reaped elsewhere, say) ends
    // the wait with `ended` false.
    if (r < 0 && errno != EINTR) break;
    if (stop && stop->load()) break;
    auto left = forever ? kLook
                        : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Each sleep is capped at 100 ms, so a set `stop` is seen within that time even when waiting
    // without limit.
    left = std::min(left, kLook);
    // poll's result is ignored: the waitpid at the top of the next round decides whether the child
    // ended.
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      // When pidfd_open failed the child is polled every 10 ms at most.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  // Closing the pidfd does not reap the child; the waitpid above does that.
  if (pidfd >= 0) ::close(pidfd);
  return ended;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  // A line of blanks only gives an empty vector, not an empty program name.
  if (i >= n) return out;

  // The program name.
  std::string program;
  bool quoted = false;
  // A quote toggles quoting and is dropped, and backslashes are kept literally: `"C:\Program
  // Files\a.exe" x` gives the program `C:\Program Files\a.exe`.
  while (i < n && (quoted || !IsBlank(line[i]))) {
    if (line[i] == '"') quoted = !quoted;
    else program += line[i];
    ++i;
  }
  // The program name is pushed even when empty, as for the line `"" a`.
  out.push_back(program);

  // The arguments.
  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool inQuotes = false;
    while (i < n) {
      size_t slashes = 0;
      while (i < n && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      // A run of backslashes counts only as escapes when a quote follows it.
      if (i < n && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        // An odd count escapes the quote: `\\\"` (three backslashes) gives one backslash and a
        // literal quote.
        if (slashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (inQuotes && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
        // Back to the top so that backslashes after the quote are counted afresh.
        continue;
      }
      // Backslashes not followed by a quote are all kept: `a\\b` stays `a\\b`.
      arg.append(slashes, '\\');
      if (i >= n) break;
      // An unquoted blank ends the argument; the outer loop skips the blanks that follow.
      if (!inQuotes && IsBlank(line[i])) break;
      arg += line[i];
      ++i;
    }
    // A lone `""` still yields an argument, the empty string.
    out.push_back(std::move(arg));
  }
  return out;
}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so Run, waking from either wait, cannot miss it.
    stopping_ = true;
  }
  wake_.notify_all();
  // The join waits for Run's last reap pass; children still running are not waited for.
  if (thread_.joinable()) thread_.join();
}

void ChildReaper::Watch(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    children_.push_back(pid);
    // The thread is started lazily by the first Watch and never again once stopping.
    if (!thread_.joinable() && !stopping_) {
      try {
        // Should the thread fail to start, the pid stays listed and Watching still counts it.
        thread_ = std::thread([this] { Run(); });
      } catch (...) {
        // No thread to spare: the child stays a zombie until the program ends.
      }
    }
  }
  wake_.notify_all();
}

std::size_t ChildReaper::Watching() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void ChildReaper::Run() {
  // How often the children are looked at while some still run.
  constexpr std::chrono::milliseconds kLook{100};
  // The mutex is held through each reap pass and released only inside the waits, so Watch blocks
  // only while a pass runs.
  std::unique_lock lock(mutex_);
  for (;;) {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](pid_t pid) {
                                     int status = 0;
                                     const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                     // A pid is dropped once reaped, or on ECHILD (no such child
                                     // to wait for); any other error keeps it for the next pass.
                                     return r == pid || (r < 0 && errno == ECHILD);
                                   }),
                    children_.end());
    // stopping_ is checked after a pass, so children that ended before the destructor ran are
    // still reaped.
    if (stopping_) return;
    // With no children Run sleeps until Watch adds one; otherwise it looks again every 100 ms,
    // since nothing signals it when a child ends.
    if (children_.empty()) wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
    else wake_.wait_for(lock, kLook, [this] { return stopping_; });
  }
}

SpawnResult StartDetachedProcess(const std::vector<std::string>& argv, ChildReaper& reaper) {
  SpawnResult result = Spawn(argv);
  if (result.started) reaper.Watch(result.pid);
  return result;
}

RunResult RunProcessAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                            ChildReaper& reaper, const std::atomic<bool>* stop) {
  RunResult result;
  SpawnResult spawned = Spawn(argv);
  result.started = spawned.started;
  result.error = spawned.error;
  if (!spawned.started) return result;
  int status = 0;
  // A zero time-out makes one check; a negative one waits until the child ends or `stop` is set.
  if (WaitForChild(spawned.pid, timeout, status, stop)) {
    result.finished = true;
    result.exitStatus = status;
  } else {
    // A child not seen ending is neither killed nor waited for here; the reaper collects it later.
    reaper.Watch(spawned.pid);
  }
  return result;
}

namespace {

// A pipe whose ends are closed when it goes.
struct Pipe {
  int fd[2] = {-1, -1};
  // fd[0] is the read end, fd[1] the write end; O_CLOEXEC keeps both out of programs this process
  // executes.
  bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void Close(int end) {
    // Closed ends are set to -1, so closing twice is harmless and the poll loop skips them.
    if (fd[end] >= 0) ::close(fd[end]);
    fd[end] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
};

void EndGroup(pid_t pid) {
  // The child leads its own group: its helpers (a browser engine's) go too.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

CapturedRun RunProcessCapturing(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                const std::string& input, std::size_t maxOutput, std::chrono::milliseconds timeout,
                                const std::atomic<bool>* stop, const std::atomic<bool>* stopToo) {
  CapturedRun result;
  if (argv.empty() || argv[0].empty()) {
    result.error = ENOENT;
    return result;
  }
  Pipe in, out, err;
  // The pipes already opened are closed by their destructors on return.
  if (!in.Open() || !out.Open() || !err.Open()) {
    result.error = errno;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The environment: ours, with the given names replaced.
  std::vector<std::string> keptEnvironment;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An entry of ours is dropped when a given entry starts with its name and '=': our PATH=/bin
    // is dropped for a given PATH=/x, which is appended below.
    for (const std::string& given : environment) replaced = replaced || given.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) keptEnvironment.push_back(entry);
  }
  for (const std::string& given : environment) keptEnvironment.push_back(given);
  std::vector<char*> envp;
  // The pointers point into keptEnvironment, which must stay alive until posix_spawnp returns.
  for (std::string& e : keptEnvironment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child reads the input pipe as standard input and writes to the two other pipes; closefrom
  // then shuts the original descriptors in the child.
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // In a group of its own, so that what it starts ends with it.
  posix_spawnattr_setpgroup(&attr, 0);
  SetCleanSignals(attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // This process drops the child's ends, so its reads see end of file once every writer has
  // closed.
  in.Close(0);
  out.Close(1);
  err.Close(1);
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.started = true;
  // Non-blocking, so no read or write can stall past a poll's time-out; the fcntl results are not
  // checked.
  for (int fd : {in.fd[1], out.fd[0], err.fd[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Without input the child sees end of file on standard input at once.
  if (input.empty()) in.Close(1);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t written = 0;
  bool ended = false;
  char buffer[65536];
  constexpr std::size_t kErrorsKept = 4096;
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    if ((stop && stop->load()) || (stopToo && stopToo->load())) {
      result.stopped = true;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // When the time-out passes the loop ends with `ended` false, so the child and its group are
    // killed below.
    if (left.count() <= 0) break;
    pollfd fds[3];
    int count = 0;
    for (int fd : {out.fd[0], err.fd[0]}) {
      if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    if (in.fd[1] >= 0) fds[count++] = {in.fd[1], POLLOUT, 0};
    // Short waits, so that `stop` is seen soon.
    ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 100)));
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      // A partial write only advances `written`; standard input is closed on a hard error (the
      // child closed it, say) or once everything is written.
      if (fd == in.fd[1]) {
        const ssize_t n = ::write(fd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size()) in.Close(1);
        continue;
      }
      // A hang-up also sets revents; read then returns 0 and the stream is closed.
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Both end of file and a hard read error close that stream.
      if (n <= 0) {
        if (fd == out.fd[0]) out.Close(0);
        else err.Close(0);
        continue;
      }
      if (fd == out.fd[0]) {
        result.output.append(buffer, static_cast<std::size_t>(n));
        // With maxOutput 100, a chunk bringing the total to 150 keeps 100 bytes; the loop then
        // ends and the child is killed.
        if (result.output.size() > maxOutput) {
          result.output.resize(maxOutput);
          result.outputCut = true;
        }
      } else {
        result.errors.append(buffer, static_cast<std::size_t>(n));
        // Only the newest 4096 bytes are kept: after reaching 5000 the first 904 are dropped.
        if (result.errors.size() > kErrorsKept) result.errors.erase(0, result.errors.size() - kErrorsKept);
      }
    }
    if (result.outputCut) break;
    // Processes the child started may hold its streams open after it ended:
    // its own end is what counts, with what it wrote before.
    int status = 0;
    // Checked every round, so descendants holding the pipes open cannot keep the loop going until
    // the time-out.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      result.finished = true;
      result.exitStatus = status;
      // The leftovers are drained without blocking; a read stops at EAGAIN or end of file.
      for (ssize_t n; out.fd[0] >= 0 && (n = ::read(out.fd[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.size() > maxOutput) {
          result.output.resize(maxOutput);
          result.outputCut = true;
          break;
        }
      }
      // And the end of its errors, which may come after its last output.
      for (ssize_t n; err.fd[0] >= 0 && (n = ::read(err.fd[0], buffer, sizeof buffer)) > 0;) {
        result.errors.append(buffer, static_cast<std::size_t>(n));
        if (result.errors.size() > kErrorsKept) result.errors.erase(0, result.errors.size() - kErrorsKept);
      }
      break;
    }
  }
  in.Close(1);
  // Both streams closed before the child was seen ending: the rest of the time is spent waiting
  // for it, watching `stop` only.
  if (!ended && !result.stopped && !result.outputCut && out.fd[0] < 0 && err.fd[0] < 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int status = 0;
    if (left.count() > 0 && WaitForChild(pid, left, status, stop)) {
      ended = true;
      result.finished = true;
      result.exitStatus = status;
    }
  }
  // Not ended (time-out, stop, cut output or a failed wait): the group is killed, then a blocking
  // waitpid reaps the child, retried after interruptions.
  if (!ended) {
    EndGroup(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Helpers the child left behind in its group end with it.
    ::kill(-pid, SIGKILL);
  }
  return result;
}

std::string WaitStatusText(int waitStatus) {
  // A status of 256 gives "exit status 1"; a child killed by SIGKILL gives "signal 9".
  if (WIFSIGNALED(waitStatus)) return "signal " + std::to_string(WTERMSIG(waitStatus));
  return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
}

std::string SystemErrorText(int error) {
  // An error number the system does not know has no name (whatever the locale's wording).
  if (error != 0 && ::strerrorname_np(error) == nullptr) return "No text found for this error number.";
  char buf[256];
  // The GNU strerror_r may return a static string rather than fill `buf`, so its return value is
  // used.
  const char* text = ::strerror_r(error, buf, sizeof buf);  // the GNU form returns the text
  if (!text || !*text) return "No text found for this error number.";
  return text;
}

}  // namespace rivadov
