// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_wnd.h"

#include <QGuiApplication>
#include <QWindow>

#include "core/text_helpers.h"
#include "browser/element_dump.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "ui/browser_loader.h"

namespace rivadov {

bool MatchesNextPage(const std::string& nextPage, const std::string& completed) {
  if (nextPage.empty()) return true;
  return FindText(nextPage, completed).has_value() || FindText(completed, nextPage).has_value();
}

QString BrowserProfileFolder(const std::string& programFolder) {
  return QString::fromStdString(NativePath(programFolder)) + QStringLiteral("browser");
}

CMainWnd::CMainWnd(Engine& engine, QWidget* parent) : CAlbumBaseWnd(engine, parent) {}

CMainWnd::~CMainWnd() {
  browser_.reset();
  delete viewWindow_.data();  // before the page's container of it goes
  // A worker that still waits for the browser goes on (with nothing) at once.
  EngineState& state = engine_.State();
  state.navigationEvent.Set();
  state.sourceEvent.Set();
  state.scriptEvent.Set();
}

void CMainWnd::OnCreate() {
  CAlbumBaseWnd::OnCreate();
  setWindowIcon(WindowIcon());
  SetTitleText(engine_.Info().displayName);
  OnStartup();
}

Control* CMainWnd::CreateWebControl() {
  // An empty white place until the browser is made.
  Control* host = CAlbumBaseWnd::CreateWebControl();
  webHost_ = qobject_cast<ActiveXHost*>(host);
  return host;
}

LoginBrowser* CMainWnd::EnsureBrowser(bool openStartPage) {
  if (browser_ || browserFailed_) return browser_.get();
  std::string problem;
  browser_ = MakeLoginBrowser(engine_, BrowserProfileFolder(engine_.ProgramFolder()), &problem);
  if (!browser_) {
    browserFailed_ = true;
    engine_.WriteLog("the login page's browser cannot be loaded: " + problem);
    return nullptr;
  }
  browser_->AddAddressListener([this](const QString& url) {
    SetAddressBox(ToAnsi(url));
    PlaceBrowserView();  // a page has started: the view can be placed now
  });
  browser_->AddCompletionListener([this](const std::string& address) { DocumentCompleted(address); });
  if (openStartPage) browser_->OpenStartPage();
  PlaceBrowserView();
  return browser_.get();
}

void CMainWnd::PlaceBrowserView() {
  QWidget* view = browser_ ? browser_->View() : nullptr;
  if (viewPlaced_ || !webHost_ || !view) return;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    viewPlaced_ = true;
    webHost_->SetHostedWidget(view);
    return;
  }
  // The view draws through an OpenGL child widget that it makes when its first
  // page starts; until then the place stays white.
  bool drawsWithOpenGL = false;
  for (QWidget* child : view->findChildren<QWidget*>())
    if (child->inherits("QQuickWidget")) drawsWithOpenGL = true;
  if (!drawsWithOpenGL) return;
  viewPlaced_ = true;
  // The view's own top-level widget, made native with the view already in it
  // (so its window is made for OpenGL from the start), then shown inside the page.
  auto* holder = new QWidget(nullptr, Qt::FramelessWindowHint);
  view->setParent(holder);
  holder->resize(webHost_->size());
  view->setGeometry(holder->rect());
  holder->winId();
  QWidget* container = QWidget::createWindowContainer(holder->windowHandle(), webHost_);
  container->setFocusPolicy(Qt::StrongFocus);
  viewWindow_ = holder;
  webHost_->SetHostedWidget(container);
  holder->show();
  view->show();
  // The view follows its window's size.
  holder->installEventFilter(this);
}

bool CMainWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewWindow_ && event->type() == QEvent::Resize && browser_) {
    if (QWidget* view = browser_->View()) view->setGeometry(viewWindow_->rect());
  }
  return CAlbumBaseWnd::eventFilter(watched, event);
}

void CMainWnd::SelectPage(int index) {
  CAlbumBaseWnd::SelectPage(index);
  if (index == 0) EnsureBrowser(true);
}

void CMainWnd::Notify(const TNotify& msg) {
  CAlbumBaseWnd::Notify(msg);
  // The getters of the external object answer the settings as they are now.
  if (browser_) browser_->RenewMinimumSizes();
}

