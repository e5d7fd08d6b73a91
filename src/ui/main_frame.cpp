// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_frame.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <mutex>
#include <utility>

#include "core/product.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "toolkit/control.h"
#include "toolkit/image_cache.h"
#include "toolkit/skin_archive.h"
#include "ui/desktop_services.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

// The longest text a balloon holds (the platform structure's 255 characters).
constexpr int kBalloonMax = 255;

// The skin's declared window size, used when the skin cannot be built at all.
constexpr QSize kDeclaredSize(800, 590);

}  // namespace

FrameHit CaptionHitTest(const QPoint& point, int clientWidth, const Quad& caption, const Control* under) {
  if (point.x() < caption.left || point.x() > clientWidth - caption.right) return kHitClient;
  if (point.y() < caption.top || point.y() >= caption.bottom) return kHitClient;
  if (!under) return kHitClient;
  const QString cls = under->ClassName();
  if (cls == QLatin1String("ButtonUI") || cls == QLatin1String("OptionUI") || cls == QLatin1String("TextUI"))
    return kHitClient;
  return kHitCaption;
}

PromotionText SplitPromotionName(const QString& name) {
  const int bar = name.indexOf(QLatin1Char('|'));
  if (bar < 0) return {name, name};
  return {name.left(bar), name.mid(bar + 1)};
}

MainFrame::MainFrame(Engine& engine, QWidget* parent) : SkinWindow(parent), engine_(engine) {
  setWindowTitle(QString::fromLatin1(product::kDisplayName));
}

MainFrame::~MainFrame() { RemoveTrayIcon(); }

bool MainFrame::CreateMainWindow() {
  if (IsCreated()) return Root() != nullptr;
  if (Create()) return true;
  // Nothing could be built: open empty at the declared size; the creation
  // steps still run (they skip every control they cannot find).
  if (GetPaintManager().window_size.isEmpty()) {
    resize(kDeclaredSize);
    setMinimumSize(kDeclaredSize);
  }
  OnCreate();
  return false;
}

void MainFrame::OnCreate() {
  BindControls();
  if (engine_.Lang().HasPacks()) ApplyLanguageTexts();
  UpdateSiteCommands();
}

// --- virtual operations ---

void MainFrame::OnStartup() {
  // Without an update site the check only reads the script catalogue (and the
  // log says it skipped the site): nothing to announce.
  const AppInfo& info = engine_.Info();
  if (updateCheckStarter_ && !(info.updateUrl.empty() && info.updateUrl2.empty())) {
    const ReportText text = engine_.TextFor("tip_checking_update", "正在检查是否有最新版本...");
    engine_.WriteLog(text.log);
    SetStatusText(text.screen);
    checkingText_ = text.screen;
  }
  if (updateCheckStarter_) updateCheckStarter_(false);
  AddTrayIcon();
  QMetaObject::invokeMethod(this, [this] { ShowAndRaise(); }, Qt::QueuedConnection);
}

int MainFrame::ShowMessage(const std::string& text, int kind) {
  if (kind < kMessageWarning || kind > kMessageServerUnreachable) return 0;
  return PresentToUser(PresentMessage(engine_.Lang(), text, kind, std::string()));
}

int MainFrame::PresentToUser(const MessagePresentation& p) {
  // The balloon first: without a tray it then reaches the log, which it would
  // not once the status line already showed the text.
  if (p.toBalloon) ShowBalloon(p.text, p.logText);
  if (p.toStatusLine) SetStatusText(p.text);
  if (!p.showBox) return p.resultWithoutBox;
  return engine_.ShowBox(p.boxText, p.boxCaption, p.boxType);
}

void MainFrame::UpdateCheckEnded() {
  if (!checkingText_.empty() && statusText_ == checkingText_) SetStatusText(std::string());
  checkingText_.clear();
  UpdateSiteCommands();  // the description may have brought addresses
}

void MainFrame::OpenAddress(const std::string& address) {
  if (address.empty()) return;
  if (addressOpener_) addressOpener_(address);
  else OpenInDesktop(engine_, address);
}

QString MainFrame::ChooseFolder(const QString& title, const QString& startFolder) {
  return folderChooser_ ? folderChooser_(this, title, startFolder) : ChooseFolderWithDialog(this, title, startFolder);
}

