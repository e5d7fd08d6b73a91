// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/album_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDropEvent>
#include <QMimeData>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "core/product.h"
#include "core/share_links.h"
#include "core/text_format.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/walls.h"
#include "engine/job_events.h"
#include "engine/listing_job.h"
#include "engine/report.h"
#include "engine/run_resume.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "toolkit/widget_slot.h"
#include "toolkit/image_cache.h"
#include "toolkit/label.h"
#include "toolkit/layout_builder.h"
#include "toolkit/paint_manager.h"
#include "ui/message_dialog.h"
#include "ui/desktop_services.h"
#include "ui/pack_text_rows.h"
#include "ui/pages.h"
#include "ui/qt_translations.h"

namespace rivadov {
namespace {

using Field = PackTextRow::Field;

const PackTextRow kLanguageTexts[] = {
    {"product_name", "lblTitle", Field::kText},
    {"tip_share", "btnShare", Field::kToolTip},
    {"tip_mainmenu", "menubtn", Field::kToolTip},
    {"tip_min", "minbtn", Field::kToolTip},
    {"tip_max", "maxbtn", Field::kToolTip},
    {"tip_restore", "restorebtn", Field::kToolTip},
    {"tip_close", "closebtn", Field::kToolTip},
    {"tab_login", "btnLoginPage", Field::kText},
    {"tab_login_tip", "btnLoginPage", Field::kToolTip},
    {"tab_down", "btnDownPage", Field::kText},
    {"tab_down_tip", "btnDownPage", Field::kToolTip},
    {"tab_setting", "btnSettingPage", Field::kText},
    {"tab_setting_tip", "btnSettingPage", Field::kToolTip},
    {"tab_help", "btnHelpPage", Field::kText},
    {"tab_help_tip", "btnHelpPage", Field::kToolTip},
    {"check_update", "mBtnCheckUpdate", Field::kToolTip},
    {"promotion", "btnPromotion", Field::kText},
    {"promotion_tip", "btnPromotion", Field::kToolTip},
    {"mail_me", "btnMailme", Field::kText},
    {"down_page_image", "btnDownWebImage", Field::kText},
    {"down_page_image_tip", "btnDownWebImage", Field::kToolTip},
    {"web_go", "btnWebGo", Field::kToolTip},
    {"web_back", "btnWebBack", Field::kToolTip},
    {"web_forward", "btnWebFore", Field::kToolTip},
    {"web_fresh", "btnWebFresh", Field::kToolTip},
    {"input_tips", "cmbInput", Field::kToolTip},
    {"input_tips", "edtInput", Field::kToolTip},
    {"input", "mTxtInput", Field::kText},
    {"get_album", "btnViewAlbum", Field::kText},
    {"get_album_tip", "btnViewAlbum", Field::kToolTip},
    {"start_down", "btnDownAlbum", Field::kText},
    {"start_down_tip", "btnDownAlbum", Field::kToolTip},
    {"stop_down", "btnStopDown", Field::kText},
    {"stop_down_tip", "btnStopDown", Field::kToolTip},
    {"album_area_hint", "txtAlbumHint", Field::kText},
    {"run_continue", "btnContinueRun", Field::kText},
    {"run_continue_tip", "btnContinueRun", Field::kToolTip},
    {"run_discard", "btnDiscardRun", Field::kText},
    {"run_discard_tip", "btnDiscardRun", Field::kToolTip},
    {"wall_continue", "btnWallContinue", Field::kText},
    {"wall_continue_tip", "btnWallContinue", Field::kToolTip},
    {"wall_skip", "btnWallSkip", Field::kText},
    {"wall_skip_tip", "btnWallSkip", Field::kToolTip},
    {"filter_album", "mTxtFindAlbum", Field::kText},
    {"filter_tips", "mEdtFilter", Field::kToolTip},
    {"find", "btnFilterFind", Field::kText},
    {"clear", "btnFilterClear", Field::kText},
    {"select_all", "selall", Field::kText},
    {"view_guide", "btnGuide", Field::kText},
    // The settings page's rows are its own (SettingsPage::ApplyLanguageTexts).
    {"faqs", "txtFAQ", Field::kText},
    {"title_help", "txtTitleHelp", Field::kText},
    {"view_help", "btnViewHelp", Field::kText},
    {"title_recommend", "txtTitleRC", Field::kText},
    {"ads1", "btnAds1", Field::kText},
    {"ads2", "btnAds2", Field::kText},
    {"ads3", "btnAds3", Field::kText},
    {"ads4", "btnAds4", Field::kText},
};

// The labels of the main menu and their language keys.
struct MenuLabel {
  const char* label;
  const char* key;
};
const MenuLabel kMainMenuLabels[] = {
    {"menutxtSetting", "menu_setting"}, {"menutxtUpdate", "menu_checkupdate"}, {"menutxtHome", "menu_home"},
    {"menutxtMailMe", "menu_mailme"},   {"menutxtExit", "menu_exit"},
};

const MenuLabel kShareMenuLabels[] = {
    {"menutxtShare2QZ", "share_qzone"}, {"menutxtShare2WC", "share_wechat"}, {"menutxtShare2WB", "share_weibo"},
    {"menutxtShare2TQ", "share_tqq"},   {"menutxtShare2DB", "share_douban"}, {"menutxtShare2RR", "share_renren"},
    {"menutxtShare2KX", "share_kaixin"},
};

const MenuLabel kAlbumListMenuLabels[] = {
    {"checkShowFilter", "menu_filter"},         {"menutxtCopyUrl", "menu_copyurl"},
    {"menutxtOpenUrl", "menu_openurl"},         {"menutxtSortByNo", "menu_sortno"},
    {"menutxtSortByName", "menu_sortname"},     {"menutxtSortByCounts", "menu_sortcounts"},
    {"menutxtSortByTime", "menu_sorttime"},     {"menutxtPause", "menu_pause"},
    {"menutxtContinue", "menu_continue"},       {"menutxtStop", "menu_stop"},
};

bool Is(const QString& name, const char* what) { return name == QLatin1String(what); }

QString Trimmed(const Control* control) { return control ? control->Text().trimmed() : QString(); }

}  // namespace

AlbumWindow::AlbumWindow(Engine& engine, QWidget* parent)
    : MainFrame(engine, parent),
      covers_(engine, [this](const AlbumPtr& album, const std::string& file, int width, int height,
                             std::uint64_t generation) {
        // On a fetch worker, under the queue's lock: hand over without waiting.
        // The port drops the call once the window has closed.
        auto take = [this, album, file, width, height, generation] {
          TakeCover(album, file, QSize(width, height), generation);
        };
        if (!engine_.Frame().PostToWindow(take)) QMetaObject::invokeMethod(this, take, Qt::QueuedConnection);
      }) {
  setAcceptDrops(true);
}

AlbumWindow::~AlbumWindow() {
  // The history outlives the window: it must not call a window that is gone.
  engine_.Inputs().SetObserver(nullptr);
  covers_.Abandon();
  tiles_.clear();
  // At the end no worker is started: the program may end before it ran.
  for (const std::string& file : previewFiles_) RemoveFile(file);
}

// --- pages and binding ---

// The pages of this window, built with its own paint manager (a second
// window builds its own).
Control* AlbumWindow::CreateControl(const QString& element) {
  return CreatePage(element, &GetPaintManager(), [this] { return CreateWebControl(); });
}

Control* AlbumWindow::CreateWebControl() {
  auto* host = new WidgetSlot;
  auto* placeholder = new QWidget;
  placeholder->setAutoFillBackground(true);
  placeholder->setPalette(QPalette(QColor(0xFF, 0xFF, 0xFF)));
  host->SetHostedWidget(placeholder);
  return host;
}

void AlbumWindow::OnCreate() {
  MainFrame::OnCreate();
  // A download that a kill or a crash cut off is offered once the journal has been read.
  LookForUnfinishedRun();
}

void AlbumWindow::BindControls() {
  BindFrameControls();
  BindAlbumPage();
  // The login page.
  webAddress_ = qobject_cast<Edit*>(FindControl(QStringLiteral("edtWebUrl")));
  grabPageButton_ = FindControl(QStringLiteral("btnDownWebImage"));
  AttachBrowser();
  engine_.Inputs().SetObserver([this](const std::vector<std::string>& items) { FillInputHistory(items); });
  // The settings page binds its own controls (the picture folder, chosen with
  // its button only, among them).
  settingsPage_ = std::make_unique<SettingsPage>(engine_, &GetPaintManager(), this);
  settingsPage_->Bind();
  watchedPage_ = std::make_unique<WatchedPage>(engine_, *this, &GetPaintManager(), MakeWatchBackend(engine_));
  watchedPage_->Bind();
}

void AlbumWindow::BindFrameControls() {
  auto find = [this](const char* name) { return FindControl(QLatin1String(name)); };
  title_ = find("lblTitle");
  newVersion_ = find("lblNewVersion");
  if (newVersion_) newVersion_->SetVisible(false);  // shown when a new version is announced
  // The header shows the program's own version, never what scripts are told.
  if (Control* version = find("lblVersion")) version->SetText(QString::fromLatin1(product::Version()));
  status_ = find("txtStatus");
  promotion_ = find("btnPromotion");
  PointLayoutAddressesAtSite();
  maximizeButton_ = find("maxbtn");
  restoreButton_ = find("restorebtn");
  tabSwitch_ = qobject_cast<TabLayout*>(find("tabSwitch"));
}

void AlbumWindow::PointLayoutAddressesAtSite() {
  // The layout's addresses are written on the maker's site: they lead there
  // when the program has one, and nowhere (so the command is not shown)
  // when it has none.
  const QString layoutSite = QStringLiteral("https://rivadov.example/");
  const QString siteRoot = ToQString(engine_.Info().siteRoot);
  auto onSite = [&](const QString& address) {
    if (!address.startsWith(layoutSite)) return address;
    return siteRoot.isEmpty() ? QString() : siteRoot + address.mid(layoutSite.size());
  };
  if (promotion_)
    promotion_->SetAttribute(QStringLiteral("bkimage"), onSite(promotion_->GetAttribute(QStringLiteral("bkimage"))));
  for (Control* link : findChildren<Control*>())
    if (link->Name().startsWith(QLatin1String("btnAds"))) link->SetToolTip(onSite(link->ToolTip()));
}

void AlbumWindow::BindAlbumPage() {
  auto find = [this](const char* name) { return FindControl(QLatin1String(name)); };
  BindInputBox();
  viewAlbumButton_ = find("btnViewAlbum");
  downloadButton_ = find("btnDownAlbum");
  pauseButton_ = find("btnPauseDown");
  stopButton_ = find("btnStopDown");
  AddDownloadShortcuts();
  tileLay_ = qobject_cast<Container*>(find("tileLay"));
  albumHint_ = find("txtAlbumHint");
  selall_ = qobject_cast<CheckBox*>(find("selall"));
  guideButton_ = find("btnGuide");
  filterBar_ = find("ctrlFilter");
  filter_ = qobject_cast<Edit*>(find("mEdtFilter"));
  runBar_ = find("ctrlRunBar");
  runBarText_ = find("txtRunBar");
  continueRunButton_ = find("btnContinueRun");
  discardRunButton_ = find("btnDiscardRun");
  if (runBar_) runBar_->SetVisible(false);
  // The line keeps the pack's words whole and shortens the input to the room it has.
  if (runBarText_) runBarText_->AddSizeHandler([this](Control&) { UpdateRunBarText(); });
}

void AlbumWindow::BindInputBox() {
  inputHistory_ = qobject_cast<Combo*>(FindControl(QStringLiteral("cmbInput")));
  input_ = qobject_cast<Edit*>(FindControl(QStringLiteral("edtInput")));
  // Tab goes to the input box, which lies over the history's list; the list
  // opens from the box with Alt+Down or F4 (or a click on its arrow).
  if (inputHistory_) inputHistory_->setFocusPolicy(Qt::ClickFocus);
  if (!input_) return;
  input_->LineEdit()->installEventFilter(this);
  input_->SetMaxChar(1024);
  // The edit lies over the combo's text area and leaves its drop-down arrow free.
  input_->AddSizeHandler([this](Control& edit) {
    if (!inputHistory_) return;
    const QRect c = inputHistory_->GetPos();
    const QRect want(c.x() + 4, c.y() + 2, c.width() - 4 - 30, c.height() - 4);
    if (edit.GetPos() != want) edit.SetPos(want);
  });
}

void AlbumWindow::AddDownloadShortcuts() {
  // The keys of a download under way: Ctrl+P pauses and continues, Esc stops,
  // Space pauses and continues too where no text field takes it (a text field
  // takes its own keys first). They act only while a download runs.
  auto shortcut = [this](QKeySequence keys, void (AlbumWindow::*action)()) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    s->setEnabled(false);
    connect(s, &QShortcut::activated, this, action);
    downloadShortcuts_.push_back(s);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), &AlbumWindow::PauseOrContinueDownload);
  shortcut(QKeySequence(Qt::Key_Space), &AlbumWindow::PauseOrContinueDownload);
  shortcut(QKeySequence(Qt::Key_Escape), &AlbumWindow::StopDownloadNow);
}

