// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sandbox for main-window tests: a fresh engine per test with its own program
// folder and settings, an open log, no language pack unless a test loads one,
// recorded boxes instead of real ones, windows that record the addresses they
// open (RecordAddresses), and a recorder of update
// checks to give a window. The engine goes after the test's windows (it is a
// member of the fixture's base, so it outlives the members of every test).

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/sandbox.h"
#include "ui/main_frame.h"

namespace rivadov {
class MainWindow;
class QtWindowPort;
}  // namespace rivadov

namespace rivadov::test {

struct RecordedBox {
  std::string text, caption;
  unsigned type;
};

class FrameTest : public SandboxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the bundled language packs and selects one ("English", "简体中文"),
  // which the settings then name.
  void LoadBundledPacks(const char* utf8Name);
  // Log lines (text after "time|"), as UTF-8.
  std::vector<std::string> LogLines() const;
  int CountLogLines(const std::string& utf8Text) const;

  // The addresses `window` opens go to `openedAddresses` instead of the desktop.
  void RecordAddresses(MainFrame& window);

  // An update check starter that records the manual flag of each start in
  // `updateChecks` instead of checking (give it to a window before it is made).
  UpdateCheckStarter UpdateCheckRecorder();

  // The engine's program folder (native, ending with "/"); empty: Home(). A
  // test sets it in its constructor, before SetUp makes the engine.
  std::string programFolder_;
  std::unique_ptr<Engine> engine_;
  std::vector<RecordedBox> boxes;
  int boxResult = 1;
  std::vector<std::string> openedAddresses;
  std::vector<bool> updateChecks;            // the manual flag of each start
};

// Builds `window` with the Qt window port installed in its engine (returned:
// keep it as long as the window), shows it at 1000 x 700 and lets its pages fill.
std::unique_ptr<QtWindowPort> ShowMainWindow(MainWindow& window);

// UTF-8 literal as QString.
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace rivadov::test
