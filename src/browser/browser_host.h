// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// BrowserHost: the login page's browser with everything it carries: the view
// (BrowserView), a persistent profile in the program folder (so a login
// survives a restart), the external object on a QWebChannel, the cookie
// hand-over with the program's jar, and page-script requests that answer
// later. Window thread only; workers reach it through the window port.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "browser/browser_view.h"
#include "browser/login_browser.h"

class QUrl;
class QWebChannel;
class QWebEngineProfile;

namespace rivadov {

class Engine;
struct AppInfo;

class CookieSync;
class ExternalObject;

class BrowserHost : public QObject, public LoginBrowser {
  Q_OBJECT

 public:
  // `profileFolder`: where the browser keeps its cookies, storage and cache.
  // The browser of `engine`'s window, with its profile in `profileFolder`.
  BrowserHost(Engine& engine, const QString& profileFolder, QObject* parent = nullptr);
  // Answers the requests still waiting for the page (with nothing), then
  // closes the view and its pop-ups before the profile.
  ~BrowserHost() override;

  BrowserView* View() const override { return view_; }
  ExternalObject* External() const { return external_; }
  QWebEngineProfile* Profile() const { return profile_; }

  // The shown document's address; empty before the first page.
  std::string Address() const override;
  // Opens an address as typed (a missing scheme is added).
  void Open(const std::string& address) override;
  void OpenStartPage() override;
  void Back() override;
  void Forward() override;
  void Reload() override;

  // Runs `script` in the shown page; `done` gets its value on the window thread
  // exactly once: the value, or an invalid QVariant when the page could not
  // answer (also when the host goes away first).
  void Evaluate(const QString& script, ValueDone done) override;
  // The same, with the value as text ("" when it is not a string).
  void EvaluateText(const QString& script, std::function<void(const std::string&)> done) override;

  // Renews the minimum sizes the external object's getters answer (after a
  // change of the settings).
  void RenewMinimumSizes() override;
  void AddAddressListener(std::function<void(const QString& url)> listener) override;
  void AddCompletionListener(std::function<void(const std::string& address)> listener) override;
  void AddPageLoadListener(std::function<void(const std::string& address, bool ok)> listener) override;
  void AddCookieListener(std::function<void(const std::string& domain)> listener) override;
  // Requests that wait for the page's answer now.
  int PendingRequests() const { return static_cast<int>(pending_->size()); }

 signals:
  // The shown address changed (the address box follows it).
  void addressChanged(const QString& url);
  // A document finished loading: the main document, then each of its frames
  // (addresses). WebEngine reports only the main document's end; the
  // frames' addresses are read from the page at that moment.
  void documentCompleted(const std::string& address);
  // The main document finished loading (`ok`: it came).
  void pageLoaded(const std::string& address, bool ok);

 private:
  void LoadFinished(bool ok);
  // The program folder's help folder (where the first start copies the help
  // page), as a native path.
  QString HelpFolder() const;

  Engine& engine_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<BrowserView> view_;
  QWebChannel* channel_ = nullptr;
  ExternalObject* external_ = nullptr;
  CookieSync* cookies_ = nullptr;
  using Pending = std::map<int, ValueDone>;
  std::shared_ptr<Pending> pending_;
  int nextRequest_ = 1;
};

// Whether page script of `url` may call the external object: a page of a web
// site (http:, https:), or the shipped help page (from the program's resources,
// or a file inside `helpFolder`, links resolved). Never another file: page,
// data:, about: or any other.
bool ExternalAllowedFor(const QUrl& url, const QString& helpFolder);

// The page the browser shows first: the maker's site root when there is one,
// otherwise the help page shipped inside the program, in the language of the
// pack at `packPath` ("lang/zh_CN.xml" gives "help/index.zh_CN.html") when
// the program has one, else in English.
QString BrowserStartPage(const AppInfo& info, const std::string& packPath = {});
// Whether `url` is one of the help pages shipped inside the program (an
// address the address box never shows).
bool IsShippedHelpPage(const QUrl& url);

}  // namespace rivadov
