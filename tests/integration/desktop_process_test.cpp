// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program as a process: started offscreen with its own program
// folder and settings folder, closed by the test switch after its first paint.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "core/product.h"
#include "support/http_server.h"
#include "support/sandbox.h"
#include "support/small_disk.h"

namespace rivadov {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One run of `rivadov`, standard output captured.
class DesktopProcess {
 public:
  DesktopProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::close(out[0]);
      struct rlimit none {0, 0};
      ::setrlimit(RLIMIT_CORE, &none);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(RIVADOV_DESKTOP_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(RIVADOV_DESKTOP_PATH, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~DesktopProcess() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Reads standard output until it holds `text` or the time is up.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd p {out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[512];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return output_.find(text) != std::string::npos;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  bool Running() {
    if (finished_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) finished_ = true;
    return !finished_;
  }
  // Waits for the end; false when it did not end in time (then it is killed).
  bool Wait(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  pid_t Pid() const { return pid_; }
  int Status() const { return status_; }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool finished_ = false;
  std::string output_;
};

class DesktopProcessTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env(int quitAfterMs) {
    return {{"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_CONFIG_HOME", config_.Path()},
            {"XDG_RUNTIME_DIR", config_.Path()},
            {"RIVADOV_HOME", home_.Path()},
            {"RIVADOV_TEST_QUIT_AFTER_PAINT", std::to_string(quitAfterMs)}};
  }
  std::vector<std::string> Home() { return {"--home", home_.Path()}; }
  // The log's lines, text after "time|", as UTF-8.
  std::vector<std::string> LogLines() {
    const std::string bytes = test::ReadFileBytes(home_.Path() + "zizezidaz.txt");
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    std::vector<std::string> lines;
    size_t start = text.size() && text[0] == 0xFEFF ? 1 : 0;
    while (start < text.size()) {
      size_t end = text.find(u"\r\n", start);
      if (end == std::u16string::npos) end = text.size();
      std::u16string line = text.substr(start, end - start);
      const size_t bar = line.find(u'|');
      std::string utf8;
      for (char16_t c : line.substr(bar == std::u16string::npos ? 0 : bar + 1))
        utf8 += c < 0x80 ? static_cast<char>(c) : '?';  // the checks look at ASCII lines
      lines.push_back(utf8);
      start = end + 2;
    }
    return lines;
  }
  int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  std::vector<fs::path> Dumps() {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(home_.Path()))
      if (e.path().extension() == ".dmp") found.push_back(e.path());
    return found;
  }

  const std::string kFirstLine = std::string("init Rivadov ") + product::Version() + ", built " + product::BuildDate();
  test::TempFolder home_;
  test::TempFolder config_;
};

TEST_F(DesktopProcessTest, StartUpWritesTheLogsFirstLineAndShutDownItsExit) {
  DesktopProcess rivadov(Home(), Env(100));
  ASSERT_TRUE(rivadov.WaitForOutput("rivadov: first paint\n"));
  ASSERT_TRUE(rivadov.Wait());
  ASSERT_TRUE(WIFEXITED(rivadov.Status()));
  EXPECT_EQ(WEXITSTATUS(rivadov.Status()), 0);
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), kFirstLine);
  EXPECT_EQ(lines.back(), "exit");
  // The bundled packs and scripts were installed into the program folder.
  EXPECT_TRUE(fs::exists(home_.Path() + "lang/en.xml"));
  EXPECT_TRUE(fs::exists(home_.Path() + "script/script.xml"));
  EXPECT_TRUE(Dumps().empty());
  // Settings are stored in the settings folder, never in the program folder.
  EXPECT_FALSE(fs::exists(home_.Path() + "zizezidaz.ini"));
}

// The program's own version and build day, never what scripts are told, and
// without a display: nothing else starts.
TEST_F(DesktopProcessTest, VersionIsTheProgramsOwnAndNeedsNoDisplay) {
  DesktopProcess rivadov({"--version"}, {{"QT_QPA_PLATFORM", "no-such-platform"}, {"DISPLAY", ""}});
  ASSERT_TRUE(rivadov.WaitForOutput("\n"));
  ASSERT_TRUE(rivadov.Wait());
  ASSERT_TRUE(WIFEXITED(rivadov.Status()));
  EXPECT_EQ(WEXITSTATUS(rivadov.Status()), 0);
  EXPECT_EQ(rivadov.Output(), std::string("rivadov ") + product::Version() + " (built " + product::BuildDate() + ")\n");
  EXPECT_TRUE(std::regex_match(product::BuildDate(), std::regex(R"(20\d\d-\d\d-\d\d)"))) << product::BuildDate();
  EXPECT_STRNE(product::Version(), product::kVersionText);
}

TEST_F(DesktopProcessTest, TerminationSignalsCloseTheWindowAndShutDownInOrder) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    DesktopProcess rivadov(Home(), Env(20000));
    ASSERT_TRUE(rivadov.WaitForOutput("first paint"));
    rivadov.Signal(sig);
    ASSERT_TRUE(rivadov.Wait(10s)) << sig;
    EXPECT_TRUE(WIFEXITED(rivadov.Status()) && WEXITSTATUS(rivadov.Status()) == 0) << sig;
    EXPECT_EQ(LogLines().back(), "exit") << sig;
  }
}