void AlbumWindow::ApplyLanguageTexts() {
  const std::shared_ptr<const LangTable> table = engine_.Lang().Table();
  if (!table) return;
  ApplyPackTextRows(*table, kLanguageTexts, [this](const QString& name) { return FindControl(name); });
  UpdateRunBarText();
  UpdateDownloadButtons();
  // Nothing of the language before stays on screen: the tiles' counts, the
  // guide's word in the input box, and after a switch the status line (whose
  // text was said in the old language; the next report speaks the new one).
  for (auto& [record, tile] : tiles_) {
    auto* container = qobject_cast<Container*>(tile.root.data());
    if (Control* itemNum = container ? container->FindSubControl(QStringLiteral("itemNum")) : nullptr)
      itemNum->SetText(AlbumCountText(engine_.Lang(), tile.album->photoCount));
  }
  if (input_ && !guideWordShown_.isEmpty() && input_->Text() == guideWordShown_) {
    guideWordShown_ = ToQString(GuideWord(engine_));
    input_->SetText(guideWordShown_);
  }
  const std::string pack = engine_.Lang().CurrentPackPath();
  const bool switched = !packShown_.empty() && pack != packShown_;
  packShown_ = pack;
  if (switched) {
    SetStatusText(std::string());
    // The guide's album is the program's own words: shown, it is listed again
    // in the new language (once the switch has been handled).
    if (engine_.State().walkScript.Get() == "guide" && TileCount() > 0 && !JobRunning() && input_ &&
        input_->Text() == guideWordShown_)
      QMetaObject::invokeMethod(this, [this] { BeginAlbumListing(); }, Qt::QueuedConnection);
  }
  // The settings page's own rows and the texts of the transfer mode's items.
  if (settingsPage_) settingsPage_->ApplyLanguageTexts();
  if (watchedPage_) watchedPage_->ApplyLanguageTexts();
  // Qt's own texts (box buttons, the folder chooser) in the same language.
  if (!InstallQtTranslations(engine_.Lang()))
    engine_.LogText("log_qt_translations_missing", "Qt's translations for the chosen language are not installed");
}

int AlbumWindow::ShowMessage(const std::string& text, int kind) {
  if (kind == kMessageScriptError || kind == kMessageFolderMissing || kind == kMessageError)
    return PresentToUser(PresentMessage(engine_.Lang(), text, kind, engine_.Scripts().InputText()));
  return MainFrame::ShowMessage(text, kind);
}

void AlbumWindow::SelectPage(int index) {
  if (tabSwitch_) tabSwitch_->SelectItem(index);
}

int AlbumWindow::CurrentPage() const { return tabSwitch_ ? tabSwitch_->GetCurSel() : -1; }

void AlbumWindow::FillInputHistory(const std::vector<std::string>& items) {
  if (!inputHistory_) return;
  inputHistory_->RemoveAllItems();
  for (const std::string& item : items) inputHistory_->AddItem(ToQString(item));
}

