// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// BrowserView: the login page's browser view. No context menu; pages that
// open a new window (window.open, target _blank) get a window of their own on
// the same profile, so a login pop-up works, shares the cookies and closes
// itself when its page asks to.
#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <vector>

class QWebEngineProfile;

namespace rivadov {

class LanguagePacks;
class ProgramLog;

class BrowserView;

// A page whose new windows open as pop-up windows of the view.
class BrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  BrowserPage(QWebEngineProfile* profile, BrowserView* owner, QObject* parent);

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  QPointer<BrowserView> owner_;
};

class BrowserView : public QWebEngineView {
  Q_OBJECT

 public:
  // `log` hears of a page that opens too many windows.
  BrowserView(ProgramLog& log, const LanguagePacks& lang, QWebEngineProfile* profile, QWidget* parent = nullptr);
  QString ClassName() const { return QStringLiteral("WebBrowserEx"); }

  // At most this many pop-up windows are open at once.
  static constexpr size_t kMaxPopups = 3;
  // A new top-level window for a page's pop-up; it goes when its page closes
  // itself, when the user closes it, or with this view. Null past kMaxPopups.
  QWebEngineView* OpenPopup();
  // The pop-up windows still open.
  std::vector<QWebEngineView*> Popups() const;

  // The user and password the proxy setting names: the answer of this view's
  // pages (and pop-ups) when the proxy asks who they are. Without them the
  // proxy's question goes unanswered (the page fails as the proxy says).
  void SetProxyCredentials(const QString& user, const QString& password);
  void AnswerProxy(QAuthenticator* authenticator) const;

 private:
  QString proxyUser_, proxyPassword_;
  ProgramLog& log_;
  const LanguagePacks& lang_;  // the log line's words
  QWebEngineProfile* profile_;
  std::vector<QPointer<QWebEngineView>> popups_;
  bool popupsRefusedSaid_ = false;
};

}  // namespace rivadov
