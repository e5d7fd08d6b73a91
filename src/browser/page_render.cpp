// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/page_render.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <mutex>

namespace rivadov {
namespace {

// Any other scheme, file and qrc among them, is blocked by the request watch for every request the
// page makes.
bool AllowedScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("data") ||
         scheme == QLatin1String("blob");
}

// The page: its main frame stays where it was sent, it opens no windows, and
// it says nothing on the console.
class RenderWebPage : public QWebEnginePage {
 public:
  RenderWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  bool loaded = false;

 protected:
  // Every frame may navigate only to http and https, so data and blob serve as resources but never
  // as navigations. Once the first load has finished, the main frame follows redirects only, while
  // subframes may still navigate.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return false;
    if (isMainFrame && loaded && type != NavigationTypeRedirect) return false;
    return true;
  }
  // Returning no page refuses every new window or tab the page asks for.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

}  // namespace

// Sees every request of the page: refuses the addresses a page may not load
// and keeps those of its pictures and data.
class RenderRequestWatch : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Blocked requests return before the clock is touched, so they never keep the render waiting.
    const QUrl url = info.requestUrl();
    if (!AllowedScheme(url.scheme())) {
      info.block(true);
      return;
    }
    // The lock guards the clock and the list, which Requests, QuietFor and Touch also use.
    std::lock_guard lock(mutex_);
    // Every allowed request, of any kind, restarts the quiet clock. Only picture and
    // XMLHttpRequest/fetch addresses over http or https are kept.
    last_.restart();
    const auto type = info.resourceType();
    const bool wanted = type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
                        type == QWebEngineUrlRequestInfo::ResourceTypeXhr;
    if (!wanted || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return;
    const QString address = url.toString(QUrl::FullyEncoded);
    // Each address is kept once, in the order first seen; the check is linear in the number kept.
    if (!seen_.contains(address)) {
      seen_.append(address);
    }
  }

  QStringList Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  qint64 QuietFor() const {
    std::lock_guard lock(mutex_);
    // Zero while the clock has never started. Touch starts it when the load finishes, so the quiet
    // check only begins counting then.
    return last_.isValid() ? last_.elapsed() : 0;
  }
  void Touch() {
    std::lock_guard lock(mutex_);
    last_.restart();
  }

 private:
  mutable std::mutex mutex_;
  QElapsedTimer last_;
  QStringList seen_;
};

QList<RenderCookie> ParseRenderCookies(const QByteArray& text) {
  QList<RenderCookie> cookies;
  // Lines may end in CRLF or LF. "#HttpOnly_" is ten characters and is cut off so the rest reads
  // as an ordinary line.
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    bool httpOnly = false;
    if (line.startsWith("#HttpOnly_")) {
      httpOnly = true;
      line = line.mid(10);
    } else if (line.startsWith('#') || line.trimmed().isEmpty()) {
      continue;
    }
    const QList<QByteArray> fields = line.split('\t');
    // A usable line has exactly seven tab-separated fields with a domain and a name, for example
    // example.com, TRUE, /, FALSE, 0, sid, 1 separated by tabs. Anything else is skipped rather
    // than failing the whole text.
    if (fields.size() != 7 || fields[0].isEmpty() || fields[5].isEmpty()) continue;
    RenderCookie cookie;
    cookie.domain = QString::fromUtf8(fields[0]);
    if (cookie.domain.startsWith(QLatin1Char('.'))) cookie.domain.remove(0, 1);
    // Only the exact upper-case TRUE counts as true, here and for secure.
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = QString::fromUtf8(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    // An expiry that does not parse reads as 0, which SetCookies treats as a session cookie.
    cookie.expires = fields[4].toLongLong();
    cookie.name = QString::fromUtf8(fields[5]);
    cookie.value = QString::fromUtf8(fields[6]);
    cookie.httpOnly = httpOnly;
    cookies.append(cookie);
  }
  return cookies;
}

PageRenderer::PageRenderer(Options options, QObject* parent) : QObject(parent), options_(options) {
  // A profile without a storage name is off the record: nothing of it is kept.
  profile_ = new QWebEngineProfile(this);
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  watch_ = new RenderRequestWatch(this);
  // The interceptor is set on the profile before the page exists, so it sees the page's first
  // request.
  profile_->setUrlRequestInterceptor(watch_);
  page_ = new RenderWebPage(profile_, this);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);

  // The deadline ends the render as timed out, whatever stage it has reached. The quiet check runs
  // every 100 ms from the end of the load, so with quietMs at 800 the render ends roughly 800 to
  // 900 ms after the last request.
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] { Finish(true); });
  quietCheck_.setInterval(100);
  connect(&quietCheck_, &QTimer::timeout, this, [this] {
    if (watch_->QuietFor() >= options_.quietMs) Finish(false);
  });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    // loadFinished can come more than once; only the first counts, and nothing counts once
    // finishing has begun.
    if (loaded_ || finishing_) return;
    if (!ok) {
      loadError_ = QStringLiteral("the page could not be loaded");
      Finish(false);
      return;
    }
    loaded_ = true;
    // From here the page's own main-frame navigations are refused, and Touch makes the quiet time
    // count from the end of the load.
    static_cast<RenderWebPage*>(page_)->loaded = true;
    watch_->Touch();
    quietCheck_.start();
  });
}

