// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines split by the Windows rules; children started, waited for and reaped.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/sandbox.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

TEST(SplitCommandLineTest, FollowsTheWindowsQuotingRules) {
  const std::pair<const char*, Args> cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b  ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\app.exe\" x", {"C:\\Program Files\\app.exe", "x"}},
      {"\"my prog\"suffix arg", {"my progsuffix", "arg"}},
      {"c:\\dir\\prog.exe \"a b\" c", {"c:\\dir\\prog.exe", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},                 // backslashes not before a quote stay
      {"p \"a\\\"b\"", {"p", "a\"b"}},                // \" is a quote
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},             // 3 backslashes + quote: one backslash, quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},           // 2 backslashes + quote: one backslash, quote closes
      {"p \"\"", {"p", ""}},                          // an empty argument
      {"p \"a\"\"b\"", {"p", "a\"b"}},                // "" inside quotes is a quote
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

class ProcessTest : public test::SandboxTest {
 protected:
  ChildReaper reaper_;
};

TEST_F(ProcessTest, StartsTheProgramWithItsArgumentsAndReapsIt) {
  const std::string out = Home() + "args.txt";
  SpawnResult r = StartDetachedProcess({"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "a b", "c\"d", "e\\f"}, reaper_);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.error, 0);
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(out) == "a b\nc\"d\ne\\f\n"; }));
  // Nobody waited for the child, yet it does not linger as a zombie.
  EXPECT_TRUE(test::WaitFor([&] { return ::kill(r.pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(ProcessTest, AProgramThatDoesNotExistReportsItsError) {
  SpawnResult r = StartDetachedProcess({"rivadov-no-such-program-xyz"}, reaper_);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_EQ(SystemErrorText(r.error), "No such file or directory");
  EXPECT_FALSE(StartDetachedProcess({}, reaper_).started);
  EXPECT_EQ(SystemErrorText(0), "Success");
  EXPECT_EQ(SystemErrorText(987654), "No text found for this error number.");
}

TEST_F(ProcessTest, RunAndWaitWaitsUpToTheTimeOut) {
  RunResult done = RunProcessAndWait({"sh", "-c", "exit 3"}, -1ms, reaper_);
  EXPECT_TRUE(done.started);
  EXPECT_TRUE(done.finished);
  EXPECT_TRUE(WIFEXITED(done.exitStatus));
  EXPECT_EQ(WEXITSTATUS(done.exitStatus), 3);

  // The children wait until the test lets them go (at most ten seconds), so
  // "still running" does not depend on timing.
  const std::string go = Home() + "go";
  const std::string gated = "i=0; while [ ! -e \"$0\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; echo x > \"$1\"";
  RunResult late = RunProcessAndWait({"sh", "-c", gated, go, Home() + "late1.txt"}, 0ms, reaper_);
  EXPECT_TRUE(late.started);
  EXPECT_FALSE(late.finished);
  RunResult timedOut = RunProcessAndWait({"sh", "-c", gated, go, Home() + "late2.txt"}, 100ms, reaper_);
  EXPECT_TRUE(timedOut.started);
  EXPECT_FALSE(timedOut.finished);
  EXPECT_FALSE(std::filesystem::exists(Home() + "late1.txt"));
  test::WriteFileBytes(go, "");
  for (const char* name : {"late1.txt", "late2.txt"})
    EXPECT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(Home() + name) == "x\n"; })) << name;

  EXPECT_FALSE(RunProcessAndWait({"rivadov-no-such-program-xyz"}, -1ms, reaper_).started);
}

// A wait without limit ends when its owner says stop (the script that ran the
// batch was stopped); the child is left to run and reaped when it ends.
TEST_F(ProcessTest, AStopEndsAWaitWithoutLimit) {
  const std::string go = Home() + "go";
  const std::string gated = "i=0; while [ ! -e \"$0\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done";
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  RunResult stopped = RunProcessAndWait({"sh", "-c", gated, go}, -1ms, reaper_, &stop);
  stopper.join();
  EXPECT_TRUE(stopped.started);
  EXPECT_FALSE(stopped.finished);
  EXPECT_EQ(reaper_.Watching(), 1u);
  test::WriteFileBytes(go, "");
  EXPECT_TRUE(test::WaitFor([&] { return reaper_.Watching() == 0; }));
}

// The reaper's thread is its owner's: it ends with the reaper, also while a
// child still runs (which the system reaps once the program has ended).
TEST_F(ProcessTest, AReaperGoesAtOnceWhileItsChildStillRuns) {
  SpawnResult child;
  {
    ChildReaper reaper;
    child = StartDetachedProcess({"sleep", "30"}, reaper);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(reaper.Watching(), 1u);
  }  // joins its thread without waiting for the child
  EXPECT_EQ(::kill(child.pid, 0), 0);  // still there, still ours
  ::kill(child.pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(::waitpid(child.pid, &status, 0), child.pid);
}

// A run that captures: the input reaches the child's standard input, its
// output and the end of its errors come back, and the environment given
// replaces ours; a child that outlives the time-out, writes too much or is
// stopped is ended with the processes it started, and none is left behind.
TEST_F(ProcessTest, ACapturingRunHandsOverItsStreamsAndEndsWhatOverstays) {
  const std::string big(300000, 'x');  // more than a pipe holds
  CapturedRun echoed = RunProcessCapturing({"sh", "-c", "cat; echo \"$RIVADOV_X\" >&2; exit 4"},
                                           {"RIVADOV_X=given"}, big, 1 << 20, 20s);
  EXPECT_TRUE(echoed.started);
  EXPECT_TRUE(echoed.finished);
  EXPECT_EQ(WaitStatusText(echoed.exitStatus), "exit status 4");
  EXPECT_TRUE(echoed.output == big);
  EXPECT_EQ(echoed.errors, "given\n");

  // A child that started one of its own, which outlives both: the grandchild
  // notes its pid, and must be gone with the group once the run returns.
  const std::string pidFile = Home() + "grandchild.pid";
  const std::string lingering = "sleep 30 & echo $! > \"$0\"; wait";
  // The run is stopped once the grandchild is there (a time-out could come
  // before the shell started it on a loaded machine).
  std::atomic<bool> grandchildThere{false};
  std::thread watcher([&] {
    test::WaitFor([&] { return std::filesystem::exists(pidFile) && !test::ReadFileBytes(pidFile).empty(); });
    grandchildThere = true;
  });
  CapturedRun late = RunProcessCapturing({"sh", "-c", lingering, pidFile}, {}, "", 1024, 20s, &grandchildThere);
  watcher.join();
  EXPECT_TRUE(late.started);
  EXPECT_FALSE(late.finished);
  ASSERT_TRUE(std::filesystem::exists(pidFile));
  const pid_t grandchild = std::stoi(test::ReadFileBytes(pidFile));
  EXPECT_TRUE(test::WaitFor([&] { return ::kill(grandchild, 0) != 0; }));

  // A child that outlives the time-out is ended.
  CapturedRun overstaying = RunProcessCapturing({"sleep", "30"}, {}, "", 1024, 200ms);
  EXPECT_TRUE(overstaying.started);
  EXPECT_FALSE(overstaying.finished);
  EXPECT_FALSE(overstaying.stopped);

  CapturedRun flood = RunProcessCapturing({"sh", "-c", "yes"}, {}, "", 4096, 20s);
  EXPECT_TRUE(flood.outputCut);
  EXPECT_FALSE(flood.finished);
  EXPECT_EQ(flood.output.size(), 4096u);

  std::atomic<bool> stop{true};
  CapturedRun stopped = RunProcessCapturing({"sleep", "30"}, {}, "", 1024, 20s, nullptr, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.finished);

  CapturedRun missing = RunProcessCapturing({"rivadov-no-such-program-xyz"}, {}, "", 1024, 20s);
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
}  // namespace rivadov
