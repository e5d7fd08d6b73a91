// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/cookie_sync.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>

#include <mutex>

namespace rivadov {

// Shared by the object and the jar listener; the mutex guards sync, so a listener call on a worker
// thread never posts to an object that is being destroyed.
struct CookieSync::Target {
  std::mutex mutex;
  CookieSync* sync = nullptr;
};

namespace {

// The key ignores the leading dot and an empty path: domain ".example.com", path "" and name "sid"
// give ("example.com", "/", "sid"), the same key as a host-only cookie on that host with path "/".
std::tuple<std::string, std::string, std::string> KeyOf(const web::Cookie& c) {
  std::string domain = c.domain;
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  return {domain, c.path.empty() ? std::string("/") : c.path, c.name};
}

}  // namespace

CookieSync::CookieSync(QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), store_(store), target_(std::make_shared<Target>()) {
  target_->sync = this;
  connect(store_, &QWebEngineCookieStore::cookieAdded, this, &CookieSync::BrowserAdded);
  connect(store_, &QWebEngineCookieStore::cookieRemoved, this, &CookieSync::BrowserRemoved);
  std::weak_ptr<Target> weak = target_;
  // The listener keeps only a weak pointer, so after the object and its Target are gone, lock
  // fails and nothing is posted. The queued call then runs PushJarChanges on the object's own
  // thread.
  listener_ = web::AddCookieListener([weak] {
    auto target = weak.lock();
    if (!target) return;
    std::lock_guard lock(target->mutex);
    // Posting is safe while the object lives; a posted call dies with it.
    if (target->sync) QMetaObject::invokeMethod(target->sync, &CookieSync::PushJarChanges, Qt::QueuedConnection);
  });
  // The jar's cookies go into the store first; loadAllCookies then makes the store report its own
  // cookies through cookieAdded, which brings them into the jar.
  PushJarChanges();
  store_->loadAllCookies();
}

CookieSync::~CookieSync() {
  web::RemoveCookieListener(listener_);
  // Clearing sync under the mutex waits for any listener call that is posting at this moment to
  // finish.
  std::lock_guard lock(target_->mutex);
  target_->sync = nullptr;
}

web::Cookie CookieSync::FromBrowser(const QNetworkCookie& cookie) {
  web::Cookie c;
  c.domain = cookie.domain().toStdString();
  // A leading dot marks a cookie for subdomains too; the dot is removed and kept as
  // includeSubdomains.
  c.includeSubdomains = !c.domain.empty() && c.domain[0] == '.';
  if (c.includeSubdomains) c.domain.erase(0, 1);
  c.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  c.secure = cookie.isSecure();
  c.httpOnly = cookie.isHttpOnly();
  // A session cookie gets expires 0, which ToBrowser reads back as a cookie with no expiry date.
  c.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  c.name = cookie.name().toStdString();
  c.value = cookie.value().toStdString();
  return c;
}

QNetworkCookie CookieSync::ToBrowser(const web::Cookie& c) {
  QNetworkCookie cookie(QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value));
  // A host-only cookie keeps an empty domain: the store takes the origin's host.
  if (c.includeSubdomains) cookie.setDomain(QString::fromStdString("." + c.domain));
  cookie.setPath(QString::fromStdString(c.path.empty() ? std::string("/") : c.path));
  cookie.setSecure(c.secure);
  cookie.setHttpOnly(c.httpOnly);
  if (c.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires));
  return cookie;
}

void CookieSync::BrowserAdded(const QNetworkCookie& cookie) {
  const web::Cookie c = FromBrowser(cookie);
  const Key key = KeyOf(c);
  auto seen = jar_.find(key);
  // When the mirror already holds the same value and expiry, nothing is written and no signal goes
  // out. This also stops the store's report of a cookie that PushJarChanges has just set.
  if (seen != jar_.end() && seen->second.value == c.value && seen->second.expires == c.expires) return;
  jar_[key] = {c.value, c.expires};
  web::SetCookie(c, false);
  emit browserCookieChanged(c.domain);
}

void CookieSync::BrowserRemoved(const QNetworkCookie& cookie) {
  const web::Cookie c = FromBrowser(cookie);
  // A changed cookie is removed and then added again; the jar follows both steps.
  if (jar_.erase(KeyOf(c)) == 0) return;
  web::DeleteCookie(c, false);
}

void CookieSync::PushJarChanges() {
  // Compares the jar's cookies as listed now with jar_, the list as last handed over. New or
  // changed cookies are set in the store, and those no longer listed are deleted from it.
  std::map<Key, Seen> now;
  std::map<Key, web::Cookie> cookies;
  for (const web::Cookie& c : web::ListCookies()) {
    const Key key = KeyOf(c);
    now[key] = {c.value, c.expires};
    cookies[key] = c;
  }
  for (const auto& [key, seen] : now) {
    auto old = jar_.find(key);
    if (old != jar_.end() && old->second.value == seen.value && old->second.expires == seen.expires) continue;
    const web::Cookie& c = cookies[key];
    const QString scheme = c.secure ? QStringLiteral("https") : QStringLiteral("http");
    store_->setCookie(ToBrowser(c), QUrl(scheme + QStringLiteral("://") + QString::fromStdString(std::get<0>(key)) + QStringLiteral("/")));
  }
  for (const auto& [key, seen] : jar_) {
    if (now.count(key)) continue;
    web::Cookie c;
    std::tie(c.domain, c.path, c.name) = key;
    QNetworkCookie gone = ToBrowser(c);
    // Delete both forms: the jar does not tell a host-only cookie from a domain one once gone.
    const QUrl origin(QStringLiteral("http://") + QString::fromStdString(c.domain) + QStringLiteral("/"));
    store_->deleteCookie(gone, origin);
    gone.setDomain(QString::fromStdString("." + c.domain));
    store_->deleteCookie(gone, origin);
  }
  // Because jar_ is replaced only here, the cookieAdded the store later sends for a cookie set
  // above finds the same value and expiry in jar_ and stops.
  jar_ = std::move(now);
}

}  // namespace rivadov