void MainFrame::SetTitleText(const std::string& text) {
  if (title_) title_->SetText(ToQString(text));
}

void MainFrame::CheckUpdateNow() {
  if (updateCheckStarter_) updateCheckStarter_(true);
}

namespace {

// The addresses of the last update description (help, home, mail).
UpdateDescription Description(AppInfo& info) {
  std::lock_guard lock(info.descriptionLock);
  return info.description;
}

}  // namespace

void MainFrame::OpenHelpPage() {
  const std::string help = Description(engine_.Info()).helpUrl;
  // Without the maker's site the help page that ships with the program opens.
  OpenAddress(help.empty() ? engine_.ProgramFolder() + "help" + kPathSeparator + "index.html" : help);
}

void MainFrame::UpdateSiteCommands() {
  const UpdateDescription d = Description(engine_.Info());
  const bool home = !d.homeUrl.empty();
  const bool mail = home || !d.mailUrl.empty();
  // The logo stays as the program's picture; it is a button only with a page to open.
  if (Control* logo = FindControl(QStringLiteral("btnLogo"))) logo->SetEnabled(home);
  if (Control* mailMe = FindControl(QStringLiteral("btnMailme"))) mailMe->SetVisible(mail);
  if (Control* share = FindControl(QStringLiteral("btnShare"))) share->SetVisible(!engine_.Info().helpUrl.empty());
  if (promotion_) promotion_->SetVisible(!promotion_->GetAttribute(QStringLiteral("bkimage")).isEmpty());
  // The help page's links: each its address in its tool tip.
  bool anyLink = false;
  for (Control* link : findChildren<Control*>()) {
    if (!link->Name().startsWith(QLatin1String("btnAds"))) continue;
    const bool shown = !link->ToolTip().isEmpty();
    link->SetVisible(shown);
    anyLink = anyLink || shown;
  }
  // Without a link the column goes, title and all, and the help text takes its room.
  for (const char* name : {"txtTitleRC", "ctrlRecommend", "sepRecommend"})
    if (Control* part = FindControl(QLatin1String(name))) part->SetVisible(anyLink);
}

void MainFrame::OpenHomePage() { OpenAddress(Description(engine_.Info()).homeUrl); }

void MainFrame::MinimizeToTray() {
  const ReportText text = engine_.TextFor("tip_minimized_to_tray", "已最小化到托盘区域，双击后打开界面!");
  if (HasTrayIcon()) {
    hide();
    engine_.WriteLog(text.log);
  } else {
    // No tray to come back from: a hidden window could never be shown again.
    showMinimized();
  }
  ShowBalloon(text.screen, text.log);
}

void MainFrame::OpenCustomHelp() {
  std::string home = Description(engine_.Info()).homeUrl;
  if (home.empty()) return;
  if (home.back() != '/') home += '/';
  OpenAddress(home + "help/custom.html");
}

void MainFrame::OpenMailMe() {
  const UpdateDescription d = Description(engine_.Info());
  OpenAddress(d.mailUrl.empty() ? d.homeUrl : d.mailUrl);
}

void MainFrame::StartPromotionRotation() {
  if (promotionTimer_) return;  // once started it runs until the window ends
  promotionTimer_ = new QTimer(this);
  connect(promotionTimer_, &QTimer::timeout, this, [this] {
    std::optional<std::pair<std::string, std::string>> next = NextPromotion(engine_.Info());
    if (!next || !promotion_) return;
    // The rotation shows each entry's whole name as text and tool tip.
    promotion_->SetText(ToQString(next->first));
    promotion_->SetToolTip(ToQString(next->first));
    promotion_->SetAttribute(QStringLiteral("bkimage"), ToQString(next->second));
    promotion_->SetVisible(!next->second.empty());
  });
  promotionTimer_->start(3000);
}

// --- window messages ---

void MainFrame::SetPromotion(const std::string& name, const std::string& address) {
  if (!promotion_) return;
  const PromotionText parts = SplitPromotionName(ToQString(name));
  promotion_->SetText(parts.text);
  promotion_->SetToolTip(parts.toolTip);
  promotion_->SetAttribute(QStringLiteral("bkimage"), ToQString(address));
  promotion_->SetVisible(!address.empty());
}

