// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace rivadov::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& input) {
  int in[2], out[2], err[2];
  // O_CLOEXEC on every end means only the copies that dup2 places on descriptors 0, 1 and 2 reach
  // the executed program, because dup2 does not carry the flag over. If a pipe fails here, pid_,
  // outFd_ and errFd_ all stay -1, so Pump returns false at once and the destructor sends no kill.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // A core size limit of zero keeps a child that a test kills by signal from writing a core file
    // into the working folder.
    struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // A test runner may have set these aside; the program gets the defaults.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // Overwrite flag 1 replaces any inherited variable of the same name. The rest of the test's
    // environment reaches the program because execv passes environ unchanged.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // argv[0] is the program path itself. The const_cast only fits execv's signature; the strings
    // are not written through it.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  // Small inputs only: the pipe holds them whole.
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
}

// waitpid reaps the killed child so no zombie outlives the object. status_ is filled, but
// finished_ stays false.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !finished_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool ChildProcess::Pump(int ms) {
  struct pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  // A timeout or a poll error returns true ("still open"), so callers keep looping until their own
  // deadline. poll skips an entry whose fd is already -1.
  if (::poll(fds, 2, ms) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? outFd_ : errFd_;
    if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read of 0 (end of file after POLLHUP) or an error closes that pipe for good. End of file
    // comes only once every holder of the write end has closed it.
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buf, static_cast<size_t>(n));
    } else {
      ::close(fd);
      fd = -1;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

// The search covers everything captured so far on both streams, including text read by earlier
// calls. Each Pump waits at most 100 ms, so a 250 ms limit polls for 100, 100 and then about 50
// ms.
bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (out_.find(text) == std::string::npos && err_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Both pipes are closed, so nothing more can arrive. The last Pump may have appended the text,
    // so the result is one final search.
    if (!Pump(static_cast<int>(std::min<long long>(left.count(), 100)))) {
      return out_.find(text) != std::string::npos || err_.find(text) != std::string::npos;
    }
  }
  return true;
}

bool ChildProcess::Running() {
  if (finished_ || pid_ <= 0) return false;
  // Once reaped, finished_ stays true, so waitpid is never called again on a pid that is already
  // gone.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) finished_ = true;
  return !finished_;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Once both pipes are closed, Pump returns false without waiting, so the short sleep keeps
    // this loop from spinning.
    if (!Pump(10)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After the exit, this drains whatever the pipes still hold until both report end of file.
  while (Pump(0)) {
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !finished_) ::kill(pid_, signal);
}

// Both results stay at their "none" values (-1 and 0) until Running or Wait has reaped the child.
int ChildProcess::ExitStatus() const { return finished_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int ChildProcess::TermSignal() const { return finished_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

}  // namespace rivadov::test
