// The desktop program from process start to its first painted main window, and
// the memory of the idle window. Starts `rivadov` offscreen with a fresh program
// folder and settings folder, the test switch that prints "rivadov: first paint"
// and closes the window a while later; the time runs from just before fork() to
// the line on the pipe. Memory is read from /proc/PID/status one second after
// the first paint (VmRSS now, VmHWM the peak so far).
//
//   build/bench/bench_startup [RUNS]      (default 10)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
};

long StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

Run StartOnce(const std::string& home, const std::string& config) {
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
    ::setenv("RIVADOV_TEST_QUIT_AFTER_PAINT", "1500", 1);
    ::execl(RIVADOV_DESKTOP_PATH, RIVADOV_DESKTOP_PATH, "--home", home.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  while (output.find("first paint") == std::string::npos) {
    struct pollfd p {out[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  if (output.find("first paint") != std::string::npos) {
    run.firstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.rssKb = StatusField(pid, "VmRSS");
    run.hwmKb = StatusField(pid, "VmHWM");
  }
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("rivadov-bench-" + std::to_string(::getpid()));
  std::vector<Run> first, later;
  for (int i = 0; i < runs; ++i) {
    // A fresh program folder: the first start copies the bundled packs and scripts.
    const fs::path home = base / ("home" + std::to_string(i));
    const fs::path config = base / ("config" + std::to_string(i));
    fs::create_directories(home);
    fs::create_directories(config);
    first.push_back(StartOnce(home.string() + "/", config.string()));
    later.push_back(StartOnce(home.string() + "/", config.string()));
  }
  Report("first start (fresh program folder)", first);
  Report("later start", later);
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
