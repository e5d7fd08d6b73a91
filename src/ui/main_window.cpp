// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "browser/element_dump.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/walls.h"
#include "platform/files.h"
#include "platform/qt_text.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/notify.h"
#include "ui/browser_loader.h"

namespace rivadov {

bool MatchesNextPage(const std::string& nextPage, const std::string& completed) {
  if (nextPage.empty()) return true;
  return FindText(nextPage, completed).has_value() || FindText(completed, nextPage).has_value();
}

QString BrowserProfileFolder(const std::string& programFolder) {
  return QString::fromStdString(programFolder) + QStringLiteral("browser");
}

MainWindow::MainWindow(Engine& engine, QWidget* parent) : AlbumWindow(engine, parent) {}

MainWindow::~MainWindow() {
  browser_.reset();
  delete viewWindow_.data();  // before the page's container of it goes
  // A worker that still waits for the browser goes on (with nothing) at once.
  engine_.Bridge().ReleaseAll();
}

void MainWindow::OnCreate() {
  AlbumWindow::OnCreate();
  setWindowIcon(WindowIcon());
  SetTitleText(engine_.Info().displayName);
  OnStartup();
}

Control* MainWindow::CreateWebControl() {
  // An empty white place until the browser is made.
  Control* host = AlbumWindow::CreateWebControl();
  webHost_ = qobject_cast<WidgetSlot*>(host);
  return host;
}

LoginBrowser* MainWindow::EnsureBrowser(bool openStartPage) {
  if (browser_ || browserFailed_) return browser_.get();
  std::string problem;
  browser_ = MakeLoginBrowser(engine_, BrowserProfileFolder(engine_.ProgramFolder()), &problem);
  if (!browser_) {
    browserFailed_ = true;
    engine_.LogText("log_login_browser_not_loaded", "the login page's browser cannot be loaded: %s", {problem});
    return nullptr;
  }
  browser_->AddAddressListener([this](const QString& url) {
    SetAddressBox(FromQString(url));
    PlaceBrowserView();  // a page has started: the view can be placed now
  });
  browser_->AddCompletionListener([this](const std::string& address) { DocumentCompleted(address); });
  browser_->AddPageLoadListener([this](const std::string& address, bool ok) { PageLoaded(address, ok); });
  browser_->AddCookieListener([this](const std::string& domain) { BrowserCookieChanged(domain); });
  if (openStartPage) browser_->OpenStartPage();
  PlaceBrowserView();
  return browser_.get();
}

void MainWindow::PlaceBrowserView() {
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewWindow_ && event->type() == QEvent::Resize && browser_) {
    if (QWidget* view = browser_->View()) view->setGeometry(viewWindow_->rect());
  }
  return AlbumWindow::eventFilter(watched, event);
}

void MainWindow::SelectPage(int index) {
  AlbumWindow::SelectPage(index);
  if (index == 0) EnsureBrowser(true);
}

void MainWindow::ApplyLanguageTexts() {
  AlbumWindow::ApplyLanguageTexts();
  UpdateWallBar();
  // A login page still on the shipped help page shows it in the new language.
  if (browser_ && browser_->Address().rfind("qrc:/rivadov/help/", 0) == 0) browser_->OpenStartPage();
}

void MainWindow::Notify(const Notification& msg) {
  if (msg.type == QLatin1String(notify_type::kClick) && msg.sender && !wallShown_.empty()) {
    // The bar's buttons: the gate tells the end of the wall back (EndWall).
    if (msg.sender->Name() == QLatin1String("btnWallContinue")) {
      engine_.LogText("log_wall_passed_in_login", "the wall of %s was passed in the login page: its pictures go on", {wallShown_});
      engine_.Walls().Continue(wallShown_);
      return;
    }
    if (msg.sender->Name() == QLatin1String("btnWallSkip")) {
      engine_.LogText("log_wall_skipped", "the wall of %s was skipped: its waiting pictures fail", {wallShown_});
      engine_.Walls().Skip(wallShown_);
      return;
    }
  }
  AlbumWindow::Notify(msg);
  if (msg.type == QLatin1String(notify_type::kWindowInit)) UpdateWallBar();
  // The getters of the external object answer the settings as they are now.
  if (browser_) browser_->RenewMinimumSizes();
}

void MainWindow::SetAddressBox(const std::string& address) {
  if (webAddress_ && FromQString(webAddress_->Text()) != address) webAddress_->SetText(ToQString(address));
}

