// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Popup menus opened and closed one after another: 1,000 of each of the three
// menus (main, share, album list), each built from its layout, shown, closed
// and deleted. Reports the time per opening and the process's resident memory
// after a warm-up of 100 openings and after all of them: the difference is
// what the openings keep (nothing, when no menu leaks).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_menus
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "ui/popup_menu.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"

namespace fs = std::filesystem;
using namespace rivadov;

namespace {

// Resident memory now, in kibibytes.
long ResidentKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Opens and closes `count` menus of the layout; false when one did not open or close.
bool OpenAndClose(MainWindow& window, const char* layout, int kind, const char* anchorName, int count) {
  Control* anchor = window.FindControl(QLatin1String(anchorName));
  for (int i = 0; i < count; ++i) {
    QPointer<PopupMenu> menu = ShowPopupMenuAt(QLatin1String(layout), kind, &window, anchor, QPoint(200, 150));
    if (!menu) return false;
    QCoreApplication::processEvents();
    menu->CloseMenu();
    for (int spins = 0; menu && spins < 1000; ++spins) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
    if (menu) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform says for every menu that it cannot raise or grab.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path work = fs::temp_directory_path() / ("rivadov-bench-menus-" + std::to_string(getpid()));
  fs::create_directories(work / "home");
  fs::create_directories(work / "config");
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  setenv("RIVADOV_HOME", (work / "home").c_str(), 1);
  QApplication app(argc, argv);
  // The program's engine, started as the desktop program starts it.
  auto engine = std::make_unique<Engine>(AppOptions{ResolveProgramFolder(std::nullopt), {}});
  engine->Start();
  engine->SetBoxProvider([](const std::string&, const std::string&, unsigned) { return 1; });

  auto* window = new MainWindow(*engine);
  window->SetAddressOpener([](const std::string&) {});
  window->CreateMainWindow();
  window->show();
  QCoreApplication::processEvents();

  struct Menu {
    const char* layout;
    int kind;
    const char* anchor;
  } menus[] = {{"menu.xml", kMainMenu, "menubtn"},
               {"menushare.xml", kShareMenu, "btnShare"},
               {"menulist.xml", kAlbumListMenu, "tileLay"}};
  constexpr int kWarmUp = 100;
  // BENCH_OPENINGS: another count, to see whether what is kept grows with it.
  const int kOpenings = std::getenv("BENCH_OPENINGS") ? std::atoi(std::getenv("BENCH_OPENINGS")) : 1000;
  int failed = 0;
  for (const Menu& m : menus) {
    if (!OpenAndClose(*window, m.layout, m.kind, m.anchor, kWarmUp)) ++failed;
  }
  const long before = ResidentKb();
  QElapsedTimer clock;
  clock.start();
  for (const Menu& m : menus) {
    if (!OpenAndClose(*window, m.layout, m.kind, m.anchor, kOpenings)) ++failed;
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  const long after = ResidentKb();
  std::printf("menus: %d openings and closings (%d of each menu) after %d of each to warm up\n", 3 * kOpenings,
              kOpenings, kWarmUp);
  std::printf("  time per opening and closing: %.2f ms\n", seconds * 1000 / (3 * kOpenings));
  std::printf("  resident memory: %ld KiB before, %ld KiB after (%+ld KiB)\n", before, after, after - before);
  if (failed) std::printf("  %d menus did not open or close\n", failed);

  delete window;
  engine->Shutdown();
  engine->Stop();
  engine.reset();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return failed ? 1 : 0;
}