void MainFrame::SetStatusText(const std::string& text) {
  statusText_ = text;
  if (!status_) return;
  QString shown = ToQString(text);
  // The run's totals as of now: a pause shows what was done, without a speed.
  if (runProgress_) shown += QStringLiteral("  |  ") + ToQString(RunTotalsText(engine_, *runProgress_));
  status_->SetText(shown);
  // The line ends in an ellipsis where the window is too narrow for it; its
  // tool tip holds it whole.
  status_->SetToolTip(shown);
}

void MainFrame::AlbumStarted(int, const std::string&, int, const DownloadProgress& progress) {
  runProgress_ = progress;
  SetStatusText(statusText_);
}

void MainFrame::PictureEnded(const PictureReport&, const DownloadProgress& progress) {
  runProgress_ = progress;
  SetStatusText(statusText_);
}

void MainFrame::AlbumEnded(int, const DownloadProgress& progress) {
  runProgress_ = progress;
  SetStatusText(statusText_);
}

void MainFrame::ProgressChanged(const DownloadProgress& progress) {
  if (!runProgress_) return;  // the run has ended meanwhile
  runProgress_ = progress;
  SetStatusText(statusText_);
}

void MainFrame::RunEnded(const DownloadProgress&) {
  runProgress_.reset();
  SetStatusText(statusText_);
}

void MainFrame::PlaceOnScreen() {
  remembersPlacement_ = true;
  const Settings& config = engine_.Config();
  const QRect saved(config.WindowLeft(), config.WindowTop(), config.WindowWidth(), config.WindowHeight());
  if (saved.width() >= minimumWidth() && saved.height() >= minimumHeight()) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->availableGeometry().contains(saved)) {
        setGeometry(saved);
        return;
      }
    }
  }
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (!area.isValid()) return;
  // A screen smaller than the smallest size (a large scale on a small
  // screen) still gets the whole window, caption buttons and status line.
  if (minimumWidth() > area.width() || minimumHeight() > area.height())
    setMinimumSize(minimumSize().boundedTo(area.size()));
  resize(size().boundedTo(area.size()));
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void MainFrame::SavePlacement() {
  Settings& config = engine_.Config();
  const QRect place = (isMaximized() || isMinimized() || isFullScreen()) ? normalGeometry() : geometry();
  if (!place.isValid()) return;
  config.SetNumber("left", place.x());
  config.SetNumber("top", place.y());
  config.SetNumber("width", place.width());
  config.SetNumber("height", place.height());
  if (!config.Save())
    engine_.LogText("log_settings_not_saved", "the settings could not be saved to %s", {config.StoreFilePath()});
}

void MainFrame::closeEvent(QCloseEvent* event) {
  if (remembersPlacement_ && isVisible()) SavePlacement();
  SkinWindow::closeEvent(event);
}

void MainFrame::ShowAndRaise() {
  show();
  if (isMinimized() || isMaximized()) showNormal();
  raise();
  activateWindow();
}

void MainFrame::ShowNewVersionLabel() {
  if (!newVersion_) return;
  newVersion_->SetVisible(true);
  newVersion_->SetToolTip(ToQString(engine_.ScreenText("tip_new_version", "有更新版本，点击查看")));
}

void MainFrame::ShowTrayBalloon(const std::string& text) { ShowBalloon(text, text); }

void MainFrame::ShowBalloon(const std::string& text, const std::string& logText) {
  noticeClick_ = nullptr;  // the balloon shown now is no notice (a notice sets it again)
  const QString message = ToQString(text);
  if (HasTrayIcon()) {
    tray_->showMessage(ToQString(engine_.Info().displayName), message.left(kBalloonMax), QSystemTrayIcon::Information);
    return;
  }
  if (StatusText() != message) engine_.WriteLog(logText);
  SetStatusText(text);
}

void MainFrame::ShowTrayNotice(const std::string& text, std::function<void()> onClick) {
  ShowBalloon(text, text);
  lastNotice_ = text;
  noticeClick_ = std::move(onClick);
}

void MainFrame::TrayNoticeClicked() {
  // A balloon without an action (a report) does nothing when clicked.
  std::function<void()> click = std::move(noticeClick_);
  noticeClick_ = nullptr;
  if (click) click();
}

