// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program from process start to its first painted main window, and
// the memory of the idle window. Starts `rivadov` offscreen with a fresh program
// folder and settings folder, the test switch that prints "rivadov: first paint"
// and closes the window a while later; the time runs from just before fork() to
// the line on the pipe. Memory is read from /proc/PID/status one second after
// the first paint (VmRSS now, VmHWM the peak so far).
//
// A third start per program folder opens the login page after the first paint
// (the browser is made then, with its start page) and reads the memory one
// second after the start page has loaded: the program's own VmRSS and the
// proportional set size (Pss) of the program with all its descendants (the
// browser engine's helper processes).
//
// Then, for each program named on the command line (default: the one this
// build made), whole processes that start, paint their first picture and exit
// at once (the switch's 0 ms), interleaved so that every program meets the same
// machine: the time from just before fork() to the end of the process, and the
// peak memory the kernel reports for it (ru_maxrss of wait4).
//
//   build/bench/bench_startup [RUNS [PROGRAM...]]      (default 10 runs)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double firstPaintMs = -1;
  long rssKb = -1;
  long hwmKb = -1;
  double browserReadyMs = -1;  // from the first paint to the start page loaded
  long treePssKb = -1;         // the program and its descendants
};

// The process and every descendant (by the parent field of /proc/PID/stat).
std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
      all.emplace_back(static_cast<pid_t>(std::atoi(name.c_str())), static_cast<pid_t>(parent));
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : all)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return 0;
}

long StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// Reads from the pipe until `marker` has come (or 20 s without a byte).
bool ReadUntil(int fd, std::string& output, const char* marker) {
  while (output.find(marker) == std::string::npos) {
    struct pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return false;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    output.append(buf, static_cast<size_t>(n));
  }
  return true;
}

