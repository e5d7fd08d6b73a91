// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The page element dump of a large page: 5,000 elements (1,250 blocks of a
// classed box holding a link, a 100 x 100 picture and a titled text), dumped
// with a class filter as a script's getsource("item") asks for it. Times the
// window thread from the request to the finished text (one script run in
// the page and the conversion), RUNS times (default 20), offscreen.
//
//   build/bench/bench_element_dump [RUNS]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "browser/browser_host.h"
#include "browser/element_dump.h"
#include "engine/engine.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir home, config;
  setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  rivadov::PrepareBrowserEngine(true);
  QApplication app(argc, argv);
  // The engine whose window the browser belongs to: it outlives the browser.
  rivadov::Engine engine(rivadov::AppOptions{home.path().toStdString() + "/", {}});

  QString page = QStringLiteral("<html><head><title>5000</title></head><body>");
  const int blocks = 1250;  // 4 elements each
  for (int i = 0; i < blocks; ++i)
    page += QStringLiteral("<div class=\"item\"><a href=\"/album/%1\">album %1</a>"
                           "<img src=\"/p/%1.jpg\" width=\"100\" height=\"100\" alt=\"picture %1\">"
                           "<span title=\"t%1\">text %1</span></div>")
                .arg(i);
  page += QStringLiteral("</body></html>");

  rivadov::BrowserHost browser(engine, home.path() + QStringLiteral("/browser"));
  browser.View()->resize(1000, 700);
  browser.View()->show();
  QEventLoop loaded;
  QObject::connect(browser.View(), &QWebEngineView::loadFinished, &loaded, &QEventLoop::quit);
  browser.View()->setHtml(page, QUrl(QStringLiteral("http://127.0.0.1:9/")));
  QTimer::singleShot(30000, &loaded, &QEventLoop::quit);
  loaded.exec();

  const QString script = rivadov::ElementDumpScript("item", 50, 50);
  std::vector<double> times;
  std::size_t bytes = 0;
  const int elements = browser.View()->page() ? blocks * 4 : 0;
  for (int i = 0; i < runs; ++i) {
    QEventLoop done;
    QElapsedTimer timer;
    timer.start();
    std::string dump;
    browser.EvaluateText(script, [&](const std::string& text) {
      dump = text;
      done.quit();
    });
    done.exec();
    times.push_back(timer.nsecsElapsed() / 1e6);
    bytes = dump.size();
  }
  std::sort(times.begin(), times.end());
  std::printf("element dump of %d elements (%zu bytes): min %.1f ms  median %.1f ms  max %.1f ms  (%d runs)\n",
              elements, bytes, times.front(), times[times.size() / 2], times.back(), runs);
  return bytes > 0 ? 0 : 1;
}
