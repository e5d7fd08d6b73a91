// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the browser's cookie store and the program's cookie jar (cookies.txt,
// used by gethtml and the downloads) in step, both ways: a cookie the browser
// receives (a login) is put into the jar at once, and a cookie the program's
// own requests receive is put into the browser's store; deletions follow.
//
// The browser's side runs on the window thread. The jar's changes are heard on
// the thread that made them (a worker) and handed to the window thread.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/cookie_jar.h"

class QNetworkCookie;
class QWebEngineCookieStore;

namespace rivadov {

class CookieSync : public QObject {
  Q_OBJECT

 public:
  // Puts the jar's cookies into `store`, then follows both sides.
  explicit CookieSync(QWebEngineCookieStore* store, QObject* parent = nullptr);
  ~CookieSync() override;

  static web::Cookie FromBrowser(const QNetworkCookie& cookie);
  static QNetworkCookie ToBrowser(const web::Cookie& cookie);

 signals:
  // A cookie the browser received (new, or a new value) is in the jar now;
  // `domain` without a leading dot.
  void browserCookieChanged(const std::string& domain);

 private:
  using Key = std::tuple<std::string, std::string, std::string>;  // domain, path, name
  struct Seen {
    std::string value;
    std::int64_t expires;
  };
  struct Target;  // the listener's way back to this object, cut on destruction

  void BrowserAdded(const QNetworkCookie& cookie);
  void BrowserRemoved(const QNetworkCookie& cookie);
  // Window thread: what changed in the jar since last time goes into the browser.
  void PushJarChanges();

  QWebEngineCookieStore* store_;
  std::map<Key, Seen> jar_;  // the jar as last handed over
  std::shared_ptr<Target> target_;
  int listener_ = 0;
};

}  // namespace rivadov