void CMainWnd::SetAddressBox(const std::string& address) {
  if (edtWebUrl_ && ToAnsi(edtWebUrl_->Text()) != address) edtWebUrl_->SetText(FromAnsi(address));
}

// --- navigation ---

void CMainWnd::Navigate(NavigateCommand command, const std::string& address) {
  EngineState& state = engine_.State();
  LoginBrowser* made = EnsureBrowser(false);
  if (!made) {
    state.navigationEvent.Set();  // as without a browser control: nothing to wait for
    return;
  }
  LoginBrowser& browser = *made;
  switch (command) {
    case NavigateCommand::kBack:
      state.navigationEvent.Reset();
      browser.Back();
      break;
    case NavigateCommand::kForward:
      state.navigationEvent.Reset();
      browser.Forward();
      break;
    case NavigateCommand::kShowAddress:
      if (!address.empty()) SetAddressBox(address);
      break;
    case NavigateCommand::kOpenUnlessShown:
      if (address != browser.Address()) {
        SetAddressBox(address);
        browser.Open(address);
        PlaceBrowserView();
      } else {
        state.navigationEvent.Set();  // nothing to wait for
      }
      break;
    default:
      if (!address.empty()) {
        browser.Open(address);
        SetAddressBox(address);
      }
      break;
  }
  PlaceBrowserView();
}

void CMainWnd::DocumentCompleted(const std::string& address) {
  if (!MatchesNextPage(engine_.Scripts().NextPageUrl(), address)) return;
  // Posted, as the completion message is: the event is set after the
  // completion's own handling has ended.
  QMetaObject::invokeMethod(this, [this] { NavigationCompleted(); }, Qt::QueuedConnection);
}

void CMainWnd::NavigationCompleted() { engine_.State().navigationEvent.Set(); }

// --- requests answered by page script ---

std::string CMainWnd::GetPageCookies() { return {}; }

void CMainWnd::RequestPageCookies(std::function<void(const std::string&)> done) {
  if (!browser_) {
    done(std::string());
    return;
  }
  browser_->EvaluateText(QStringLiteral("document.cookie"), std::move(done));
}

void CMainWnd::RequestPageSource(const std::string* selector) {
  // Only the answer to the request still waited for is handed over.
  EngineState& state = engine_.State();
  auto finish = [&state, request = state.sourceRequest.load()](const std::string& text) {
    if (state.sourceRequest.load() != request) return;
    state.browserSource.Set(text);
    state.sourceEvent.Set();
  };
  if (!browser_) {
    finish(std::string());
    return;
  }
  const APPCONFIG& config = engine_.Config();
  const QString script = selector ? ElementDumpScript(*selector, config.minwidth.load(), config.minheight.load())
                                  : DocumentSourceScript();
  browser_->EvaluateText(script, finish);
}

void CMainWnd::RunPageScript(const std::string& code) {
  EngineState& state = engine_.State();
  if (!browser_) {
    state.scriptEvent.Set();
    return;
  }
  // The script's own value is not used; the event says it has run.
  browser_->Evaluate(FromAnsi(code), [&state, request = state.scriptRequest.load()](const QVariant&) {
    if (state.scriptRequest.load() == request) state.scriptEvent.Set();
  });
}

std::string CMainWnd::GetPageUrl() { return browser_ ? browser_->Address() : std::string(); }

// --- the login page's toolbar ---

void CMainWnd::BrowserGoBack() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Back();
  if (Control* forward = FindControl(QStringLiteral("btnWebFore"))) forward->SetEnabled(true);
}

void CMainWnd::BrowserGoForward() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Forward();
  if (Control* back = FindControl(QStringLiteral("btnWebBack"))) back->SetEnabled(true);
}

void CMainWnd::BrowserRefresh() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Reload();
}

void CMainWnd::GoToWebAddress() {
  if (!edtWebUrl_) return;
  Navigate(NavigateCommand::kOpen, ToAnsi(edtWebUrl_->Text()));
  CAlbumBaseWnd::GoToWebAddress();  // the address into the Input history
}

void CMainWnd::StartPageGrab() {
  // Disabled at once, so a second click cannot start a second grab before the
  // grab's start notice has come.
  if (btnDownWebImage_) btnDownWebImage_->SetEnabled(false);
  BeginPageGrab(engine_);
}

}  // namespace rivadov
