// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// LoginBrowser: the login page's browser as the window sees it. The browser
// layer (Qt WebEngine and everything it brings) is a module of its own that the
// window loads the first time it needs a browser; this header names what the
// window asks of it and includes nothing of WebEngine, so the window, the
// program and its start never load WebEngine's libraries before then.
//
// Window thread only, like the browser itself.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace rivadov {

class LoginBrowser {
 public:
  virtual ~LoginBrowser() = default;

  // The browser's view, to be placed in the login page (the window takes it as
  // a child; the browser deletes it when it goes).
  virtual QWidget* View() const = 0;
  // The shown document's address; empty before the first page.
  virtual std::string Address() const = 0;
  // Opens an address as typed (a missing scheme is added).
  virtual void Open(const std::string& address) = 0;
  // Opens the page the browser shows first (the maker's site, else the help
  // page shipped inside the program).
  virtual void OpenStartPage() = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  virtual void Reload() = 0;

  // Runs `script` in the shown page; `done` gets its value on the window thread
  // exactly once: the value, or an invalid QVariant when the page could not
  // answer (also when the browser goes away first).
  using ValueDone = std::function<void(const QVariant&)>;
  virtual void Evaluate(const QString& script, ValueDone done) = 0;
  // The same, with the value as text ("" when it is not a string).
  virtual void EvaluateText(const QString& script, std::function<void(const std::string&)> done) = 0;
  // Renews the minimum sizes the external object's getters answer (after a
  // change of the settings).
  virtual void RenewMinimumSizes() = 0;

  // Listeners, called on the window thread for as long as the browser lives:
  // the shown address changed (the address box follows it); a document
  // finished loading (the main document, then each of its frames).
  virtual void AddAddressListener(std::function<void(const QString& url)> listener) = 0;
  virtual void AddCompletionListener(std::function<void(const std::string& address)> listener) = 0;
  // The main document finished loading (`ok`: it came), once a
  // load, before its completions.
  virtual void AddPageLoadListener(std::function<void(const std::string& address, bool ok)> listener) = 0;
  // The browser received a cookie it did not have (or a new value), after it
  // went into the program's jar; `domain` without a leading dot. Cookies the
  // program's own requests received and handed to the browser are not told.
  virtual void AddCookieListener(std::function<void(const std::string& domain)> listener) = 0;
};

class Engine;

// The browser module's entry point, looked up by this name: makes the browser
// of `engine`'s window with its profile (cookies, storage, cache) in
// `profileFolder`. The module resolves the program's own functions (the
// engine's, the cookie jar) from the program that loads it.
using MakeLoginBrowserFunction = LoginBrowser* (*)(Engine& engine, const QString& profileFolder);
inline constexpr char kMakeLoginBrowserSymbol[] = "rivadov_make_login_browser";

// Sets up the browser engine's process-wide options; call before the
// QApplication is made (it loads nothing of the engine). Chromium cannot
// sandbox its processes when the program runs as root, so the sandbox is left
// off there (added to QTWEBENGINE_CHROMIUM_FLAGS); `withoutGpu` also turns the
// GPU off (offscreen runs). Options already in the environment are kept.
void PrepareBrowserEngine(bool withoutGpu);

}  // namespace rivadov
