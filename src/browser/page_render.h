// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Renders one web page in the browser engine, with nobody looking: the helper
// program rivadov-render (render_main.cpp) runs it for the site scripts'
// star.renderpage, so that a gallery a page builds with script can be read.
//
// The page gets a throwaway profile of its own (off the record: nothing is
// kept on disk), no external object and no web channel, no windows of its
// own, no plugins; it may load only http, https, data and blob addresses, and
// its main frame stays on the page asked for (a redirect while it loads is
// followed). Once the page has loaded and its requests have been quiet for a
// moment (or the time is up), the rendered document's markup is taken along
// with the addresses of the picture and data (fetch, XMLHttpRequest) requests
// the page made.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
class QWebEnginePage;

namespace rivadov {

class RenderRequestWatch;

struct PageRenderResult {
  bool ok = false;
  QString error;       // why there is no document, when !ok
  QString url;         // the page's address after redirects
  QString html;        // document.documentElement.outerHTML
  QStringList requests;  // picture and data requests, each once, in order
  bool timedOut = false;  // the time ran out before the page was quiet
};

// One cookie handed to the page, in the fields of a Netscape cookie file line.
struct RenderCookie {
  QString domain;
  bool includeSubdomains = false;
  QString path = QStringLiteral("/");
  bool secure = false;
  bool httpOnly = false;
  qint64 expires = 0;
  QString name, value;
};

// Reads Netscape cookie file lines ("#HttpOnly_" marks an HttpOnly cookie;
// other comment lines and broken lines are left out).
QList<RenderCookie> ParseRenderCookies(const QByteArray& text);

class PageRenderer : public QObject {
  Q_OBJECT
 public:
  struct Options {
    int timeoutMs = 20000;  // the whole render, at most
    int quietMs = 800;      // no new request for this long after the load: done
  };
  explicit PageRenderer(Options options, QObject* parent = nullptr);
  ~PageRenderer() override;

  void SetCookies(const QList<RenderCookie>& cookies);
  // Starts loading `url`; `done` is called once, on this thread.
  void Render(const QUrl& url, std::function<void(const PageRenderResult&)> done);

 private:
  void Finish(bool timedOut);
  void Deliver(PageRenderResult result);

  Options options_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  RenderRequestWatch* watch_ = nullptr;
  QTimer deadline_, quietCheck_;
  bool loaded_ = false, finishing_ = false, delivered_ = false;
  QString loadError_;
  std::function<void(const PageRenderResult&)> done_;
};

// The result as one line of JSON, ASCII only (every other character as \uXXXX):
// {"ok":true,"url":"...","html":"...","requests":["..."],"timedout":false}
// or {"ok":false,"error":"..."}.
QByteArray RenderResultJson(const PageRenderResult& result);

}  // namespace rivadov