// --- notifications ---

void AlbumWindow::Notify(const Notification& msg) {
  // (Before the settings page, which takes "windowinit".)
  if (msg.type == QLatin1String(notify_type::kWindowInit)) PrepareFirstFocus();
  if (NotifySettingsPage(msg)) return;  // the page saves its own changes
  if (watchedPage_ && watchedPage_->Notify(msg)) return;
  using Handler = void (AlbumWindow::*)(const Notification&);
  static const struct {
    const char* type;
    Handler handler;
  } kHandlers[] = {
      {notify_type::kWindowInit, &AlbumWindow::OnWindowInit},
      {notify_type::kKillFocus, &AlbumWindow::OnFocusChange},
      {notify_type::kSetFocus, &AlbumWindow::OnFocusChange},
      {notify_type::kClick, &AlbumWindow::HandleClick},
      {notify_type::kMenu, &AlbumWindow::OnAlbumMenuRequest},
      {notify_type::kHeaderClick, &AlbumWindow::OnAlbumMenuRequest},
      {notify_type::kSelectChanged, &AlbumWindow::OnTileCheckChanged},
      {notify_type::kItemSelect, &AlbumWindow::OnItemSelect},
      {notify_type::kTextChanged, &AlbumWindow::OnTextChanged},
      {notify_type::kReturn, &AlbumWindow::OnReturn},
      {notify_type::kMenuInit, &AlbumWindow::MenuInit},
      {notify_type::kMenuItem, &AlbumWindow::MenuItem},
  };
  for (const auto& row : kHandlers) {
    if (msg.type == QLatin1String(row.type)) {
      (this->*row.handler)(msg);
      return;
    }
  }
}

void AlbumWindow::PrepareFirstFocus() {
  UpdateSelectAll();
  KeepStatusBarLastInTabOrder();
  // The window opens ready for typing: the input box has the keyboard focus.
  // Once shown: a window system that activates the window gives the focus
  // to its first control.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (input_ && CurrentPage() == 1 && input_->isVisible()) input_->LineEdit()->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

void AlbumWindow::OnWindowInit(const Notification&) {
  // Without a settings page (which fills the whole window) the album page
  // still gets its input history and its start state.
  InputHistory& history = engine_.Inputs();
  history.LoadInputHistory(engine_.Config().UserStore());
  const std::vector<std::string> items = history.Items();
  FillInputHistory(items);
  if (input_ && !items.empty()) input_->SetText(ToQString(items.front()));
  if (downloadButton_) downloadButton_->SetEnabled(false);
  if (selall_) selall_->SetVisible(false);
  UpdateAlbumHint();
}

void AlbumWindow::OnFocusChange(const Notification& msg) {
  // The list menu's copy and open act on the preview with the focus.
  if (!msg.sender || !Is(msg.sender->Name(), "albumpre")) return;
  if (msg.type == QLatin1String(notify_type::kSetFocus)) focusedPreview_ = msg.sender;
  else focusedPreview_ = nullptr;
}

void AlbumWindow::OnAlbumMenuRequest(const Notification& msg) {
  // A right click on the album grid, a tile's preview or the header row. The
  // menu's copy and open act on the album under the pointer: its preview
  // takes the focus before the menu opens (a window system may have given
  // the focus to nothing, or left it on the preview clicked before).
  if (msg.type == QLatin1String(notify_type::kMenu)) {
    focusedPreview_ = PreviewAt(msg.screenPoint);
    if (focusedPreview_) focusedPreview_->setFocus(Qt::MouseFocusReason);
  }
  OpenMenu("menulist.xml", kAlbumListMenu, tileLay_);
}

void AlbumWindow::OnTileCheckChanged(const Notification& msg) {
  // A tile's box changed (by the user or by select all): the download takes it.
  if (!msg.sender || msg.sender->UserData() != QLatin1String("itemelement")) return;
  auto owner = checkOwners_.constFind(msg.sender);
  if (owner != checkOwners_.constEnd()) {
    auto tile = tiles_.find(owner.value());
    if (tile != tiles_.end() && tile->second.check) tile->second.album->checked = tile->second.check->GetCheck();
  }
  // Select all follows one album's box; its own click sets every box and
  // then changes itself.
  if (!selectingAll_) UpdateSelectAll();
}

void AlbumWindow::OnItemSelect(const Notification& msg) {
  // A pick from the input history puts it into the input box.
  if (msg.sender && msg.sender == inputHistory_ && input_) input_->SetText(inputHistory_->Text());
}

void AlbumWindow::OnTextChanged(const Notification&) { engine_.Config().Save(); }

void AlbumWindow::OnReturn(const Notification& msg) {
  if (!msg.sender) return;
  if (msg.sender == webAddress_) GoToWebAddress();
  else if (msg.sender == input_) BeginAlbumListing();
  else if (Is(msg.sender->Name(), "mEdtFilter")) ApplyAlbumFilter();
}

void AlbumWindow::OpenMenu(const char* layout, int kind, Control* anchor) {
  if (PopupMenu* menu = ShowPopupMenu(QLatin1String(layout), kind, this, anchor)) menu_ = menu;
}

void AlbumWindow::ShowTrayMenu() { OpenMenu("menu.xml", kMainMenu, FindControl(QStringLiteral("lblTitle"))); }

void AlbumWindow::MenuInit(const Notification& msg) {
  PaintManager* menuManager = msg.menuManager;
  if (!menuManager) return;
  if (msg.menuKind == kMainMenu) {
    // Home page and contact only with an address to go to; the menu keeps no
    // empty rows.
    const UpdateDescription d = [this] {
      std::lock_guard lock(engine_.Info().descriptionLock);
      return engine_.Info().description;
    }();
    const std::pair<const char*, bool> items[] = {{"menuViewHome", !d.homeUrl.empty()},
                                                  {"menuEmailme", !d.homeUrl.empty() || !d.mailUrl.empty()}};
    int removed = 0;
    for (const auto& [item, shown] : items) {
      Control* c = menuManager->FindControl(QLatin1String(item));
      if (!c || shown || !c->IsVisible()) continue;
      removed += c->height() > 0 ? c->height() : c->FixedHeight();
      c->SetVisible(false);
    }
    if (menu_ && removed > 0) menu_->resize(menu_->width(), menu_->height() - removed);
  }
  if (msg.menuKind == kAlbumListMenu) {
    // The check box shows whether the search bar is shown.
    if (auto* box = qobject_cast<CheckBox*>(menuManager->FindControl(QStringLiteral("checkShowFilter"))))
      box->SetCheck(filterBar_ && filterBar_->IsVisible());
    // Pause, continue and stop act on a download under way only: pause while
    // it runs, continue while it is paused, stop while either.
    const EngineState& state = engine_.State();
    const bool underWay = state.downloadRunning || state.batchRunning;
    const bool paused = engine_.Control().Paused();
    const std::pair<const char*, bool> items[] = {{"menuDownPause", underWay && !paused},
                                                  {"menuDownGoon", underWay && paused},
                                                  {"menuDownStop", underWay}};
    for (const auto& [item, enabled] : items)
      if (Control* c = menuManager->FindControl(QLatin1String(item))) c->SetEnabled(enabled);
  }
  // Without a language pack the labels keep the texts of the layout.
  const std::shared_ptr<const LangTable> table = engine_.Lang().Table();
  if (!table) return;
  auto apply = [&](const MenuLabel* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      auto found = table->find(rows[i].key);
      if (found == table->end()) continue;
      if (Control* label = menuManager->FindControl(QLatin1String(rows[i].label)))
        label->SetText(ToQString(found->second));
    }
  };
  if (msg.menuKind == kMainMenu) apply(kMainMenuLabels, std::size(kMainMenuLabels));
  else if (msg.menuKind == kShareMenu) apply(kShareMenuLabels, std::size(kShareMenuLabels));
  else if (msg.menuKind == kAlbumListMenu) apply(kAlbumListMenuLabels, std::size(kAlbumListMenuLabels));
}

namespace {

bool JobUnderWay(const EngineState& state) {
  return state.downloadRunning || state.batchRunning || state.listingRunning;
}

bool DownloadUnderWay(const EngineState& state) { return state.downloadRunning || state.batchRunning; }

}  // namespace

