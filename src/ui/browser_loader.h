// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the login page's browser: loads the browser module (Qt WebEngine) the
// first time, as the picture readers' module is loaded, so a start that never
// shows the login page never loads WebEngine.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "browser/login_browser.h"

namespace rivadov {

// The browser with its profile in `profileFolder`, or null when the module
// cannot be loaded (then `problem` says why). Window thread.
std::unique_ptr<LoginBrowser> MakeLoginBrowser(Engine& engine, const QString& profileFolder,
                                               std::string* problem = nullptr);

// Programs that carry the browser's code themselves (the browser tests) make it
// with this instead of loading the module; null restores the module.
using LoginBrowserFactory =
    std::function<std::unique_ptr<LoginBrowser>(Engine& engine, const QString& profileFolder)>;
void SetLoginBrowserFactory(LoginBrowserFactory factory);

}  // namespace rivadov