Run StartOnce(const std::string& home, const std::string& config, bool loginPage = false) {
  Run run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(out[0]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
    ::setenv("RIVADOV_TEST_QUIT_AFTER_PAINT", loginPage ? "15000" : "1500", 1);
    if (loginPage) ::setenv("RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT", "1", 1);
    ::execl(RIVADOV_DESKTOP_PATH, RIVADOV_DESKTOP_PATH, "--home", home.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  if (ReadUntil(out[0], output, "first paint")) {
    const auto painted = Clock::now();
    run.firstPaintMs = std::chrono::duration<double, std::milli>(painted - start).count();
    if (loginPage && ReadUntil(out[0], output, "browser ready"))
      run.browserReadyMs = std::chrono::duration<double, std::milli>(Clock::now() - painted).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.rssKb = StatusField(pid, "VmRSS");
    run.hwmKb = StatusField(pid, "VmHWM");
    run.treePssKb = 0;
    for (pid_t p : ProcessTree(pid)) run.treePssKb += PssKb(p);
  }
  if (loginPage) ::kill(pid, SIGTERM);  // closes the window as its close button does
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return run;
}

void Report(const char* what, std::vector<Run> runs) {
  std::vector<double> times;
  std::vector<long> rss, hwm;
  for (const Run& r : runs) {
    if (r.firstPaintMs < 0) continue;
    times.push_back(r.firstPaintMs);
    rss.push_back(r.rssKb);
    hwm.push_back(r.hwmKb);
  }
  if (times.empty()) {
    std::printf("%-34s no run reached its first paint\n", what);
    return;
  }
  std::sort(times.begin(), times.end());
  std::sort(rss.begin(), rss.end());
  std::sort(hwm.begin(), hwm.end());
  const size_t mid = times.size() / 2;
  std::printf("%-34s runs %2zu  first paint min %6.1f ms  median %6.1f ms  max %6.1f ms  "
              "idle VmRSS %5.1f MiB  VmHWM %5.1f MiB\n",
              what, times.size(), times.front(), times[mid], times.back(), rss[mid] / 1024.0, hwm[mid] / 1024.0);
}

void ReportBrowser(const char* what, std::vector<Run> runs) {
  std::vector<double> ready;
  std::vector<long> rss, pss;
  for (const Run& r : runs) {
    if (r.browserReadyMs < 0) continue;
    ready.push_back(r.browserReadyMs);
    rss.push_back(r.rssKb);
    pss.push_back(r.treePssKb);
  }
  if (ready.empty()) {
    std::printf("%-34s the browser never loaded its start page\n", what);
    return;
  }
  std::sort(ready.begin(), ready.end());
  std::sort(rss.begin(), rss.end());
  std::sort(pss.begin(), pss.end());
  const size_t mid = ready.size() / 2;
  std::printf("%-34s runs %2zu  start page loaded %6.1f ms after the first paint (median)  "
              "program VmRSS %5.1f MiB  with its helper processes Pss %5.1f MiB\n",
              what, ready.size(), ready[mid], rss[mid] / 1024.0, pss[mid] / 1024.0);
}

struct WholeRun {
  double paintMs = -1;
  double exitMs = -1;
  long peakKb = -1;
};

// One start of `program` that exits right after its first paint.
WholeRun StartAndExit(const std::string& program, const std::string& home, const std::string& config) {
  WholeRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(out[0]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
    ::setenv("RIVADOV_TEST_QUIT_AFTER_PAINT", "0", 1);
    ::execl(program.c_str(), program.c_str(), "--home", home.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  if (ReadUntil(out[0], output, "first paint"))
    run.paintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.paintMs >= 0) {
    run.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
  }
  ::close(out[0]);
  return run;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T(-1) : values[values.size() / 2];
}

void ReportWhole(const std::string& program, const std::vector<WholeRun>& runs) {
  std::vector<double> paint, exit;
  std::vector<long> peak;
  for (const WholeRun& r : runs) {
    if (r.exitMs < 0) continue;
    paint.push_back(r.paintMs);
    exit.push_back(r.exitMs);
    peak.push_back(r.peakKb);
  }
  std::printf("%s\n  runs %2zu  first paint median %6.1f ms  start to exit median %6.1f ms (min %6.1f)  "
              "peak memory median %5.1f MiB\n",
              program.c_str(), exit.size(), Median(paint), Median(exit),
              exit.empty() ? -1.0 : *std::min_element(exit.begin(), exit.end()), Median(peak) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<std::string> programs(argv + std::min(argc, 2), argv + argc);
  if (programs.empty()) programs.push_back(RIVADOV_DESKTOP_PATH);
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("rivadov-bench-" + std::to_string(::getpid()));
  std::vector<Run> first, later, browser;
  for (int i = 0; i < runs; ++i) {
    // A fresh program folder: the first start copies the bundled packs and scripts.
    const fs::path home = base / ("home" + std::to_string(i));
    const fs::path config = base / ("config" + std::to_string(i));
    fs::create_directories(home);
    fs::create_directories(config);
    first.push_back(StartOnce(home.string() + "/", config.string()));
    later.push_back(StartOnce(home.string() + "/", config.string()));
    browser.push_back(StartOnce(home.string() + "/", config.string(), true));
  }
  Report("first start (fresh program folder)", first);
  Report("later start", later);
  Report("login page opened after paint", browser);
  ReportBrowser("login page opened after paint", browser);

  // Start, first paint and exit, the programs in turn, each in a program folder
  // of its own that an earlier start has filled.
  std::vector<std::vector<WholeRun>> whole(programs.size());
  for (size_t p = 0; p < programs.size(); ++p) {
    const fs::path home = base / ("whole" + std::to_string(p));
    fs::create_directories(home / "config");
    StartAndExit(programs[p], home.string() + "/", (home / "config").string());
  }
  for (int i = 0; i < runs; ++i) {
    for (size_t p = 0; p < programs.size(); ++p) {
      const fs::path home = base / ("whole" + std::to_string(p));
      whole[p].push_back(StartAndExit(programs[p], home.string() + "/", (home / "config").string()));
    }
  }
  std::printf("\nstart, first paint and exit (whole process, offscreen):\n");
  for (size_t p = 0; p < programs.size(); ++p) ReportWhole(programs[p], whole[p]);
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