bool AlbumWindow::ConfirmQuit() {
  if (quitConfirmed_) return true;
  if (DownloadUnderWay(engine_.State())) {
    const std::string question =
        engine_.ScreenText("ask_quit_during_download", "Pictures are being downloaded. Stop the download and quit?");
    // No is the default: a quit by mistake must not end a long download.
    if (engine_.ShowBox(question, engine_.Info().displayName, kBoxYesNo | kBoxIconQuestion | kBoxDefaultButton2) !=
        kIdYes)
      return false;
  }
  StopJobsForQuit();
  quitConfirmed_ = true;
  return true;
}

void AlbumWindow::StopJobsForQuit() {
  const EngineState& state = engine_.State();
  if (!JobUnderWay(state)) return;
  const std::string stopping = engine_.ScreenText("tip_stopping_for_quit", "Stopping the download before quitting...");
  SetStatusText(stopping);
  engine_.Control().Quit();
  StopJob(engine_);
  // The transfers under way are abandoned: they leave no file, and quitting
  // does not wait for a slow site.
  engine_.Control().CancelTransfers();
  QEventLoop wait;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &wait, [&wait, &state] {
    if (!JobUnderWay(state)) wait.quit();
  });
  poll.start(20);
  QTimer::singleShot(std::chrono::seconds(20), &wait, &QEventLoop::quit);  // a script that never returns
  if (JobUnderWay(state)) wait.exec();
}

void AlbumWindow::CloseForSystem() {
  quitConfirmed_ = true;
  StopJobsForQuit();
  RemoveTrayIcon();
  Close(0);
}

void AlbumWindow::closeEvent(QCloseEvent* event) {
  // A close from the window system (its close button, Alt+F4) asks as ours does.
  if (!quitConfirmed_ && !ConfirmQuit()) {
    event->ignore();
    return;
  }
  MainFrame::closeEvent(event);
}

void AlbumWindow::ShowArrivingTiles() {
  std::vector<QPointer<Control>> arriving;
  arriving.swap(arrivingTiles_);
  for (const QPointer<Control>& tile : arriving)
    if (tile && tile->IsVisible()) tile->QWidget::show();
  KeepStatusBarLastInTabOrder();
}

void AlbumWindow::KeepStatusBarLastInTabOrder() {
  // Tab goes in reading order: the header, the page, then the status bar. A
  // control made later (the tiles) joins the focus chain at its end, after the
  // status bar, so the bar's buttons go back to the end.
  for (const char* name : {"btnPromotion", "btnMailme", "mBtnCheckUpdate"}) {
    QWidget* button = FindControl(QLatin1String(name));
    if (!button) continue;
    QWidget* last = previousInFocusChain();
    if (last != button && last != this) QWidget::setTabOrder(last, button);
  }
}

Control* AlbumWindow::PreviewAt(const QPoint& globalPoint) {
  if (!tileLay_) return nullptr;
  for (QWidget* w = tileLay_->childAt(tileLay_->mapFromGlobal(globalPoint)); w && w != tileLay_;
       w = w->parentWidget()) {
    auto* control = qobject_cast<Control*>(w);
    if (!control) continue;
    if (control->Name() == QLatin1String("albumpre")) return control;
    // Anywhere else on a tile: that tile's preview.
    for (const auto& [record, tile] : tiles_)
      if (tile.root == control) return tile.preview;
  }
  return nullptr;
}

std::string AlbumWindow::FocusedAlbumAddress() {
  if (!focusedPreview_) return {};
  const Tile* tile = TileByTag(focusedPreview_->Tag());
  return tile ? tile->album->address : std::string();
}

void AlbumWindow::MenuItem(const Notification& msg) {
  if (!msg.sender) return;
  const QString name = msg.sender->Name();
  using Action = void (*)(AlbumWindow& window);
  // The menus' items (of every kind of menu) and what each does.
  static const QHash<QString, Action> kActions = {
      {QStringLiteral("menuSetting"), [](AlbumWindow& w) { w.ShowSettingsPage(); }},
      {QStringLiteral("menuCheckUpdate"), [](AlbumWindow& w) { w.CheckUpdateNow(); }},
      {QStringLiteral("menuViewHome"), [](AlbumWindow& w) { w.OpenHomePage(); }},
      {QStringLiteral("menuEmailme"), [](AlbumWindow& w) { w.OpenMailMe(); }},
      {QStringLiteral("menuExit"), [](AlbumWindow& w) { w.QuitFromMenu(); }},
      {QStringLiteral("checkShowFilter"),
       [](AlbumWindow& w) { w.ShowSearchBar(!(w.filterBar_ && w.filterBar_->IsVisible())); }},
      {QStringLiteral("menuCopyUrl"), [](AlbumWindow& w) { w.CopyFocusedAlbumAddress(); }},
      {QStringLiteral("menuOpenUrl"), [](AlbumWindow& w) { w.OpenAlbumAddress(w.FocusedAlbumAddress()); }},
      {QStringLiteral("menuDownPause"),
       [](AlbumWindow& w) {
         PauseDownload(w.engine_);
         w.UpdateDownloadButtons();
       }},
      {QStringLiteral("menuDownGoon"),
       [](AlbumWindow& w) {
         ContinueDownload(w.engine_);
         w.UpdateDownloadButtons();
       }},
      {QStringLiteral("menuDownStop"), [](AlbumWindow& w) { w.StopDownloadNow(); }},
      {QStringLiteral("menuSortbyNo"), [](AlbumWindow& w) { SortAlbumList(w.engine_, 1); }},
      {QStringLiteral("menuSortbyName"), [](AlbumWindow& w) { SortAlbumList(w.engine_, 2); }},
      {QStringLiteral("menuSortbyNum"), [](AlbumWindow& w) { SortAlbumList(w.engine_, 3); }},
      {QStringLiteral("menuSortbyDate"), [](AlbumWindow& w) { SortAlbumList(w.engine_, 4); }},
  };
  if (const auto action = kActions.constFind(name); action != kActions.constEnd()) {
    action.value()(*this);
  } else if (name.startsWith(QLatin1String("menuShare"))) {
    // The share menu's items are named after the site they share to.
    OpenAddress(ShareAddressForProgram(engine_.Info(), FromQString(name)));
  }
}

void AlbumWindow::ShowSettingsPage() {
  showNormal();
  raise();
  activateWindow();
  if (auto* button = qobject_cast<Button*>(FindControl(QStringLiteral("btnSettingPage")))) button->Activate();
}

void AlbumWindow::QuitFromMenu() {
  // As the close button.
  if (!ConfirmQuit()) return;
  RemoveTrayIcon();
  Close(0);
  BeforeQuit();
}

void AlbumWindow::CopyFocusedAlbumAddress() {
  const std::string address = FocusedAlbumAddress();
  if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && !address.empty())
    clipboard->setText(ToQString(address));
}

