// Runs the browser tests inside one QApplication, offscreen unless told
// otherwise, with the browser engine set up as the program sets it up (no
// sandbox as root, which is how CI runs) and without a GPU.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/browser_host.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  rivadov::PrepareBrowserEngine(true);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
