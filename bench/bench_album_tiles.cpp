// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album page with 1,000 albums from a loopback shop: from Return in the
// input box to the last tile shown, with previews off, then with previews on
// (1,000 covers of 150 x 150) to the last preview shown. While it runs, a timer
// ticks every 5 ms on the window thread; the longest gap between two ticks says
// how long the window could not answer. Peak memory is the process's.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_album_tiles
//   xvfb-run -a build/bench/bench_album_tiles      (on a real X server)
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/settings.h"
#include "engine/engine.h"
#include "engine/window_port.h"
#include "engine/workers.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"

namespace fs = std::filesystem;
using namespace rivadov;

namespace {

constexpr int kAlbums = 1000;

std::string CoverPng() {
  QImage image(150, 150, QImage::Format_RGB32);
  image.fill(QColor(0x4A, 0x90, 0xC0));
  QPainter(&image).fillRect(30, 30, 90, 90, QColor(0xF0, 0xA0, 0x40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

long PeakMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

struct Figures {
  double tilesSeconds = 0;
  double previewsSeconds = 0;
  double longestGapMs = 0;
  long peakMb = 0;
};

int PreviewsShown(MainWindow& window) {
  auto* tiles = qobject_cast<Container*>(window.FindControl(QStringLiteral("tileLay")));
  int shown = 0;
  for (int i = 0; tiles && i < tiles->Count(); ++i) {
    auto* tile = qobject_cast<Container*>(tiles->ItemAt(i));
    Control* preview = tile ? tile->FindSubControl(QStringLiteral("albumpre")) : nullptr;
    shown += preview && !preview->GetAttribute(QStringLiteral("bkimage")).isEmpty();
  }
  return shown;
}

Figures Measure(MainWindow& window, const std::string& address, bool previews) {
  window.GetEngine().Config().SetNumber("viewstyle", previews ? 1 : 0);
  Figures f;
  QElapsedTimer clock;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double gap = sinceTick.nsecsElapsed() / 1e6;
    if (std::getenv("BENCH_GAPS") && gap > 25)
      std::fprintf(stderr, "gap %.1f ms ending at %.3f s, %d tiles\n", gap, clock.nsecsElapsed() / 1e9, window.TileCount());
    f.longestGapMs = std::max(f.longestGapMs, gap);
    sinceTick.restart();
  });
  auto* edit = qobject_cast<Edit*>(window.FindControl(QStringLiteral("edtInput")));
  edit->SetText(QString::fromStdString(address));
  ticker.start();
  sinceTick.start();
  clock.start();
  QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  // Sleeps until the next event (the ticker brings one every 5 ms): a busy
  // loop here would take a core from the workers being measured.
  const auto waitFor = [&](const std::function<bool()>& done) {
    while (!done()) {
      if (clock.elapsed() > 120000) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
  };
  if (!waitFor([&] { return window.TileCount() == kAlbums && !window.JobRunning(); })) {
    std::fprintf(stderr, "the tiles did not all come\n");
    std::exit(1);
  }
  window.repaint();
  f.tilesSeconds = clock.nsecsElapsed() / 1e9;
  if (previews) {
    QElapsedTimer poll;
    poll.start();
    int shown = 0;
    if (!waitFor(
            [&] {
              if (poll.elapsed() < 20) return false;
              poll.restart();
              shown = PreviewsShown(window);
              return shown == kAlbums;
            })) {
      std::fprintf(stderr, "only %d previews came\n", shown);
      std::exit(1);
    }
    window.repaint();
    f.previewsSeconds = clock.nsecsElapsed() / 1e9;
  }
  ticker.stop();
  f.peakMb = PeakMb();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path work = fs::temp_directory_path() / ("rivadov-bench-tiles-" + std::to_string(getpid()));
  fs::create_directories(work / "home" / "script");
  fs::create_directories(work / "config");
  fs::create_directories(work / "pics");
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  setenv("RIVADOV_HOME", (work / "home").c_str(), 1);
  QApplication app(argc, argv);

  httplib::Server server;
  // As a real shop's server does: without it every answer waits for a delayed
  // acknowledgement and the figure measures that wait.
  server.set_tcp_nodelay(true);
  const std::string cover = CoverPng();
  server.Get(R"(/cover/(\d+)\.png)", [&cover](const httplib::Request&, httplib::Response& res) {
    res.set_content(cover, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string root = "http://127.0.0.1:" + std::to_string(port);
  setenv("no_proxy", "127.0.0.1,localhost", 1);

  // The program's engine, started as the desktop program starts it.
  auto engine = std::make_unique<Engine>(AppOptions{ResolveProgramFolder(std::nullopt), {}});
  engine->Start();
  {
    std::ofstream(work / "home" / "script" / "shop.txt")
        << "function onMatch(input) return string.find(input, '" << root << "', 1, true) == 1 end\n"
        << "function onGetAlbums(input)\n"
        << "  for i = 1, " << kAlbums << " do\n"
        << "    AddOneAlbum('', 'Album ' .. i, '" << root << "/album/' .. i, '" << root
        << "/cover/' .. i .. '.png', 24, '', '', '', '1525132800', i)\n"
        << "  end\n"
        << "end\n";
    std::ofstream(work / "home" / "script" / "script.xml") << "<script name=\"shop\" desc=\"shop\" ver=\"1\"/>\r\n";
  }
  Settings& config = engine->Config();
  config.catalogue.Load(config.scriptFolder.Get());
  engine->SetBoxProvider([](const std::string&, const std::string&, unsigned) { return 1; });

  auto* window = new MainWindow(*engine);
  window->SetAddressOpener([](const std::string&) {});
  auto* windowPort = new QtWindowPort(*engine, window, window, window);
  engine->SetWindowPort(windowPort);
  window->CreateMainWindow();
  window->resize(1000, 700);
  window->show();
  QCoreApplication::processEvents();

  // How often the window is flushed to the screen while it works (BENCH_GAPS).
  struct Flushes : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::UpdateRequest) ++count;
      return false;
    }
  } flushes;
  window->installEventFilter(&flushes);
  const Figures off = Measure(*window, root + "/shop", false);
  if (std::getenv("BENCH_GAPS")) std::fprintf(stderr, "flushes: %d\n", flushes.count);
  const Figures on = Measure(*window, root + "/shop?previews", true);
  std::printf("1,000 albums, previews off: last tile after %.3f s; longest gap between ticks %.1f ms; peak %ld MB\n",
              off.tilesSeconds, off.longestGapMs, off.peakMb);
  std::printf("1,000 albums, previews on:  last tile after %.3f s, last preview after %.3f s; "
              "longest gap between ticks %.1f ms; peak %ld MB\n",
              on.tilesSeconds, on.previewsSeconds, on.longestGapMs, on.peakMb);

  windowPort->Close();
  delete window;
  engine->Shutdown();
  engine->Stop();
  delete windowPort;  // uninstalls itself from the engine
  engine.reset();
  server.stop();
  serving.join();
  fs::remove_all(work);
  return 0;
}