TEST_F(DesktopProcessTest, TwoStartsGiveTwoWindowsAtTheSameTime) {
  DesktopProcess first(Home(), Env(3000));
  ASSERT_TRUE(first.WaitForOutput("first paint"));
  DesktopProcess second(Home(), Env(100));
  ASSERT_TRUE(second.WaitForOutput("first paint"));
  EXPECT_TRUE(first.Running());  // both windows are open now
  ASSERT_TRUE(second.Wait());
  ASSERT_TRUE(first.Wait());
  EXPECT_TRUE(WIFEXITED(first.Status()) && WEXITSTATUS(first.Status()) == 0);
  EXPECT_TRUE(WIFEXITED(second.Status()) && WEXITSTATUS(second.Status()) == 0);
  const auto lines = LogLines();
  EXPECT_EQ(Count(lines, kFirstLine), 2);
  EXPECT_EQ(Count(lines, "exit"), 2);
}

// Makes the file impossible to remove until Unblock; false when this machine
// offers no way to (then the test only checks the removal).
class Blocker {
 public:
  explicit Blocker(const std::string& file) : file_(file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!immutable_ && ::geteuid() != 0) {
      folder_ = fs::path(file).parent_path().string();
      readOnlyFolder_ = ::chmod(folder_.c_str(), 0555) == 0;
    }
  }
  ~Blocker() { Unblock(); }
  bool Blocking() const { return immutable_ || readOnlyFolder_; }
  void Unblock() {
    if (immutable_) {
      const int fd = ::open(file_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
      immutable_ = false;
    }
    if (readOnlyFolder_) {
      ::chmod(folder_.c_str(), 0755);
      readOnlyFolder_ = false;
    }
  }

 private:
  std::string file_, folder_;
  bool immutable_ = false;
  bool readOnlyFolder_ = false;
};

TEST_F(DesktopProcessTest, DeleteSwitchRemovesTheFileOnceItCanAndTheProgramRunsNormally) {
  test::TempFolder folder;
  const std::string file = folder.Path() + "old version.exe";
  test::WriteFileBytes(file, "old");
  Blocker blocker(file);
  const bool blocked = blocker.Blocking();
  std::vector<std::string> args = Home();
  args.insert(args.end(), {"DELETE", file});
  DesktopProcess rivadov(args, Env(4000));
  ASSERT_TRUE(rivadov.WaitForOutput("first paint"));
  if (blocked) {
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(fs::exists(file));  // tried and failed, and it keeps trying
    blocker.Unblock();
  }
  EXPECT_TRUE(test::WaitFor([&] { return !fs::exists(file); }, 3s));
  ASSERT_TRUE(rivadov.Wait());
  EXPECT_TRUE(WIFEXITED(rivadov.Status()) && WEXITSTATUS(rivadov.Status()) == 0);
  EXPECT_EQ(LogLines().back(), "exit");
  if (!blocked) GTEST_SKIP() << "no way to keep a file from being removed here; only the removal was checked";
}