void AlbumWindow::HandleClick(const Notification& msg) {
  Control* sender = msg.sender;
  if (!sender) return;
  using Action = void (*)(AlbumWindow& window, const Notification& msg);
  // The window's buttons and what each does; the frame's own (promotion,
  // update check, home page, mail) are the frame's.
  static const QHash<QString, Action> kActions = {
      {QStringLiteral("closebtn"), [](AlbumWindow& w, const Notification& m) { w.CloseFromButton(m); }},
      {QStringLiteral("minbtn"), [](AlbumWindow& w, const Notification& m) { w.HandleFrameClick(m); }},
      {QStringLiteral("maxbtn"), [](AlbumWindow& w, const Notification& m) { w.HandleFrameClick(m); }},
      {QStringLiteral("restorebtn"), [](AlbumWindow& w, const Notification& m) { w.HandleFrameClick(m); }},
      {QStringLiteral("menubtn"),
       [](AlbumWindow& w, const Notification& m) { w.OpenMenu("menu.xml", kMainMenu, m.sender); }},
      {QStringLiteral("btnShare"),
       [](AlbumWindow& w, const Notification& m) { w.OpenMenu("menushare.xml", kShareMenu, m.sender); }},
      {QStringLiteral("btnLoginPage"), [](AlbumWindow& w, const Notification&) { w.SelectPage(0); }},
      {QStringLiteral("btnDownPage"), [](AlbumWindow& w, const Notification&) { w.SelectPage(1); }},
      {QStringLiteral("btnSettingPage"), [](AlbumWindow& w, const Notification&) { w.SelectPage(2); }},
      {QStringLiteral("btnHelpPage"), [](AlbumWindow& w, const Notification&) { w.SelectPage(3); }},
      {QStringLiteral("btnViewHelp"), [](AlbumWindow& w, const Notification&) { w.OpenHelpPage(); }},
      {QStringLiteral("btnViewAlbum"), [](AlbumWindow& w, const Notification&) { w.BeginAlbumListing(); }},
      {QStringLiteral("btnDownAlbum"), [](AlbumWindow& w, const Notification&) { w.BeginImageDownload(); }},
      {QStringLiteral("btnPauseDown"), [](AlbumWindow& w, const Notification&) { w.PauseOrContinueDownload(); }},
      {QStringLiteral("btnStopDown"), [](AlbumWindow& w, const Notification&) { w.StopDownloadNow(); }},
      {QStringLiteral("btnContinueRun"), [](AlbumWindow& w, const Notification&) { w.ContinueOfferedRun(); }},
      {QStringLiteral("btnDiscardRun"), [](AlbumWindow& w, const Notification&) { w.DiscardOfferedRun(); }},
      // The click comes before the box changes: the new state is the opposite.
      {QStringLiteral("selall"),
       [](AlbumWindow& w, const Notification&) {
         if (w.selall_) w.SelectAllAlbums(!w.selall_->GetCheck());
       }},
      {QStringLiteral("btnGuide"),
       [](AlbumWindow& w, const Notification&) {
         QMetaObject::invokeMethod(&w, [&w] { w.StartGuide(); }, Qt::QueuedConnection);
       }},
      {QStringLiteral("btnFilterFind"), [](AlbumWindow& w, const Notification&) { w.ApplyAlbumFilter(); }},
      {QStringLiteral("btnFilterClear"), [](AlbumWindow& w, const Notification&) { w.ClearAlbumFilter(); }},
      {QStringLiteral("btnWebBack"), [](AlbumWindow& w, const Notification&) { w.BrowserGoBack(); }},
      {QStringLiteral("btnWebFore"), [](AlbumWindow& w, const Notification&) { w.BrowserGoForward(); }},
      {QStringLiteral("btnWebFresh"), [](AlbumWindow& w, const Notification&) { w.BrowserRefresh(); }},
      {QStringLiteral("btnWebGo"), [](AlbumWindow& w, const Notification&) { w.GoToWebAddress(); }},
  };
  if (const auto action = kActions.constFind(sender->Name()); action != kActions.constEnd()) {
    action.value()(*this, msg);
  } else if (HandleFrameClick(msg)) {
    // promotion, update check, home page, mail
  } else if (sender == grabPageButton_) {
    StartPageGrab();
  } else if (sender->UserData() != QLatin1String("itemelement")) {
    HandleTileClick(sender);
  }
}

void AlbumWindow::CloseFromButton(const Notification& msg) {
  if (!ConfirmQuit()) return;
  HandleFrameClick(msg);
  BeforeQuit();
}

void AlbumWindow::ClearAlbumFilter() {
  if (filter_) filter_->SetText(QString());
  ApplyAlbumFilter();
}

void AlbumWindow::HandleTileClick(Control* sender) {
  const QString name = sender->Name();
  if (name.size() >= 7 && name.startsWith(QLatin1String("btnAds"))) {
    // The help page's recommendations: their addresses are their tooltips.
    OpenAddress(FromQString(sender->ToolTip()));
  } else if (Is(name, "albumname")) {
    if (Tile* tile = TileByTag(sender->Tag())) OpenAlbumAddress(tile->album->address);
  } else if (Is(name, "albumpre")) {
    if (Tile* tile = TileByTag(sender->Tag()); tile && tile->check) tile->check->SetCheck(!tile->check->GetCheck());
  }
}

// --- jobs ---

bool AlbumWindow::JobRunning() const {
  const EngineState& state = engine_.State();
  // A watch's run uses the same jobs: between its listing and its download
  // the window starts none of its own.
  return state.listingRunning || state.downloadRunning || state.batchRunning || state.watchRunning;
}

bool AlbumWindow::BeginAlbumListing() {
  // Enter and the guide start a listing too: one job at a time, as the buttons say.
  if (JobRunning()) return false;
  ListingRequest request;
  request.input = FromQString(Trimmed(input_));
  request.params = FromQString(Trimmed(FindControl(QStringLiteral("edtParams"))));
  request.maxAlbumText = FromQString(Trimmed(FindControl(QStringLiteral("edtMaxAlbum"))));
  // Checks the input, logs it, takes the album limit and the batch mode, reports
  // a missing list file, and starts the worker.
  // The engine counts the job as running from here, so a quick second click
  // before the worker's start message starts nothing.
  return rivadov::BeginAlbumListing(engine_, request);
}

bool AlbumWindow::BeginImageDownload() {
  if (JobRunning()) return false;
  rivadov::BeginImageDownload(engine_);
  return true;
}

void AlbumWindow::GoToWebAddress() {
  if (!webAddress_) return;
  const std::string address = FromQString(webAddress_->Text());
  // The page opens once the program has its browser; the address is kept now.
  InputHistory& history = engine_.Inputs();
  history.AddToInputHistory(address);
  history.SaveInputHistory(engine_.Config().UserStore());
}

void AlbumWindow::PauseOrContinueDownload() {
  const EngineState& state = engine_.State();
  if (!state.downloadRunning) return;
  const DownloadState now = engine_.Control().State();
  if (now == kDownloadPaused) ContinueDownload(engine_);
  else if (now == kDownloadRunning) PauseDownload(engine_);
  UpdateDownloadButtons();
}

void AlbumWindow::StopDownloadNow() {
  const EngineState& state = engine_.State();
  if (!state.downloadRunning) return;
  StopJob(engine_);  // a list file's next lines too
  UpdateDownloadButtons();
}

void AlbumWindow::UpdateDownloadButtons() {
  const EngineState& state = engine_.State();
  const bool running = state.downloadRunning;
  const bool paused = engine_.Control().Paused();
  const bool stopping = engine_.Control().Stopped();
  if (pauseButton_) {
    pauseButton_->SetVisible(running);
    pauseButton_->SetEnabled(running && !stopping);
    pauseButton_->SetText(ToQString(paused ? engine_.ScreenText("continue_down", "继续")
                                            : engine_.ScreenText("pause_down", "暂停")));
    pauseButton_->SetToolTip(ToQString(paused ? engine_.ScreenText("continue_down_tip", "继续下载（Ctrl+P 或空格键）")
                                               : engine_.ScreenText("pause_down_tip", "暂停下载（Ctrl+P 或空格键）")));
  }
  if (stopButton_) {
    stopButton_->SetVisible(running);
    stopButton_->SetEnabled(running && !stopping);
  }
  for (QShortcut* s : downloadShortcuts_)
    if (s) s->setEnabled(running && !stopping);
  // A button that goes keeps no focus: the window holds it.
  QWidget* focused = focusWidget();
  if (focused && !focused->isVisible()) setFocus(Qt::OtherFocusReason);
}

void AlbumWindow::keyPressEvent(QKeyEvent* event) {
  // The menu key (or Shift+F10) on an album tile: the album menu at that tile.
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier));
  if (menuKey && tileLay_) {
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* w = focused; w && w != tileLay_; w = w->parentWidget()) {
      for (const auto& [record, tile] : tiles_) {
        if (tile.root != w || !tile.preview) continue;
        focusedPreview_ = tile.preview;
        tile.preview->setFocus(Qt::OtherFocusReason);
        const QPoint at = tile.preview->mapToGlobal(tile.preview->rect().center());
        if (PopupMenu* menu = ShowPopupMenuAt(QStringLiteral("menulist.xml"), kAlbumListMenu, this, tileLay_, at)) {
          menu_ = menu;
          menu->HandleKey(Qt::Key_Down);  // the keys go on from its first item
        }
        event->accept();
        return;
      }
    }
  }
  MainFrame::keyPressEvent(event);
}