bool MainFrame::HasTrayIcon() const {
  return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainFrame::RemoveTrayIcon() {
  if (tray_) tray_->hide();
}

QString MainFrame::StatusText() const { return status_ ? status_->Text() : QString(); }

bool MainFrame::IsCaptionPoint(const QPoint& point) const {
  const PaintManager& manager = const_cast<MainFrame*>(this)->GetPaintManager();
  return CaptionHitTest(point, width(), manager.caption, ControlAt(point)) == kHitCaption;
}

QIcon MainFrame::WindowIcon() {
  QPixmap picture = LoadSkinImage(GetPaintManager().Archive().get(), QStringLiteral("icon.png"));
  if (picture.isNull()) return QIcon();
  return QIcon(picture);
}

void MainFrame::AddTrayIcon() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(this);
    QIcon icon = windowIcon().isNull() ? WindowIcon() : windowIcon();
    tray_->setIcon(icon);
    tray_->setToolTip(ToQString(engine_.Info().displayName));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        show();
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
      } else if (reason == QSystemTrayIcon::Context) {
        ShowTrayMenu();
      }
    });
    connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] { TrayNoticeClicked(); });
  }
  if (QSystemTrayIcon::isSystemTrayAvailable() && !tray_->icon().isNull()) tray_->show();
}

// --- controls and window events ---

bool MainFrame::HandleFrameClick(const Notification& msg) {
  if (msg.type != QLatin1String(notify_type::kClick) || !msg.sender) return false;
  using Action = void (*)(MainFrame& window, Control* sender);
  // The frame's buttons and what each does.
  static const QHash<QString, Action> kActions = {
      {QStringLiteral("closebtn"),
       [](MainFrame& w, Control*) {
         w.RemoveTrayIcon();
         w.Close(0);
       }},
      {QStringLiteral("minbtn"), [](MainFrame& w, Control*) { w.showMinimized(); }},
      {QStringLiteral("maxbtn"), [](MainFrame& w, Control*) { w.showMaximized(); }},
      {QStringLiteral("restorebtn"), [](MainFrame& w, Control*) { w.showNormal(); }},
      {QStringLiteral("lblNewVersion"), [](MainFrame& w, Control*) { w.CheckUpdateNow(); }},
      {QStringLiteral("mBtnCheckUpdate"), [](MainFrame& w, Control*) { w.CheckUpdateNow(); }},
      {QStringLiteral("btnLogo"), [](MainFrame& w, Control*) { w.OpenHomePage(); }},
      {QStringLiteral("btnMailme"), [](MainFrame& w, Control*) { w.OpenMailMe(); }},
      // The promotion's address is kept in its background-image attribute.
      {QStringLiteral("btnPromotion"),
       [](MainFrame& w, Control* sender) {
         w.OpenAddress(FromQString(sender->GetAttribute(QStringLiteral("bkimage"))));
       }},
  };
  const auto action = kActions.constFind(msg.sender->Name());
  if (action == kActions.constEnd()) return false;
  action.value()(*this, msg.sender);
  return true;
}

void MainFrame::Notify(const Notification& msg) { HandleFrameClick(msg); }

void MainFrame::changeEvent(QEvent* event) {
  SkinWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) SwapMaxRestore();
}

void MainFrame::SwapMaxRestore() {
  const bool maximized = isMaximized();
  if (maximizeButton_) maximizeButton_->SetVisible(!maximized);
  if (restoreButton_) restoreButton_->SetVisible(maximized);
}

void MainFrame::mousePressEvent(QMouseEvent* event) {
  // Presses that no control took reach the window.
  if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
    QWindow* handle = windowHandle();
    if (!(handle && handle->startSystemMove()) && !isMaximized()) {
      dragging_ = true;
      dragOffset_ = event->globalPosition().toPoint() - pos();
    }
    event->accept();
    return;
  }
  SkinWindow::mousePressEvent(event);
}

void MainFrame::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
    return;
  }
  SkinWindow::mouseMoveEvent(event);
}

void MainFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    event->accept();
    return;
  }
  SkinWindow::mouseReleaseEvent(event);
}

void MainFrame::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click on the caption maximises or restores, as a title bar does.
  if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
    if (isMaximized()) showNormal();
    else showMaximized();
    event->accept();
    return;
  }
  SkinWindow::mouseDoubleClickEvent(event);
}

}  // namespace rivadov