TEST_F(DesktopProcessTest, DeleteSwitchWithAMissingFileStartsNormally) {
  std::vector<std::string> args = Home();
  args.insert(args.end(), {"delete", home_.Path() + "no such file"});
  DesktopProcess rivadov(args, Env(100));
  ASSERT_TRUE(rivadov.WaitForOutput("first paint"));
  ASSERT_TRUE(rivadov.Wait());
  EXPECT_TRUE(WIFEXITED(rivadov.Status()) && WEXITSTATUS(rivadov.Status()) == 0);
}

TEST_F(DesktopProcessTest, ACrashLeavesATimeStampedDumpInTheProgramFolder) {
  auto env = Env(5000);
  env["RIVADOV_TEST_CRASH_AFTER_PAINT"] = "1";
  DesktopProcess rivadov(Home(), env);
  ASSERT_TRUE(rivadov.Wait());
  ASSERT_TRUE(WIFSIGNALED(rivadov.Status()));
  EXPECT_EQ(WTERMSIG(rivadov.Status()), SIGSEGV);
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  const std::string name = dumps[0].filename().string();
  // "%Y-%m-%d_%H-%M-%S.dmp"
  ASSERT_EQ(name.size(), 23u) << name;
  for (size_t i : {4u, 7u}) EXPECT_EQ(name[i], '-') << name;
  EXPECT_EQ(name[10], '_') << name;
  const std::string text = test::ReadFileBytes(dumps[0].string());
  EXPECT_NE(text.find("SIGSEGV"), std::string::npos);
  EXPECT_NE(text.find("backtrace:"), std::string::npos);
}

TEST_F(DesktopProcessTest, ClosingTheWindowWhileWorkersRunEndsCleanly) {
  auto env = Env(300);
  env["RIVADOV_TEST_BUSY_WORKERS"] = "4";
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    DesktopProcess rivadov(Home(), env);
    ASSERT_TRUE(rivadov.Wait(20s)) << "run " << run << " hangs";
    EXPECT_TRUE(WIFEXITED(rivadov.Status()) && WEXITSTATUS(rivadov.Status()) == 0) << run;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << run;
    const auto lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit") << run;
    EXPECT_GT(Count(lines, "busy worker 0 round 1"), 0) << run;  // they did run
  }
  EXPECT_TRUE(Dumps().empty());
}

// A program folder on a read-only disk: the command line refuses it with the
// reason, and the window says the same reason once it shows (the status line
// and an error box).
TEST_F(DesktopProcessTest, AReadOnlyProgramFolderIsSaidInTheWindow) {
  test::SmallDisk readOnly(64 * 1024, /*readOnly=*/true);
  RIVADOV_REQUIRE_SMALL_DISK(readOnly);
  auto env = Env(20000);
  env["RIVADOV_TEST_ECHO"] = "1";
  env["RIVADOV_HOME"] = readOnly.Path();
  DesktopProcess rivadov({"--home", readOnly.Path()}, env);
  const std::string said = "The program folder " + readOnly.Path() + " cannot be used: Read-only file system";
  ASSERT_TRUE(rivadov.WaitForOutput("rivadov: status: " + said)) << rivadov.Output();
  EXPECT_TRUE(rivadov.WaitForOutput("rivadov: message 7: " + said)) << rivadov.Output();
  EXPECT_TRUE(rivadov.Running());  // the window stays, with the box
}

// The libraries mapped into a process, by file name.
std::string MappedLibraries(pid_t pid) { return test::ReadFileBytes("/proc/" + std::to_string(pid) + "/maps"); }

bool MapsBrowserEngine(const std::string& maps) {
  return maps.find("libQt6WebEngineCore") != std::string::npos || maps.find("librivadov-browser") != std::string::npos;
}

