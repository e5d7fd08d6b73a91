// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the browser module (librivadov-browser.so), which the
// window loads the first time it needs the login page's browser. Everything
// else of the program (the engine's settings and album lists, the cookie jar)
// the module takes from the program that loads it.
#include "browser/browser_host.h"
#include "browser/login_browser.h"

extern "C" __attribute__((visibility("default"))) rivadov::LoginBrowser* rivadov_make_login_browser(
    rivadov::Engine& engine, const QString& profileFolder) {
  return new rivadov::BrowserHost(engine, profileFolder);
}
