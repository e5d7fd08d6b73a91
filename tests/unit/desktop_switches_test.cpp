// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line and its "delete" switch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>

#include "desktop/desktop_app.h"
#include "desktop/test_hooks.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;

// The hooks are read through a lookup function rather than the real environment, so each case sees
// only the variables in its map.
TEST(DesktopTestHooks, EachSwitchFromItsVariable) {
  using Vars = std::map<std::string, std::string>;
  // A name that is not in the map gives nullptr, which counts as unset. The returned c_str points
  // into the map, which outlives the call.
  auto read = [](const Vars& vars) {
    return TestHooks::FromEnvironment([&vars](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    });
  };
  // With nothing set, quitAfterPaintMs is -1 (off) and every other hook is off or empty.
  const TestHooks none = read({});
  EXPECT_EQ(none.quitAfterPaintMs, -1);
  EXPECT_FALSE(none.WatchesFirstPaint());
  EXPECT_FALSE(none.crashAfterPaint || none.loginPageAfterPaint || none.printPlaces || none.echo);
  EXPECT_EQ(none.openAddress, std::nullopt);
  EXPECT_EQ(none.busyWorkers, 0);

  const TestHooks all = read({{"RIVADOV_TEST_QUIT_AFTER_PAINT", "250"},
                              {"RIVADOV_TEST_CRASH_AFTER_PAINT", "1"},
                              {"RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT", "1"},
                              {"RIVADOV_TEST_OPEN_ADDRESS", "http://127.0.0.1:1/page"},
                              {"RIVADOV_TEST_PLACES", "1"},
                              {"RIVADOV_TEST_ECHO", "1"},
                              {"RIVADOV_TEST_BUSY_WORKERS", "3"}});
  EXPECT_EQ(all.quitAfterPaintMs, 250);
  EXPECT_TRUE(all.crashAfterPaint && all.loginPageAfterPaint && all.printPlaces && all.echo);
  EXPECT_EQ(all.openAddress, "http://127.0.0.1:1/page");
  EXPECT_EQ(all.busyWorkers, 3);
  EXPECT_TRUE(all.WatchesFirstPaint());

  // A value that is no whole number of 0 or more leaves the hook off.
  struct Case {
    // The same value feeds both a number and a flag. "0" gives a delay of 0 but leaves echo off,
    // while "7" gives 7 and turns echo on. So a flag wants a whole number above 0, while the delay
    // accepts 0.
    const char* value;
    int quitAfterPaintMs;
    bool echo;
  } cases[] = {{"0", 0, false}, {"", -1, false}, {"-5", -1, false}, {"12x", -1, false}, {"7", 7, true}};
  for (const Case& c : cases) {
    const TestHooks hooks = read({{"RIVADOV_TEST_QUIT_AFTER_PAINT", c.value}, {"RIVADOV_TEST_ECHO", c.value}});
    EXPECT_EQ(hooks.quitAfterPaintMs, c.quitAfterPaintMs) << c.value;
    EXPECT_EQ(hooks.echo, c.echo) << c.value;
    // WatchesFirstPaint follows the delay alone: it is true exactly when quitAfterPaintMs is 0 or
    // more.
    EXPECT_EQ(hooks.WatchesFirstPaint(), c.quitAfterPaintMs >= 0) << c.value;
  }
}

// "delete" counts only as the first argument, in any letter case and followed by a path. "--home"
// may stand anywhere, either as "--home /h" or "--home=/h". A bare "--home" and unknown switches
// give nothing.
TEST(DesktopArguments, HomeAndTheDeleteSwitch) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> home, deletePath;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"delete", "/tmp/old.exe"}, std::nullopt, "/tmp/old.exe"},
      {{"DeLeTe", "old.exe"}, std::nullopt, "old.exe"},
      {{"delete"}, std::nullopt, std::nullopt},               // no path: nothing to delete
      {{"deleted", "x"}, std::nullopt, std::nullopt},         // the word exactly
      {{"open", "delete", "x"}, std::nullopt, std::nullopt},  // the first argument only
      {{"delete", "a", "b"}, std::nullopt, "a"},              // the rest is ignored
      {{"--home", "/h", "delete", "/f"}, "/h", "/f"},
      {{"delete", "/f", "--home=/h2"}, "/h2", "/f"},
      {{"--home"}, std::nullopt, std::nullopt},
      {{"--verbose", "whatever"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const DesktopArguments parsed = ParseDesktopArguments(c.args);
    // The label shows the first argument and the count, to tell cases apart in failure output.
    const std::string label = c.args.empty() ? "(none)" : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
    EXPECT_EQ(parsed.home, c.home) << label;
    EXPECT_EQ(parsed.deletePath, c.deletePath) << label;
  }
}

// The remover fails on tries 1 to 3 and succeeds on the 4th. Three pauses of 20ms mean at least
// 60ms must pass.
TEST(DeleteSwitch, TriesAgainAfterEachPauseUntilTheFileIsGone) {
  int tries = 0;
  bool present = true;
  const auto start = std::chrono::steady_clock::now();
  // The third argument removes the file and returns true on success. The fourth says whether the
  // path is still there, and it is checked before each try.
  DeleteWhenPossible(
      "locked.exe", 20ms,
      [&](const std::string& path) {
        EXPECT_EQ(path, "locked.exe");
        if (++tries < 4) return false;  // still in use three times
        present = false;
        return true;
      },
      [&](const std::string&) { return present; });
  EXPECT_EQ(tries, 4);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);  // a pause after each failed try
}

// When the file is missing from the start, no removal is tried at all.
TEST(DeleteSwitch, StopsAtOnceForAMissingFileAndWhenTheFileGoesAway) {
  int tries = 0;
  DeleteWhenPossible("nothing", 1000ms, [&](const std::string&) { return ++tries, true; },
                     [](const std::string&) { return false; });
  EXPECT_EQ(tries, 0);

  // Someone else removes it while the switch waits.
  int checks = 0;
  // Worked trace: the check says present on calls 1 and 2 and absent on call 3. Each present check
  // is followed by one failed try, so tries goes from 0 to 2 and no third try is made.
  DeleteWhenPossible("vanishing", 5ms, [&](const std::string&) { return ++tries, false; },
                     [&](const std::string&) { return ++checks < 3; });
  EXPECT_EQ(tries, 2);

  test::TempFolder folder;
  const std::string file = folder.Path() + "old.bin";
  test::WriteFileBytes(file, "x");
  // Without the two functions the call works on the real file, which is gone afterwards.
  DeleteWhenPossible(file, 5ms);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A folder is no file: nothing is tried.
  DeleteWhenPossible(folder.Path(), 1000ms);
  // The folder still exists, so no removal touched it.
  EXPECT_TRUE(std::filesystem::exists(folder.Path()));
}

}  // namespace
}  // namespace rivadov