bool AlbumWindow::eventFilter(QObject* watched, QEvent* event) {
  if (input_ && watched == input_->LineEdit() && event->type() == QEvent::KeyPress && inputHistory_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
      inputHistory_->ShowDropDown();
      return true;
    }
  }
  return MainFrame::eventFilter(watched, event);
}

void AlbumWindow::KeepFocusAwayFromTheNextControl() {
  // A focused button that is disabled hands the focus to the next control,
  // which may be the select-all box: a Space meant for the button would then
  // untick every album. The window holds the focus while the job runs and
  // gives it back to the button at the end.
  QWidget* focused = focusWidget();
  if (focused && (focused == viewAlbumButton_.data() || focused == downloadButton_.data())) {
    focusBeforeJob_ = focused;
    setFocus(Qt::OtherFocusReason);
  }
}

void AlbumWindow::GiveFocusBack() {
  QWidget* focused = focusWidget();
  if (focusBeforeJob_ && focusBeforeJob_->isEnabled() && (!focused || focused == this))
    focusBeforeJob_->setFocus(Qt::OtherFocusReason);
  focusBeforeJob_ = nullptr;
}

void AlbumWindow::ListingStarted() {
  KeepFocusAwayFromTheNextControl();
  if (viewAlbumButton_) viewAlbumButton_->SetEnabled(false);
  if (downloadButton_) downloadButton_->SetEnabled(false);
  if (selall_) selall_->SetVisible(false);
  if (guideButton_) guideButton_->SetVisible(false);
  // The tiles go before their records; previews of the last listing are not taken.
  RemoveAllTiles();
  covers_.Abandon();
  coverGeneration_ = covers_.Generation();
  DeletePreviewFiles();
  previewSizes_.clear();
  ClearImageCache();  // the last listing's previews
  focusedPreview_ = nullptr;
  // A listing replaces the albums: an offer made before is no longer in view
  // (the run stays in the journal).
  HideRunBar();
  HandleListingStarted(engine_);
  UpdateAlbumHint();
}

void AlbumWindow::ListingEnded() {
  ShowArrivingTiles();  // the listing's last tiles appear with its end
  if (selall_) {
    selall_->SetCheck(true);
    selall_->SetVisible(true);
  }
  // A run taken up again, or a page, may have left albums unticked.
  UpdateSelectAll();
  const bool found = engine_.Albums().Size() >= 1;
  HandleListingEnded(engine_);
  if (viewAlbumButton_) viewAlbumButton_->SetEnabled(true);
  if (downloadButton_) downloadButton_->SetEnabled(found);
  if (guideButton_) guideButton_->SetVisible(true);
  UpdateAlbumHint();
  GiveFocusBack();
  if (continuingRun_ != 0) {
    // The run taken up again was listed (from what its listing's pages
    // answered before): its download goes on, once the listing's worker has
    // handed back the job.
    const std::int64_t run = continuingRun_;
    continuingRun_ = 0;
    continuingTicks_.clear();
    if (engine_.RunHandOff().PendingRun() == run && !engine_.Control().JobStopped()) {
      continuedDownload_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (!BeginImageDownload()) RestoreSettingsAfterRun();
          },
          Qt::QueuedConnection);
    } else {
      engine_.LogText("log_run_not_listed_again", "run %d could not be listed again", {static_cast<std::int64_t>(run)});
      RestoreSettingsAfterRun();
    }
  }
}

void AlbumWindow::UpdateSelectAll() {
  if (!selall_) return;
  bool any = false;
  bool all = true;
  for (const auto& [record, tile] : tiles_) {
    any = true;
    all = all && (!tile.check || tile.check->GetCheck());
  }
  // Without albums the box has nothing to tick and keeps its state.
  selall_->SetEnabled(any);
  if (any) selall_->SetCheck(all);
}

void AlbumWindow::UpdateAlbumHint() {
  // Only while there is nothing at all: no album listed and none coming.
  if (albumHint_)
    albumHint_->SetVisible(tiles_.empty() && engine_.Albums().Size() == 0 && !engine_.State().listingRunning);
}

void AlbumWindow::DownloadStarted() {
  KeepFocusAwayFromTheNextControl();
  if (viewAlbumButton_) viewAlbumButton_->SetEnabled(false);
  if (downloadButton_) downloadButton_->SetEnabled(false);
  if (guideButton_) guideButton_->SetVisible(false);
  HandleDownloadStarted(engine_);
  UpdateDownloadButtons();
}

void AlbumWindow::DownloadEnded() {
  if (viewAlbumButton_) viewAlbumButton_->SetEnabled(true);
  if (downloadButton_) downloadButton_->SetEnabled(true);
  if (guideButton_) guideButton_->SetVisible(true);
  GiveFocusBack();
  HandleDownloadEnded(engine_);
  UpdateDownloadButtons();
  if (continuedDownload_) RestoreSettingsAfterRun();
}

void AlbumWindow::PageGrabStarted() {
  if (grabPageButton_) grabPageButton_->SetEnabled(false);
  ReportMessage(engine_, engine_.TextFor("tip_grab_start", "开始下载当前网页中的图片..."), kReportStatus);
  engine_.WebPictures().Clear();
}

void AlbumWindow::PageGrabEnded() {
  ReportMessage(engine_, engine_.TextFor("tip_grab_done", "当前网页图片下载完毕"), kReportStatus);
  if (grabPageButton_) grabPageButton_->SetEnabled(true);
}

void AlbumWindow::StartGuide() {
  // The guide's word of the chosen language; the script still receives its own input.
  guideWordShown_ = ToQString(GuideWord(engine_));
  if (input_) input_->SetText(guideWordShown_);
  BeginAlbumListing();
}

bool AlbumWindow::StartListingFromScript() { return StartListingForScript(engine_); }
bool AlbumWindow::StartDownloadFromScript() { return StartDownloadForScript(engine_); }

void AlbumWindow::OpenFolder(const std::string& folder) { OpenAddress(folder); }

void AlbumWindow::OpenAlbumAddress(const std::string& address) {
  if (address.empty()) return;
  // A page or a script named the address: the desktop's opener would run a
  // local file (a ".desktop" file, a script) as readily as it shows a page,
  // so only a web page's address goes to it.
  if (!IsWebAddress(address)) {
    engine_.LogText("log_not_opened_not_web", "not opened, not a web page's address: %s", {address});
    return;
  }
  OpenAddress(address);
}

bool AlbumWindow::AskAnswer(const std::string& question, std::string& answer, std::string& code) {
  auto* dialog = new AnswerDialog(engine_, this, question);
  QPointer<AnswerDialog> alive(dialog);
  const bool shown = dialog->RunModal();
  if (!alive) return false;
  answer = dialog->Answer();
  code = dialog->Code();
  delete dialog;
  return shown;
}

// --- dropped files ---

void AlbumWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data && data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
  MainFrame::dragEnterEvent(event);
}

void AlbumWindow::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls()) return;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // Only the first file, into the input box; nothing starts.
    if (input_) input_->SetText(url.toLocalFile());
    event->acceptProposedAction();
    return;
  }
}

// --- the album tiles ---

int AlbumWindow::TileCount() const { return tileLay_ ? tileLay_->Count() : 0; }

Control* AlbumWindow::TileOf(const AlbumRecord* album) const {
  auto found = tiles_.find(album);
  return found == tiles_.end() ? nullptr : found->second.root.data();
}

AlbumWindow::Tile* AlbumWindow::TileByTag(std::intptr_t tag) {
  // A tag is only a key: the record is used when its tile is still shown.
  auto found = tiles_.find(reinterpret_cast<const AlbumRecord*>(tag));
  return found == tiles_.end() ? nullptr : &found->second;
}

