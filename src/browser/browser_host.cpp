// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/browser_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <string>

#include "core/network_identity.h"
#include "engine/engine.h"
#include "browser/browser_view.h"
#include "browser/cookie_sync.h"
#include "browser/element_dump.h"
#include "browser/external_object.h"
#include "platform/files.h"
#include "platform/qt_text.h"

// The shipped help page lives in this static library's resources, which must
// be registered by name.
static void InitBrowserResources() { Q_INIT_RESOURCE(browser); }

namespace rivadov {

namespace {

// The proxy of every page the browser loads (Qt WebEngine reads it once, when
// its first profile is made).
void UseProxyForBrowser(const ProxySetting& proxy) {
  switch (proxy.kind) {
    case ProxySetting::kFromEnvironment:
      // The system's, as the browser always did.
      return;
    case ProxySetting::kNone:
      QNetworkProxyFactory::setUseSystemConfiguration(false);
      QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      return;
    case ProxySetting::kHttp:
    case ProxySetting::kSocks5h:
      // The browser takes the kind, host and port; it asks for the user and
      // password when the proxy wants them (BrowserView::AnswerProxy).
      QNetworkProxyFactory::setUseSystemConfiguration(false);
      QNetworkProxy::setApplicationProxy(
          QNetworkProxy(proxy.kind == ProxySetting::kHttp ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy,
                        QString::fromStdString(proxy.host), static_cast<quint16>(proxy.port)));
      return;
  }
}

}  // namespace

BrowserHost::BrowserHost(Engine& engine, const QString& profileFolder, QObject* parent)
    : QObject(parent), engine_(engine), pending_(std::make_shared<Pending>()) {
  InitBrowserResources();
  QDir().mkpath(profileFolder);
  // The profile holds the user's logins and visited pages: the owner's only.
  MakeFolderPrivate(FromQString(profileFolder));
  // One network identity with the program's own requests: the same proxy
  // (read now: a change of the setting reaches the browser at the next start),
  // User-Agent and Accept-Language, so that a clearance a site gives the
  // browser holds for the pictures the program fetches.
  const ProxySetting proxy = ProxyOf(engine.Config());
  UseProxyForBrowser(proxy);
  // Chromium speaks SOCKS5 without a user and password only: say so, or a
  // login page that never loads would be a riddle.
  if (proxy.kind == ProxySetting::kSocks5h && !proxy.user.empty())
    engine.LogText("log_browser_socks_no_user",
                   "the login page's browser cannot give the SOCKS5 proxy a user and password; "
                   "its pages reach the proxy without them");
  profile_ = new QWebEngineProfile(QStringLiteral("Rivadov"), this);
  profile_->setHttpUserAgent(QString::fromLatin1(kNetworkUserAgent));
  profile_->setHttpAcceptLanguage(QString::fromLatin1(AcceptLanguageOf(engine.Lang()).c_str()));
  profile_->setPersistentStoragePath(profileFolder);
  profile_->setCachePath(QDir(profileFolder).filePath(QStringLiteral("cache")));
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

  // Local pages stay local: a file: page reads no other local file and
  // reaches no site (the pages of the view and its pop-ups take these).
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

  view_ = new BrowserView(engine.Log(), engine.Lang(), profile_);
  view_->SetProxyCredentials(ToQString(proxy.user), ToQString(proxy.password));
  external_ = new ExternalObject(engine, this);
  // window.external is for web sites' pages and the shipped help page only.
  const QString helpFolder = HelpFolder();
  QStringList helpPages{QStringLiteral("qrc:/rivadov/help/")};
  const QString realHelp = QFileInfo(helpFolder).canonicalFilePath();
  for (const QString& folder : {helpFolder, realHelp})
    if (!folder.isEmpty()) helpPages << QUrl::fromLocalFile(folder + QLatin1Char('/')).toString(QUrl::FullyEncoded);
  helpPages.removeDuplicates();
  external_->SetHelpPages(helpPages);
  external_->SetPageCheck([this] { return view_ && ExternalAllowedFor(view_->url(), HelpFolder()); });
  channel_ = new QWebChannel(this);
  channel_->registerObject(ExternalObject::ChannelName(), external_);
  view_->page()->setWebChannel(channel_, 0);  // the main world, where page script runs
  view_->page()->scripts().insert(external_->InjectedScript());
  cookies_ = new CookieSync(profile_->cookieStore(), this);

  // The shipped help page's address is the program's own, not one a person
  // could open or type: the address box stays empty for it.
  connect(view_, &QWebEngineView::urlChanged, this,
          [this](const QUrl& url) { emit addressChanged(IsShippedHelpPage(url) ? QString() : url.toString()); });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) { LoadFinished(ok); });
  // Each page the view loads gets the bounds of what one page may add.
  connect(view_, &QWebEngineView::loadStarted, external_, &ExternalObject::PageLoadStarted);
}

