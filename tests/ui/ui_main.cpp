// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the toolkit, window and browser tests inside one QApplication
// (offscreen unless told otherwise).

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/login_browser.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Showing the login page makes its browser: the engine is set up as the
  // program sets it up, without a GPU.
  rivadov::PrepareBrowserEngine(true);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