void AlbumWindow::RemoveAllTiles() {
  tiles_.clear();
  checkOwners_.clear();
  focusedPreview_ = nullptr;
  if (!tileLay_) return;
  // Hidden as one: hiding a thousand shown tiles one by one repaints each time.
  const bool shown = tileLay_->isVisible();
  if (shown) tileLay_->hide();
  QList<Control*> taken = tileLay_->TakeAll();
  if (shown) tileLay_->show();
  for (Control* tile : taken) removedTiles_.push_back(tile);
  // Never at once: the notification being handled may come from one of them.
  ScheduleTileDeletion();
}

void AlbumWindow::DeleteRemovedTiles() {
  // A few tiles per turn of the event loop, so the window keeps answering.
  constexpr int kPerTurn = 50;
  for (int i = 0; i < kPerTurn && !removedTiles_.empty(); ++i) {
    QPointer<Control> tile = removedTiles_.front();
    removedTiles_.pop_front();
    delete tile.data();
  }
  ScheduleTileDeletion();
}

void AlbumWindow::ScheduleTileDeletion() {
  if (!removedTiles_.empty() && !deletingTiles_) {
    deletingTiles_ = true;
    QTimer::singleShot(0, this, [this] {
      deletingTiles_ = false;
      DeleteRemovedTiles();
    });
  }
}

void AlbumWindow::AlbumViewCleared() {
  RemoveAllTiles();
  UpdateSelectAll();
  UpdateAlbumHint();
}

void AlbumWindow::AlbumAdded(const std::shared_ptr<AlbumRecord>& album) {
  if (!album) return;
  // A run taken up again shows its albums ticked as they were.
  if (continuingRun_ != 0) {
    auto tick = continuingTicks_.find(album->index + 1);
    if (tick != continuingTicks_.end()) album->checked = tick->second;
  }
  AddAlbumTile(album);
}

bool AlbumWindow::AddAlbumTile(const AlbumPtr& album) {
  if (!tileLay_) return false;
  Control* root = LayoutBuilder::Build(QStringLiteral("item.xml"), &GetPaintManager());
  auto* container = qobject_cast<Container*>(root);
  if (!container) {
    delete root;
    return false;
  }
  const Tile tile = FillTile(*container, album);
  if (tile.check) checkOwners_.insert(tile.check.data(), album.get());
  tiles_[album.get()] = tile;
  // Select all stays ticked while every album so far is (counted one tile at
  // a time: a listing adds a thousand).
  if (selall_) {
    const bool allBefore = tiles_.size() == 1 || selall_->GetCheck();
    selall_->SetEnabled(true);
    selall_->SetCheck(allBefore && (!tile.check || tile.check->GetCheck()));
  }
  // A listing adds its tiles one message at a time; they appear together at
  // most every 50 ms, so the grid is painted then, not once per tile. (The
  // grid's painting is not switched off for it: that reaches every tile
  // already there, which costs more the more there are.)
  tileLay_->Add(root);
  root->QWidget::hide();
  arrivingTiles_.push_back(root);
  if (arrivingTiles_.size() == 1) QTimer::singleShot(50, this, [this] { ShowArrivingTiles(); });
  if (albumHint_) albumHint_->SetVisible(false);

  // The preview: not in a batch, and only with previews switched on.
  if (engine_.Config().ShowPreviews() && !engine_.State().batchMode) {
    if (!album->coverFile.empty() && FileExists(album->coverFile)) ShowAlbumPreview(album);
    else if (!album->coverUrl.empty()) covers_.Enqueue(album);
  }
  return true;
}

AlbumWindow::Tile AlbumWindow::FillTile(Container& root, const AlbumPtr& album) {
  const std::intptr_t tag = reinterpret_cast<std::intptr_t>(album.get());
  const QString name = ToQString(album->name);
  Tile tile;
  tile.album = album;
  tile.root = &root;
  tile.check = qobject_cast<CheckBox*>(root.FindSubControl(QStringLiteral("itemCheck")));
  if (tile.check) {
    tile.check->SetTag(album->index);
    tile.check->SetUserData(QStringLiteral("itemelement"));
    tile.check->SetCheck(album->checked);  // ticked when shown, unless a page added it on its own
  }
  tile.preview = qobject_cast<Button*>(root.FindSubControl(QStringLiteral("itemPre")));
  if (tile.preview) {
    tile.preview->SetTag(tag);
    tile.preview->SetName(QStringLiteral("albumpre"));
    tile.preview->SetToolTip(name);
  }
  if (Control* itemName = root.FindSubControl(QStringLiteral("itemName"))) {
    itemName->SetToolTip(name);
    itemName->SetTag(tag);
    itemName->SetName(QStringLiteral("albumname"));
    itemName->SetText(AlbumNumberedName(album->index, album->name));
    itemName->SetAttribute(QStringLiteral("align"), QStringLiteral("left"));
  }
  if (Control* itemNum = root.FindSubControl(QStringLiteral("itemNum"))) {
    itemNum->SetText(AlbumCountText(engine_.Lang(), album->photoCount));
    // What was found (the originals or only previews) above the cover's address.
    const QString found = AlbumFoundText(engine_.Lang(), album->photoCount, album->fullSize);
    const QString cover = ToQString(album->coverUrl);
    itemNum->SetToolTip(found.isEmpty() ? cover : cover.isEmpty() ? found : found + QLatin1Char('\n') + cover);
  }
  if (Control* itemDate = root.FindSubControl(QStringLiteral("itemDate"))) {
    const QString date = AlbumDateText(album->dateText);
    itemDate->SetText(date);
    itemDate->SetVisible(!date.isEmpty());
  }
  root.SetTag(tag);
  return tile;
}

void AlbumWindow::TakeCover(const AlbumPtr& album, const std::string& file, QSize size, std::uint64_t generation) {
  if (generation != coverGeneration_) {
    RemoveFile(file);  // a preview of an earlier listing
    return;
  }
  previewFiles_.push_back(file);
  previewSizes_[album.get()] = size;
  album->coverFile = file;
  // A record whose tile a search removed keeps the file; its tile shows it when made again.
  ShowAlbumPreview(album);
}

void AlbumWindow::CoverReady(const std::shared_ptr<AlbumRecord>& album) {
  if (album) ShowAlbumPreview(album);
}

bool AlbumWindow::ShowAlbumPreview(const AlbumPtr& album) {
  auto found = tiles_.find(album.get());
  if (found == tiles_.end() || !found->second.preview) return false;
  Button* preview = found->second.preview;
  const QString file = ToQString(album->coverFile);
  if (file.isEmpty()) return false;
  // The fetch worker read the size from the file's header; the picture itself
  // is decoded when its tile is first painted, so the thousand previews of a
  // long listing are not decoded on this thread all at once. A cover file that
  // came another way is measured here. One picture decoder serves both loaders:
  // a file it cannot read leaves the tile without picture.
  QSize size;
  auto known = previewSizes_.find(album.get());
  if (known != previewSizes_.end()) size = known->second;
  else if (!LoadImageSize(nullptr, file, &size)) return false;
  if (size.isEmpty()) return false;
  preview->SetAttribute(QStringLiteral("bkimage"), QString());
  preview->SetAttribute(QStringLiteral("bkimage"), PreviewImageString(file, size.width(), size.height(), preview->size()));
  preview->update();
  return true;
}

void AlbumWindow::SelectAllAlbums(bool check) {
  if (!tileLay_) return;
  // The boxes' changes do not move select all: its click changes it after this.
  selectingAll_ = true;
  for (int i = 0; i < tileLay_->Count(); ++i) {
    Control* root = tileLay_->ItemAt(i);
    if (!root) continue;
    Tile* tile = TileByTag(root->Tag());
    if (!tile) continue;
    if (tile->check) tile->check->SetCheck(check);
    tile->album->checked = check;
  }
  selectingAll_ = false;
}

void AlbumWindow::ApplyAlbumFilter() {
  FilterAlbumList(engine_, filter_ ? FromQString(filter_->Text()) : std::string());
}

void AlbumWindow::ShowSearchBar(bool show) {
  if (filterBar_) filterBar_->SetVisible(show);
}