PageRenderer::~PageRenderer() {
  // The page goes before its profile.
  delete page_;
  // Deleting a child takes it off its parent's list of children, so the QObject destructor does
  // not delete the page a second time.
  page_ = nullptr;
}

// Each cookie is set for an origin built from its scheme and domain. With includeSubdomains it
// gets the domain .example.com; otherwise it has no domain and stays with that host. An empty path
// becomes "/", and an expiry of 0 or less leaves a session cookie.
void PageRenderer::SetCookies(const QList<RenderCookie>& cookies) {
  QWebEngineCookieStore* store = profile_->cookieStore();
  for (const RenderCookie& c : cookies) {
    QNetworkCookie cookie(c.name.toUtf8(), c.value.toUtf8());
    cookie.setPath(c.path.isEmpty() ? QStringLiteral("/") : c.path);
    cookie.setSecure(c.secure);
    cookie.setHttpOnly(c.httpOnly);
    if (c.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires));
    const QUrl origin(QStringLiteral("%1://%2/").arg(c.secure ? "https" : "http", c.domain));
    if (c.includeSubdomains) cookie.setDomain(QLatin1Char('.') + c.domain);
    store->setCookie(cookie, origin);
  }
}

void PageRenderer::Render(const QUrl& url, std::function<void(const PageRenderResult&)> done) {
  // done_ is stored before the scheme check so that a refused address also reaches the caller,
  // before Render returns.
  done_ = std::move(done);
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
    PageRenderResult result;
    result.error = QStringLiteral("only http and https pages are rendered");
    Deliver(result);
    return;
  }
  // The deadline covers the load and the quiet wait together. delivered_ is never reset, so one
  // renderer delivers one result.
  deadline_.start(options_.timeoutMs);
  page_->load(url);
}

void PageRenderer::Finish(bool timedOut) {
  // Both timers and a failed load can reach here; only the first call counts.
  if (finishing_) return;
  finishing_ = true;
  quietCheck_.stop();
  deadline_.stop();
  if (!loadError_.isEmpty()) {
    PageRenderResult result;
    result.error = loadError_;
    Deliver(result);
    return;
  }
  // The markup is read in a world of its own, which the page's script cannot
  // reach into.
  page_->runJavaScript(
      QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"),
      QWebEngineScript::ApplicationWorld, [this, timedOut](const QVariant& value) {
        // timedOut is true when the deadline ended the render, even if the page had loaded. If the
        // load never finished, the markup is whatever the page had built by then.
        PageRenderResult result;
        result.ok = true;
        result.url = page_->url().toString(QUrl::FullyEncoded);
        result.html = value.toString();
        result.requests = watch_->Requests();
        result.timedOut = timedOut;
        Deliver(result);
      });
  // A page that never answers the script still ends.
  QTimer::singleShot(3000, this, [this] {
    // This fallback fires 3 seconds after Finish even when the script has answered. Deliver then
    // drops it because delivered_ is already set.
    PageRenderResult result;
    result.error = QStringLiteral("the rendered page did not give its document");
    Deliver(result);
  });
}

void PageRenderer::Deliver(PageRenderResult result) {
  // Whichever path comes first is the only result done_ ever receives.
  if (delivered_) return;
  delivered_ = true;
  if (done_) done_(result);
}

namespace {

void AppendJsonString(QByteArray& out, const QString& text) {
  out += '"';
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (u == '"') out += "\\\"";
    else if (u == '\\') out += "\\\\";
    else if (u >= 0x20 && u < 0x7F) out += static_cast<char>(u);
    else out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0')).toLatin1();
  }
  out += '"';
}

}  // namespace

QByteArray RenderResultJson(const PageRenderResult& result) {
  QByteArray out = "{\"ok\":";
  if (!result.ok) {
    out += "false,\"error\":";
    AppendJsonString(out, result.error);
    out += "}";
    return out;
  }
  out += "true,\"url\":";
  AppendJsonString(out, result.url);
  out += ",\"timedout\":";
  out += result.timedOut ? "true" : "false";
  out += ",\"requests\":[";
  for (int i = 0; i < result.requests.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, result.requests[i]);
  }
  out += "],\"html\":";
  AppendJsonString(out, result.html);
  out += "}";
  return out;
}

}  // namespace rivadov