QString BrowserHost::HelpFolder() const {
  std::string folder = engine_.ProgramFolder() + "help";
  return QString::fromStdString(folder);
}

BrowserHost::~BrowserHost() {
  Pending waiting;
  waiting.swap(*pending_);
  for (auto& entry : waiting) entry.second(QVariant());
  delete view_;  // the pages go before their profile
}

std::string BrowserHost::Address() const {
  return view_ ? FromQString(view_->url().toString()) : std::string();
}

void BrowserHost::Open(const std::string& address) {
  if (view_) view_->load(QUrl::fromUserInput(ToQString(address)));
}

void BrowserHost::OpenStartPage() {
  Open(FromQString(BrowserStartPage(engine_.Info(), engine_.Lang().CurrentPackPath())));
}

void BrowserHost::Back() {
  if (view_) view_->back();
}

void BrowserHost::Forward() {
  if (view_) view_->forward();
}

void BrowserHost::Reload() {
  if (view_) view_->reload();
}

void BrowserHost::Evaluate(const QString& script, ValueDone done) {
  if (!view_) {
    done(QVariant());
    return;
  }
  const int id = nextRequest_++;
  pending_->emplace(id, std::move(done));
  // The callback holds the table, not the host: it may come after the host has gone.
  std::weak_ptr<Pending> table = pending_;
  view_->page()->runJavaScript(script, 0, [table, id](const QVariant& value) {
    auto pending = table.lock();
    if (!pending) return;
    auto found = pending->find(id);
    if (found == pending->end()) return;
    ValueDone callback = std::move(found->second);
    pending->erase(found);
    callback(value);
  });
}

void BrowserHost::EvaluateText(const QString& script, std::function<void(const std::string&)> done) {
  Evaluate(script, [done = std::move(done)](const QVariant& value) {
    done(value.typeId() == QMetaType::QString ? FromQString(value.toString()) : std::string());
  });
}

void BrowserHost::RenewMinimumSizes() {
  if (!external_->RenewMinimumSizes() || !view_) return;
  // Pages opened from now on start with the new values in the injected script.
  QWebEngineScriptCollection& scripts = view_->page()->scripts();
  for (const QWebEngineScript& old : scripts.find(external_->InjectedScript().name())) scripts.remove(old);
  scripts.insert(external_->InjectedScript());
}

void BrowserHost::AddAddressListener(std::function<void(const QString& url)> listener) {
  connect(this, &BrowserHost::addressChanged, this, std::move(listener));
}

void BrowserHost::AddCompletionListener(std::function<void(const std::string& address)> listener) {
  connect(this, &BrowserHost::documentCompleted, this, std::move(listener));
}

void BrowserHost::AddPageLoadListener(std::function<void(const std::string& address, bool ok)> listener) {
  connect(this, &BrowserHost::pageLoaded, this, std::move(listener));
}

void BrowserHost::AddCookieListener(std::function<void(const std::string& domain)> listener) {
  connect(cookies_, &CookieSync::browserCookieChanged, this, std::move(listener));
}

void BrowserHost::LoadFinished(bool ok) {
  if (!view_) return;
  emit pageLoaded(FromQString(view_->url().toString()), ok);
  emit documentCompleted(FromQString(view_->url().toString()));
  // The frames count as completed documents too (scripts may wait for a frame).
  QPointer<BrowserHost> self(this);
  Evaluate(FrameAddressesScript(), [self](const QVariant& value) {
    if (!self) return;
    for (const QVariant& frame : value.toList()) {
      const QString address = frame.toString();
      if (!address.isEmpty()) emit self->documentCompleted(FromQString(address));
    }
  });
}

bool ExternalAllowedFor(const QUrl& url, const QString& helpFolder) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  if (scheme == QLatin1String("qrc"))
    return url.adjusted(QUrl::NormalizePathSegments).path().startsWith(QLatin1String("/rivadov/help/"));
  if (!url.isLocalFile() || helpFolder.isEmpty() || !url.host().isEmpty()) return false;
  // The file itself, links resolved, inside the help folder (links resolved).
  const QString folder = QFileInfo(helpFolder).canonicalFilePath();
  const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
  return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

QString BrowserStartPage(const AppInfo& info, const std::string& packPath) {
  const std::string root = info.siteRoot;
  if (!root.empty()) return ToQString(root);
  const QString stem = QFileInfo(ToQString(packPath)).completeBaseName();
  if (!stem.isEmpty()) {
    const QString page = QStringLiteral("/rivadov/help/index.%1.html").arg(stem);
    if (QFileInfo::exists(QLatin1Char(':') + page)) return QStringLiteral("qrc:") + page;
  }
  return QStringLiteral("qrc:/rivadov/help/index.html");
}

bool IsShippedHelpPage(const QUrl& url) {
  return url.scheme() == QLatin1String("qrc") &&
         url.adjusted(QUrl::NormalizePathSegments).path().startsWith(QLatin1String("/rivadov/help/"));
}

}  // namespace rivadov