// --- navigation ---

void MainWindow::Navigate(NavigateCommand command, const std::string& address) {
  BrowserBridge& bridge = engine_.Bridge();
  LoginBrowser* made = EnsureBrowser(false);
  if (!made) {
    bridge.NavigationCompleted();  // as without a browser control: nothing to wait for
    return;
  }
  LoginBrowser& browser = *made;
  switch (command) {
    case NavigateCommand::kBack:
      bridge.NavigationStarted();
      browser.Back();
      break;
    case NavigateCommand::kForward:
      bridge.NavigationStarted();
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
        bridge.NavigationCompleted();  // nothing to wait for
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

void MainWindow::DocumentCompleted(const std::string& address) {
  if (!MatchesNextPage(engine_.Scripts().NextPageUrl(), address)) return;
  // Posted, as the completion message is: the event is set after the
  // completion's own handling has ended.
  QMetaObject::invokeMethod(this, [this] { NavigationCompleted(); }, Qt::QueuedConnection);
}

void MainWindow::NavigationCompleted() { engine_.Bridge().NavigationCompleted(); }

// --- requests answered by page script ---

std::string MainWindow::GetPageCookies() { return {}; }

void MainWindow::RequestPageCookies(std::function<void(const std::string&)> done) {
  if (!browser_) {
    done(std::string());
    return;
  }
  browser_->EvaluateText(QStringLiteral("document.cookie"), std::move(done));
}

void MainWindow::RequestPageSource(const std::string* selector) {
  // Only the answer to the request still waited for is handed over.
  BrowserBridge& bridge = engine_.Bridge();
  auto finish = [&bridge, request = bridge.SourceRequest()](const std::string& text) {
    bridge.AnswerSource(request, text);
  };
  if (!browser_) {
    finish(std::string());
    return;
  }
  const Settings& config = engine_.Config();
  const QString script = selector ? ElementDumpScript(*selector, config.MinimumWidth(), config.MinimumHeight())
                                  : DocumentSourceScript();
  browser_->EvaluateText(script, finish);
}

void MainWindow::RunPageScript(const std::string& code) {
  BrowserBridge& bridge = engine_.Bridge();
  const unsigned request = bridge.ScriptRequest();
  if (!browser_) {
    bridge.AnswerScript(request);
    return;
  }
  // The script's own value is not used; the answer says it has run.
  browser_->Evaluate(ToQString(code), [&bridge, request](const QVariant&) { bridge.AnswerScript(request); });
}

std::string MainWindow::GetPageUrl() { return browser_ ? browser_->Address() : std::string(); }

// --- the login page's toolbar ---

void MainWindow::BrowserGoBack() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Back();
  if (Control* forward = FindControl(QStringLiteral("btnWebFore"))) forward->SetEnabled(true);
}

void MainWindow::BrowserGoForward() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Forward();
  if (Control* back = FindControl(QStringLiteral("btnWebBack"))) back->SetEnabled(true);
}

void MainWindow::BrowserRefresh() {
  if (LoginBrowser* browser = EnsureBrowser(false)) browser->Reload();
}

void MainWindow::GoToWebAddress() {
  if (!webAddress_) return;
  Navigate(NavigateCommand::kOpen, FromQString(webAddress_->Text()));
  AlbumWindow::GoToWebAddress();  // the address into the Input history
}

void MainWindow::StartPageGrab() {
  // Disabled at once, so a second click cannot start a second grab before the
  // grab's start notice has come.
  if (grabPageButton_) grabPageButton_->SetEnabled(false);
  BeginPageGrab(engine_);
}

// --- walls ---