void AlbumWindow::DeletePreviewFiles() {
  if (previewFiles_.empty()) return;
  // A thousand files are the disk's work, not the window's; when the engine is
  // ending (no job starts), the window's end removes them.
  std::vector<std::string> files = std::move(previewFiles_);
  previewFiles_.clear();
  auto remove = [files] {
    for (const std::string& file : files) RemoveFile(file);
  };
  if (!engine_.Jobs().Start(remove)) remove();
}

}  // namespace rivadov

namespace rivadov {

// --- a download that did not finish ---

void AlbumWindow::PostToWindow(std::function<void()> handler) {
  if (!engine_.Frame().PostToWindow(handler)) QMetaObject::invokeMethod(this, std::move(handler), Qt::QueuedConnection);
}

void AlbumWindow::LookForUnfinishedRun() {
  if (!runBar_) return;
  Engine& engine = engine_;
  // Opening the journal (and pruning it) and counting its pictures is disk work.
  engine.Jobs().Start([this, &engine] {
    RunJournal& journal = engine.Journal();
    if (!journal.IsOpen()) return;  // a download reports it when it needs the journal
    std::vector<JournalRunSummary> runs = journal.Runs();
    // Only a run that was cut off: one the person stopped or discarded is not offered again.
    if (runs.empty() || runs.back().run.state != "unfinished") return;
    // Nor one another running copy of the program is downloading now.
    if (journal.DownloadingProcess(runs.back().run.id)) return;
    PostToWindow([this, newest = std::move(runs.back())] { OfferUnfinishedRun(newest); });
  });
}

void AlbumWindow::OfferUnfinishedRun(const JournalRunSummary& run) {
  if (!runBar_ || JobRunning() || engine_.Albums().Size() > 0 || engine_.RunHandOff().PendingRun() == run.run.id)
    return;
  offeredRun_ = run;
  if (continueRunButton_) continueRunButton_->SetEnabled(true);
  if (discardRunButton_) discardRunButton_->SetEnabled(true);
  runBar_->SetVisible(true);
  UpdateRunBarText();
}

void AlbumWindow::HideRunBar() {
  offeredRun_.reset();
  if (runBar_) runBar_->SetVisible(false);
}

void AlbumWindow::UpdateRunBarText() {
  auto* label = qobject_cast<Label*>(runBarText_.data());
  if (!label || !offeredRun_) return;
  const std::string format = engine_.GetCountText("run_unfinished", offeredRun_->stored);
  if (format.empty()) return;  // a pack older than the bar keeps the layout's words
  // What is left: every picture of the ticked albums not stored yet (those
  // that failed go again too).
  const std::int64_t stored = offeredRun_->stored, waiting = offeredRun_->waiting + offeredRun_->failed;
  // The input goes where the mark is, shortened in its middle to the room the
  // pack's words leave.
  const QString mark = QStringLiteral("\u0001");
  QString line = ToQString(FormatText(format, {std::string("\x01"), stored, waiting}));
  const Quad pad = label->TextPadding();
  const QFontMetricsF metrics(label->ControlFont(), label);
  QString words = line;
  words.remove(mark);
  const double room = label->width() - pad.left - pad.right - metrics.horizontalAdvance(words) - 2;
  const QString input = ToQString(offeredRun_->run.input);
  line.replace(mark, metrics.elidedText(input, Qt::ElideMiddle, std::max(0.0, room)));
  if (label->Text() != line) label->SetText(line);
  if (label->ToolTip() != input) label->SetToolTip(input);
}

void AlbumWindow::DiscardOfferedRun() {
  if (!offeredRun_) return;
  const std::int64_t id = offeredRun_->run.id;
  HideRunBar();
  Engine& engine = engine_;
  engine.Jobs().Start([&engine, id] {
    RunJournal& journal = engine.Journal();
    if (!journal.IsOpen()) return;
    // A run another running copy downloads is that copy's to end.
    if (journal.ClaimRun(id)) return;
    journal.EndRun(id, "stopped");
    journal.Flush();
  });
}

void AlbumWindow::ContinueOfferedRun() {
  if (!offeredRun_ || JobRunning()) return;
  const std::int64_t id = offeredRun_->run.id;
  // Until the worker has read the run, one press is all it takes.
  if (continueRunButton_) continueRunButton_->SetEnabled(false);
  if (discardRunButton_) discardRunButton_->SetEnabled(false);
  Engine& engine = engine_;
  engine.Jobs().Start([this, &engine, id] {
    RunJournal& journal = engine.Journal();
    std::optional<JournalRun> run;
    std::map<int, bool> ticks;
    std::optional<std::string> refused;
    if (journal.IsOpen()) run = journal.LoadRun(id);
    // Two copies downloading one run would store its pictures twice over.
    if (const std::optional<long> holder = run ? journal.ClaimRun(id) : std::nullopt) {
      const std::string format = engine.ScreenText("run_being_downloaded", "Run %s is being downloaded by process %s");
      ReportMessage(engine, FormatText(format, {std::to_string(id), std::to_string(*holder)}), kReportStatus);
      PostToWindow([this] {
        if (continueRunButton_) continueRunButton_->SetEnabled(true);
        if (discardRunButton_) discardRunButton_->SetEnabled(true);
      });
      return;
    }
    if (run) {
      for (const JournalAlbum& album : journal.Albums(id)) ticks[album.number] = album.ticked;
      // The journal is a file anything running as the person can edit: the
      // script and the picture folder it names are checked here, off the
      // window's thread.
      refused = RunTakeUpProblem(engine.Config(), engine.ProgramFolder(), *run);
    }
    PostToWindow([this, run = std::move(run), ticks = std::move(ticks), refused = std::move(refused)] {
      StartContinuedRun(run, ticks, refused);
    });
  });
}

void AlbumWindow::StartContinuedRun(const std::optional<JournalRun>& run, const std::map<int, bool>& ticks,
                                      const std::optional<std::string>& problem) {
  if (!run || run->state == "finished") {
    HideRunBar();
    return;
  }
  if (JobRunning() || !offeredRun_ || offeredRun_->run.id != run->id) {
    // A job began meanwhile: the offer stays for later.
    if (continueRunButton_) continueRunButton_->SetEnabled(true);
    if (discardRunButton_) discardRunButton_->SetEnabled(true);
    return;
  }
  // The run's folder, naming and filters are its own, as for `download
  // --resume`; the settings the person saved stay as they are. A value the
  // settings refuse stops the run from going on with other ones, and so does
  // a script or a picture folder the run cannot have.
  std::optional<std::string> refused = problem;
  if (!refused) refused = TakeRunSettings(engine_.Config(), run->settings, &settingsBeforeRun_);
  if (refused) {
    const std::string format = engine_.ScreenText("run_cannot_go_on", "Run %s cannot go on: %s");
    ReportMessage(engine_, FormatText(format, {std::to_string(run->id), *refused}), kReportStatus);
    if (continueRunButton_) continueRunButton_->SetEnabled(true);
    if (discardRunButton_) discardRunButton_->SetEnabled(true);
    return;
  }
  engine_.LogText("log_going_on_with_run", "going on with run %d: %s", {static_cast<std::int64_t>(run->id), run->input});
  if (input_) input_->SetText(ToQString(run->input));
  ListingRequest request;
  request.input = run->input;
  request.params = run->params;
  request.maxAlbumText = std::to_string(run->albumLimit);
  request.onlyScript = run->script;
  JournalHandOff& handOff = engine_.RunHandOff();
  handOff.GoOnWith(run->id);
  continuingRun_ = run->id;
  continuingTicks_ = ticks;
  if (!rivadov::BeginAlbumListing(engine_, request)) {
    handOff.GoOnWith(0);
    continuingRun_ = 0;
    continuingTicks_.clear();
    RestoreSettingsAfterRun();
    if (continueRunButton_) continueRunButton_->SetEnabled(true);
    if (discardRunButton_) discardRunButton_->SetEnabled(true);
  }
}

void AlbumWindow::RestoreSettingsAfterRun() {
  continuedDownload_ = false;
  GiveBackRunSettings(engine_.Config(), settingsBeforeRun_);
}

}  // namespace rivadov