// The start does not pay for the browser: at its first paint the program has
// not loaded Qt WebEngine (nor Qt Quick, which it brings); opening the login
// page loads it then.
TEST_F(DesktopProcessTest, TheBrowserIsLoadedOnlyWhenTheLoginPageIsShown) {
  DesktopProcess plain(Home(), Env(3000));
  ASSERT_TRUE(plain.WaitForOutput("first paint"));
  const std::string atPaint = MappedLibraries(plain.Pid());
  ASSERT_NE(atPaint.find("libQt6Widgets"), std::string::npos) << "the maps could not be read";
  EXPECT_FALSE(MapsBrowserEngine(atPaint));
  EXPECT_EQ(atPaint.find("libQt6Quick"), std::string::npos);
  ASSERT_TRUE(plain.Wait());

  auto env = Env(20000);
  env["RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT"] = "1";
  DesktopProcess login(Home(), env);
  ASSERT_TRUE(login.WaitForOutput("first paint"));
  ASSERT_TRUE(login.WaitForOutput("browser ready", 60s)) << login.Output();
  EXPECT_TRUE(MapsBrowserEngine(MappedLibraries(login.Pid())));
  login.Signal(SIGTERM);
  ASSERT_TRUE(login.Wait());
  EXPECT_EQ(LogLines().back(), "exit");
}

// Under a real X server (the test runs there through xvfb-run, which sets
// RIVADOV_TEST_ON_X; elsewhere it is skipped): the main window keeps its one
// native window when the browser first appears in it.
TEST_F(DesktopProcessTest, TheMainWindowKeepsItsNativeWindowWhenTheBrowserAppears) {
  if (!std::getenv("RIVADOV_TEST_ON_X")) GTEST_SKIP() << "runs under xvfb-run (desktop_native_window_xvfb)";
  auto env = Env(20000);
  env["QT_QPA_PLATFORM"] = "xcb";
  env["RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT"] = "1";
  DesktopProcess rivadov(Home(), env);
  ASSERT_TRUE(rivadov.WaitForOutput("browser ready", 60s)) << rivadov.Output();
  const std::string& out = rivadov.Output();
  auto number = [&out](const std::string& marker) {
    const size_t at = out.find(marker);
    return at == std::string::npos ? std::string() : out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
  };
  const std::string before = number("rivadov: window ");
  const std::string after = number("rivadov: browser ready, window ");
  ASSERT_FALSE(before.empty()) << out;
  EXPECT_EQ(before, after) << out;
  rivadov.Signal(SIGTERM);
  ASSERT_TRUE(rivadov.Wait());
  EXPECT_TRUE(Dumps().empty());
}

// Cookie changes a page makes in the login page's browser reach cookies.txt
// even when the program ends within the second the jar waits between writes:
// a second cookie set 100 ms after the first, and a log-in cookie removed
// 300 ms after it was set (a log-out that must not come back at the next start).
TEST_F(DesktopProcessTest, CookieChangesOfTheLastSecondAreKeptAtExit) {
  test::TestHttpServer server;
  std::atomic<bool> done{false};
  server.Server().Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><script>"
                    "document.cookie = 'first=1; max-age=3600; path=/';"
                    "document.cookie = 'login=yes; max-age=3600; path=/';"
                    "setTimeout(function () { document.cookie = 'second=2; max-age=3600; path=/'; }, 100);"
                    "setTimeout(function () {"
                    "  document.cookie = 'login=; max-age=0; path=/';"
                    "  fetch('/done');"
                    "}, 300);"
                    "</script>cookies</body></html>",
                    "text/html");
  });
  server.Server().Get("/done", [&done](const httplib::Request&, httplib::Response& res) {
    done = true;
    res.set_content("ok", "text/plain");
  });
  server.Start();
  auto env = Env(60000);
  env["RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT"] = "1";
  env["RIVADOV_TEST_OPEN_ADDRESS"] = server.Url("/cookies");
  env["no_proxy"] = "127.0.0.1,localhost";
  DesktopProcess rivadov(Home(), env);
  ASSERT_TRUE(rivadov.WaitForOutput("browser ready", 60s)) << rivadov.Output();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(done.load()) << "the page never ran its script";
  std::this_thread::sleep_for(200ms);  // the browser's cookie store tells the program
  rivadov.Signal(SIGTERM);
  ASSERT_TRUE(rivadov.Wait(20s));
  EXPECT_EQ(LogLines().back(), "exit");
  const std::string jar = test::ReadFileBytes(home_.Path() + "cookies.txt");
  EXPECT_NE(jar.find("\tfirst\t1"), std::string::npos) << jar;
  EXPECT_NE(jar.find("\tsecond\t2"), std::string::npos) << jar;
  EXPECT_EQ(jar.find("\tlogin\t"), std::string::npos) << jar;
}

}  // namespace
}  // namespace rivadov
