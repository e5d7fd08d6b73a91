// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The browser engine's process-wide options. Part of the program itself, not of
// the browser module: they must be set before the QApplication exists, long
// before the module is loaded.
#include "browser/login_browser.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace rivadov {

void PrepareBrowserEngine(bool withoutGpu) {
  const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  std::string flags = given ? given : "";
  auto add = [&flags](const char* flag) {
    if (flags.find(flag) == std::string::npos) flags += std::string(flags.empty() ? "" : " ") + flag;
  };
  if (RunningAsAdministrator()) add("--no-sandbox");
  if (withoutGpu) add("--disable-gpu");
  if (!flags.empty()) SetEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // WebEngine shares its OpenGL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace rivadov
