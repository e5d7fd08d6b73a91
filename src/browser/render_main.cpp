// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-render: renders one web page in the browser engine, offscreen, and
// prints what it found as one line of JSON (page_render.h). The programs run
// it for star.renderpage, so that they never load the browser engine
// themselves for it.
//
//   rivadov-render [--timeout MS] [--quiet MS] [--cookies] URL
//
// --cookies reads the cookies to send from standard input (Netscape cookie
// file lines), never from the command line, where other users could read them.
// Exit status 0 when the page was rendered, 1 when it could not be, 2 for a
// wrong command line.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/login_browser.h"
#include "browser/page_render.h"
#include "platform/environment.h"

#if defined(RIVADOV_SANITIZED)
// Chromium inside Qt WebEngine frees some of its objects through a base of
// another size (sized delete), which AddressSanitizer reports as a type
// mismatch although the library is neither ours nor instrumented: this one
// check is off here, as in the programs that load the login page's browser.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

int Usage() {
  std::fputs("usage: rivadov-render [--timeout MS] [--quiet MS] [--cookies] URL\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  rivadov::PageRenderer::Options options;
  bool cookies = false;
  const char* address = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--timeout" || arg == "--quiet") && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (!end || *end || value < 0 || value > 600000) return Usage();
      (arg == "--timeout" ? options.timeoutMs : options.quietMs) = static_cast<int>(value);
    } else if (arg == "--cookies") {
      cookies = true;
    } else if (!arg.empty() && arg[0] != '-' && !address) {
      address = argv[i];
    } else {
      return Usage();
    }
  }
  if (!address) return Usage();

  // Nobody looks at this page: no display is needed or used.
  rivadov::SetEnvironmentVariable("QT_QPA_PLATFORM", "offscreen");
  rivadov::PrepareBrowserEngine(true);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);

  QList<rivadov::RenderCookie> given;
  if (cookies) {
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly)) given = rivadov::ParseRenderCookies(in.read(4 * 1024 * 1024));
  }
  rivadov::PageRenderer renderer(options);
  renderer.SetCookies(given);
  int status = 1;
  renderer.Render(QUrl(QString::fromUtf8(address)), [&status, &app](const rivadov::PageRenderResult& result) {
    const QByteArray line = rivadov::RenderResultJson(result) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    status = result.ok ? 0 : 1;
    app.exit(status);
  });
  app.exec();
  return status;
}
