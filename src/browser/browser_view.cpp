// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/browser_view.h"

#include <QAuthenticator>
#include <QWebEngineProfile>

#include <string>

#include "core/language_packs.h"
#include "core/log.h"
#include "core/text_format.h"

namespace rivadov {

BrowserPage::BrowserPage(QWebEngineProfile* profile, BrowserView* owner, QObject* parent)
    : QWebEnginePage(profile, parent), owner_(owner) {
  // Each page sends the proxy's question here, and the lambda hands it to the owning view, which
  // holds the user and password. Pop-up pages have the same owner, so they answer alike. owner_ is
  // a QPointer: once the view is gone, the question goes unanswered.
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [this](const QUrl&, QAuthenticator* authenticator, const QString&) {
            if (owner_) owner_->AnswerProxy(authenticator);
          });
}

void BrowserView::SetProxyCredentials(const QString& user, const QString& password) {
  proxyUser_ = user;
  proxyPassword_ = password;
}

void BrowserView::AnswerProxy(QAuthenticator* authenticator) const {
  // With an empty user the authenticator is left untouched, so a password alone is never sent.
  if (proxyUser_.isEmpty()) return;
  authenticator->setUser(proxyUser_);
  authenticator->setPassword(proxyPassword_);
}

// Every window a page asks for becomes a pop-up of the owning view; returning null is what makes
// the page's window.open answer null.
QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
  if (!owner_) return nullptr;
  QWebEngineView* popup = owner_->OpenPopup();
  return popup ? popup->page() : nullptr;
}

BrowserView::BrowserView(ProgramLog& log, const LanguagePacks& lang, QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent), log_(log), lang_(lang), profile_(profile) {
  setObjectName(QStringLiteral("web"));
  setContextMenuPolicy(Qt::NoContextMenu);
  // Passing this view as owner lets the page's new windows and proxy questions reach it; the page
  // is also its child, so it goes with the view.
  setPage(new BrowserPage(profile_, this, this));
}

QWebEngineView* BrowserView::OpenPopup() {
  // A few at once, as a login needs; a page that opens window after window
  // gets none past them (its window.open answers null).
  if (Popups().size() >= kMaxPopups) {
    if (!popupsRefusedSaid_) {
      popupsRefusedSaid_ = true;
      log_.Write(FormatText(lang_.TextFor("log_page_popups_capped", "a page opens more than %d windows at once; no more are opened").log,
                            {static_cast<std::int64_t>(kMaxPopups)}));
    }
    return nullptr;
  }
  popupsRefusedSaid_ = false;
  // A child with its own window: deleted with this view at the latest.
  auto* popup = new QWebEngineView(this);
  popup->setWindowFlag(Qt::Window);
  // Closing deletes the view, whether the user closes it or its page asks to, and its QPointer in
  // popups_ then reads null.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setContextMenuPolicy(Qt::NoContextMenu);
  // The pop-up's page has this view as owner, so windows it opens count against the same cap of
  // kMaxPopups.
  auto* page = new BrowserPage(profile_, this, popup);
  popup->setPage(page);
  connect(page, &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
  connect(page, &QWebEnginePage::titleChanged, popup, &QWidget::setWindowTitle);
  popup->resize(640, 520);
  popup->show();
  // The null pointers of closed pop-ups are dropped before adding, so the vector holds only
  // windows that may still be open.
  popups_.erase(std::remove_if(popups_.begin(), popups_.end(), [](const QPointer<QWebEngineView>& p) { return !p; }),
                popups_.end());
  popups_.emplace_back(popup);
  return popup;
}

std::vector<QWebEngineView*> BrowserView::Popups() const {
  std::vector<QWebEngineView*> open;
  for (const auto& p : popups_)
    if (p) open.push_back(p);
  return open;
}

}  // namespace rivadov