namespace {

// The site's name without its port, as cookies name it.
std::string HostName(const std::string& host) {
  if (host.empty() || host.front() == '[') return host;
  const size_t colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

// Whether a cookie of `domain` is sent to `host` (the domain itself or a site under it).
bool CookieReaches(const std::string& domain, const std::string& host) {
  const std::string name = HostName(host);
  if (domain.empty()) return false;
  if (name == domain) return true;
  return name.size() > domain.size() && name.compare(name.size() - domain.size(), domain.size(), domain) == 0 &&
         name[name.size() - domain.size() - 1] == '.';
}

}  // namespace

void MainWindow::ShowWall(const OpenWall& wall, bool first) {
  auto known = walls_.find(wall.host);
  if (known == walls_.end()) walls_.emplace(wall.host, wall);
  else known->second.waiting = std::max(known->second.waiting, wall.waiting);
  if (first && known == walls_.end())
    engine_.LogText("log_wall_page_in_login", "the pictures of %s wait for its page %s in the login page", {wall.host, wall.address});
  if (wallShown_.empty()) {
    wallShown_ = wall.host;
    OpenWallPage();
  }
  UpdateWallBar();
}

void MainWindow::EndWall(const std::string& host) {
  if (walls_.erase(host) == 0) return;
  if (host == wallShown_) {
    wallShown_.clear();
    // The oldest of the walls that still stand comes next.
    const OpenWall* next = nullptr;
    for (const auto& [name, wall] : walls_)
      if (!next || wall.since < next->since) next = &wall;
    if (next) {
      wallShown_ = next->host;
      OpenWallPage();
    }
  }
  UpdateWallBar();
}

void MainWindow::OpenWallPage() {
  auto wall = walls_.find(wallShown_);
  if (wall == walls_.end()) return;
  LoginBrowser* browser = EnsureBrowser(false);
  // The login page in front, its tab chosen.
  SelectPage(0);
  if (auto* tab = qobject_cast<Option*>(FindControl(QStringLiteral("btnLoginPage")))) tab->Selected(true);
  if (!browser) return;
  // The person may be in the middle of this site's page already: it stays.
  if (!browser->Address().empty() && WallHostOf(browser->Address()) == wallShown_) return;
  // Only a site's own web page is a wall's: page script or a local file is
  // never opened here, whoever named it.
  if (!IsWebAddress(wall->second.address)) {
    engine_.LogText("log_not_opened_in_login", "not a web page's address, not opened in the login page: %s", {wall->second.address});
    return;
  }
  SetAddressBox(wall->second.address);
  browser->Open(wall->second.address);
  PlaceBrowserView();
}

void MainWindow::UpdateWallBar() {
  Control* bar = FindControl(QStringLiteral("ctrlWallBar"));
  if (!bar) return;
  auto wall = walls_.find(wallShown_);
  if (wall == walls_.end()) {
    bar->SetVisible(false);
    return;
  }
  const std::int64_t waiting = wall->second.waiting;
  const std::int64_t others = static_cast<std::int64_t>(walls_.size()) - 1;
  const char* const fallback = "%d pictures of %s wait for this page";
  const std::string line =
      others > 0
          ? FormatText(engine_.ScreenCountText("wall_waiting_more", waiting, fallback), {waiting, wall->first, others})
          : FormatText(engine_.ScreenCountText("wall_waiting", waiting, fallback), {waiting, wall->first});
  if (Control* text = FindControl(QStringLiteral("txtWallBar")); text && text->Text() != ToQString(line))
    text->SetText(ToQString(line));
  bar->SetVisible(true);
}

void MainWindow::PageLoaded(const std::string& address, bool ok) {
  if (!ok || !browser_) return;
  const std::string host = WallHostOf(address);
  if (!walls_.count(host)) return;
  // A login page is still the wall; otherwise the page's own text tells.
  if (IsLoginAddress(address)) return;
  QPointer<MainWindow> self(this);
  browser_->EvaluateText(QStringLiteral("document.documentElement ? document.documentElement.outerHTML.slice(0, 65536) : ''"),
                         [self, host, address](const std::string& html) {
                           if (!self || !self->walls_.count(host)) return;
                           WallAnswer answer;
                           answer.status = 503;  // the page's status is not told: judged as a wall's would be
                           answer.requestUrl = address;
                           answer.body = html;
                           if (DetectWall(answer) != WallKind::kNone) return;
                           self->engine_.LogText("log_login_past_wall",
                                                 "the login page shows %s past the wall: the pictures of %s go on",
                                                 {address, host});
                           self->engine_.Walls().Continue(host);
                         });
}

void MainWindow::BrowserCookieChanged(const std::string& domain) {
  std::vector<std::string> reached;
  for (const auto& [host, wall] : walls_)
    if (CookieReaches(domain, host)) reached.push_back(host);
  for (const std::string& host : reached) {
    engine_.LogText("log_login_cookie_received", "the login page received a cookie of %s: its pictures try again", {host});
    engine_.Walls().Continue(host);
  }
}

}  // namespace rivadov
