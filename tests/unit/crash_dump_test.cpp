// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/crash_dump.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "support/sandbox.h"

namespace rivadov {
namespace {

namespace fs = std::filesystem;

// Lists only the ".dmp" files directly in the folder, not in folders below it. Any other file
// there is left out, so the count below checks dumps alone.
std::vector<fs::path> Dumps(const std::string& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".dmp") found.push_back(entry.path());
  return found;
}

// Runs `crash` in a child process with the handlers installed; returns the
// wait status.
int RunCrashingChild(const std::string& folder, const std::function<void()>& crash) {
  // The crash runs in a forked child, so the fatal signal ends only that process. The parent then
  // reads from the wait status how the child ended.
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);  // no core files from the default actions
    ::close(STDERR_FILENO);
    // The handlers are installed and the folder is set before the crash runs, so the dump has
    // somewhere to go when the signal arrives.
    InstallCrashHandlers();
    SetCrashDumpFolder(folder);
    // If crash() returns, _exit(0) ends the child normally. The WIFSIGNALED assertion in the test
    // then fails for that case.
    crash();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each case must end the child by the same signal the crash raises. It must also leave exactly one
// dump that names the reason and has backtrace and maps sections.
TEST(CrashDump, FatalSignalsAndTerminateWriteADumpAndEndAsTheSignalWould) {
#ifdef RIVADOV_SANITIZED
  GTEST_SKIP() << "the sanitizers stop these crashes themselves (the null write is reported as undefined "
                  "behaviour and ends the process with their exit status) before the dump handler runs";
#endif
  // reason is text the dump must contain. For a signal it is the signal's name. For the exception
  // thrown on a worker thread it is the message with a prefix, and that case still ends by
  // SIGABRT.
  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
    const char* reason;
  } cases[] = {
      {"null write", [] { *static_cast<volatile int*>(nullptr) = 1; }, SIGSEGV, "SIGSEGV"},
      {"raised SIGBUS", [] { ::raise(SIGBUS); }, SIGBUS, "SIGBUS"},
      {"raised SIGFPE", [] { ::raise(SIGFPE); }, SIGFPE, "SIGFPE"},
      {"raised SIGILL", [] { ::raise(SIGILL); }, SIGILL, "SIGILL"},
      {"abort", [] { std::abort(); }, SIGABRT, "SIGABRT"},
      {"uncaught exception", [] { std::thread([] { throw std::runtime_error("boom in a worker"); }).join(); },
       SIGABRT, "uncaught exception: boom in a worker"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so Dumps sees only the file this case's child wrote.
    test::TempFolder folder;
    const int status = RunCrashingChild(folder.Path(), c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    const auto dumps = Dumps(folder.Path());
    ASSERT_EQ(dumps.size(), 1u) << c.name;  // one dump, also when terminate aborts
    const std::string text = test::ReadFileBytes(dumps[0].string());
    // When the check fails, the first 300 characters of the dump are printed to show what was
    // written.
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << "\n" << text.substr(0, 300);
    EXPECT_NE(text.find("backtrace:\n"), std::string::npos) << c.name;
    EXPECT_NE(text.find("maps:\n"), std::string::npos) << c.name;
  }
}

TEST(CrashDump, FileNameIsTheLocalTimeAndSameSecondMeansSameFile) {
  const std::time_t when = std::time(nullptr);
  struct tm local {};
  localtime_r(&when, &local);
  char expected[64];
  std::strftime(expected, sizeof expected, "%Y-%m-%d_%H-%M-%S.dmp", &local);
  SetCrashDumpFolder("/nonexistent-folder-for-dumps");  // also takes the UTC offset
  EXPECT_EQ(CrashDumpFileName(when), expected);
  // The argument is local midnight at the epoch under the offset taken when the folder was set.
  // For a zone at UTC+2 it is -7200, which must name 1970-01-01_00-00-00.
  EXPECT_EQ(CrashDumpFileName(0 - local.tm_gmtoff), "1970-01-01_00-00-00.dmp");

  // A folder that cannot take the file: no dump, no failure.
  EXPECT_EQ(WriteCrashDump("test"), "");

  test::TempFolder folder;
  SetCrashDumpFolder(folder.Path().substr(0, folder.Path().size() - 1));  // "/" is added
  const std::string first = WriteCrashDump("first");
  ASSERT_FALSE(first.empty());
  // A path ending in "/" has the folder itself as its parent_path. This checks the dump lies
  // directly in the folder even though the separator was dropped when the folder was set.
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(folder.Path()).parent_path());
  // A second write in the same second gives the same name. Only in that case is the content
  // checked.
  const std::string second = WriteCrashDump("second");
  if (second == first) {  // same second: overwritten, not appended
    const std::string text = test::ReadFileBytes(second);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_EQ(text.find("first"), std::string::npos);
  }
  // Clears the folder so the setting made here does not carry into later tests.
  SetCrashDumpFolder("");
}

}  // namespace
}  // namespace rivadov
