// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's test hooks: switches that exist only so that tests and
// the benchmark can drive the real program as a process (no person uses them;
// nothing else reads them). They are environment variables, read once when the
// program starts:
//   RIVADOV_TEST_QUIT_AFTER_PAINT=MS  print "rivadov: first paint" on standard
//       output when the main window has first painted, then close it MS later;
//   RIVADOV_TEST_CRASH_AFTER_PAINT=1  raise SIGSEGV after the first paint;
//   RIVADOV_TEST_BUSY_WORKERS=N       start N workers that call the window port
//       without pause until the process ends (shut-down while workers run);
//   RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT=1  show the login page after the first
//       paint (print "rivadov: browser ready" once its start page is there);
//   RIVADOV_TEST_OPEN_ADDRESS=URL     then open that address in it;
//   RIVADOV_TEST_PLACES=1             print where the album page's input box and
//       buttons are on the screen whenever one is shown or hidden, enabled or
//       disabled ("rivadov: place NAME at X Y" or "rivadov: place NAME off"),
//       so that a test can press them with the X server's pointer;
//   RIVADOV_TEST_ECHO=1               print every status line and message on
//       standard output ("rivadov: status: TEXT", "rivadov: message KIND: TEXT").
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rivadov {

struct TestHooks {
  int quitAfterPaintMs = -1;  // negative: the window stays
  bool crashAfterPaint = false;
  bool loginPageAfterPaint = false;
  std::optional<std::string> openAddress;
  bool printPlaces = false;
  bool echo = false;
  int busyWorkers = 0;

  // True when something is to happen at the first paint.
  bool WatchesFirstPaint() const { return quitAfterPaintMs >= 0 || crashAfterPaint || loginPageAfterPaint; }

  // The hooks as the environment sets them; `lookUp` answers a variable's
  // value or null (default: the process's environment). A number that does
  // not read as a whole number of 0 or more leaves its hook off.
  static TestHooks FromEnvironment(const std::function<const char*(const char*)>& lookUp = {});
};

}  // namespace rivadov
