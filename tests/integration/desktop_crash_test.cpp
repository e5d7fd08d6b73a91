// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program as a real process on a real X server (the test runs
// there through xvfb-run, which the test list sets up; elsewhere it is
// skipped), driven with the X server's pointer and keyboard as a person
// drives it: it lists a shop and downloads its albums, is killed (SIGKILL, as
// a crash or a power cut leaves it) during the download, is started again,
// Continue is pressed on the bar that offers the cut-off download, and the
// picture folder ends with exactly the files of an uninterrupted run, byte
// for byte.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/crash_shop.h"
#include "support/proxies.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

constexpr int kAlbums = 4, kPictures = 40;

class DesktopCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("RIVADOV_TEST_ON_X") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "runs under xvfb-run (desktop_crash_xvfb)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    test::BypassProxiesForLoopback();
    shop_.Start();
    shop_.InstallScript(home_.Path());
  }

  std::map<std::string, std::string> Env() const {
    return {{"XDG_CONFIG_HOME", config_.Path()}, {"XDG_RUNTIME_DIR", config_.Path()}, {"LANG", "C.UTF-8"}};
  }

  std::unique_ptr<test::ChildProcess> Cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_.Path()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::ChildProcess>(RIVADOV_CLI_PATH, all, Env());
  }

  std::unique_ptr<test::ChildProcess> Desktop() {
    std::map<std::string, std::string> env = Env();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["RIVADOV_TEST_PLACES"] = "1";
    return std::make_unique<test::ChildProcess>(RIVADOV_DESKTOP_PATH, std::vector<std::string>{"--home", home_.Path()},
                                                env);
  }

  // Waits until the program says where `control` is, shown and enabled, and
  // gives its centre on the screen.
  static bool WaitForPlace(test::ChildProcess& program, const std::string& control, int& x, int& y) {
    const std::string marker = "rivadov: place " + control + " at ";
    if (!program.WaitForOutput(marker, 60s)) return false;
    const std::string& out = program.Out();
    std::istringstream in(out.substr(out.rfind(marker) + marker.size()));
    return static_cast<bool>(in >> x >> y);
  }

  // A click of the X server's pointer where the program says `control` is.
  static bool Press(test::ChildProcess& program, const std::string& control) {
    int x = 0, y = 0;
    if (!WaitForPlace(program, control, x, y)) return false;
    const std::string command =
        "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    return std::system(command.c_str()) == 0;
  }

  // The state of the newest run, as `rivadov-cli runs` says it.
  std::string NewestRunState() {
    auto runs = Cli({"runs"});
    if (!runs->Wait(20s) || runs->ExitStatus() != 0) return {};
    std::istringstream lines(runs->Out());
    std::string line, last;
    while (std::getline(lines, line))
      if (!line.empty()) last = line;
    std::vector<std::string> fields;
    std::istringstream cells(last);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    return fields.size() > 2 ? fields[2] : std::string();
  }

  // The pictures come slowly enough that the kill finds the download under way.
  test::CrashShop shop_{kAlbums, kPictures, 40ms};
  test::TempFolder home_, config_;
};

TEST_F(DesktopCrashTest, KilledDuringADownloadThenContinuedTheFolderEndsAsAnUninterruptedRun) {
  const std::string whole = home_.Path() + "whole", crashed = home_.Path() + "crashed";
  fs::create_directories(whole);
  fs::create_directories(crashed);
  // The settings both programs read: pictures of any size, four transfers,
  // and the desktop's picture folder.
  {
    auto settings = Cli({"settings", "minwidth=0", "minheight=0", "maxtransfers=4", "savepath=" + crashed});
    ASSERT_TRUE(settings->Wait(20s));
    ASSERT_EQ(settings->ExitStatus(), 0) << settings->Err();
  }
  // What an uninterrupted run makes.
  {
    auto cli = Cli({"download", "shop:x", "--dir", whole});
    ASSERT_TRUE(cli->Wait(120s));
    ASSERT_EQ(cli->ExitStatus(), 0) << cli->Err();
  }
  const std::map<std::string, std::string> expected = test::FolderTree(whole);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kAlbums * kPictures));
  shop_.ForgetAsked();

  // The person types the input, lists, and downloads; the program is killed
  // part-way through the pictures.
  {
    auto rivadov = Desktop();
    ASSERT_TRUE(Press(*rivadov, "edtInput")) << rivadov->Out() << rivadov->Err();
    ASSERT_EQ(std::system("xdotool key --clearmodifiers ctrl+a BackSpace type --delay 20 'shop:x'"), 0);
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    ASSERT_TRUE(Press(*rivadov, "btnDownAlbum")) << rivadov->Out() << rivadov->Err();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (test::FolderTree(crashed).size() < static_cast<size_t>(kPictures / 2) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    rivadov->Signal(SIGKILL);
    ASSERT_TRUE(rivadov->Wait(20s));
    EXPECT_EQ(rivadov->TermSignal(), SIGKILL);
  }
  const size_t partial = test::FolderTree(crashed).size();
  ASSERT_GE(partial, static_cast<size_t>(kPictures / 2));
  ASSERT_LT(partial, expected.size()) << "the download ended before the kill";
  EXPECT_EQ(NewestRunState(), "unfinished");
  RecordProperty("stored_before_kill", static_cast<int>(partial));

  // Started again: the bar offers the download, Continue takes it up.
  {
    auto rivadov = Desktop();
    ASSERT_TRUE(Press(*rivadov, "btnContinueRun")) << rivadov->Out() << rivadov->Err();
    // The bar goes once the run's listing begins.
    ASSERT_TRUE(rivadov->WaitForOutput("rivadov: place btnContinueRun off", 30s)) << rivadov->Out() << rivadov->Err();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::string state;
    while ((state = NewestRunState()) != "finished" && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(200ms);
    ASSERT_EQ(state, "finished") << rivadov->Out() << rivadov->Err();
    rivadov->Signal(SIGTERM);
    ASSERT_TRUE(rivadov->Wait(30s));
  }

  const std::map<std::string, std::string> ended = test::FolderTree(crashed);
  EXPECT_EQ(ended.size(), expected.size());
  int differing = 0;
  for (const auto& [file, bytes] : expected) {
    auto it = ended.find(file);
    if (it == ended.end() || it->second != bytes) ++differing;
    EXPECT_TRUE(it != ended.end() && it->second == bytes) << file;
  }
  for (const auto& [file, bytes] : ended) EXPECT_TRUE(expected.count(file)) << "not in an uninterrupted run: " << file;
  EXPECT_EQ(differing, 0);

  // The listing page was asked for once: Continue listed again from what the
  // journal kept. A stored picture is not asked for again; those under way at
  // the kill (at most twice the transfers) are asked for once more.
  const std::map<std::string, int> asked = shop_.Asked();
  EXPECT_EQ(asked.at("/list"), 1);
  for (const auto& [path, times] : asked)
    if (path.rfind("/p/", 0) == 0) {
      EXPECT_LE(times, 2) << path;
    }
  EXPECT_LE(shop_.AskedStartingWith("/p/"), kAlbums * kPictures + 2 * 4);
}

}  // namespace
}  // namespace rivadov
