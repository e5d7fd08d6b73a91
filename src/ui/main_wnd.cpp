#include "ui/main_wnd.h"

#include "ui/desktop_services.h"

#include <QPalette>

#include "app/app_info.h"
#include "app/lang_text.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/job_events.h"
#include "toolkit/activex.h"
#include "ui/pages.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

CMainWnd* g_mainWnd = nullptr;

const char* const kTabButtons[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage"};

enum class Field { kText, kToolTip };

struct LangRow {
  const char* key;
  const char* control;
  Field field;
};

// The frame's rows of the language table.
const LangRow kFrameTexts[] = {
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
};

}  // namespace

CMainWnd* GetMainWnd() { return g_mainWnd; }

CMainWnd::CMainWnd(QWidget* parent) : CAppBaseMainWnd(parent) { g_mainWnd = this; }

CMainWnd::~CMainWnd() {
  if (g_mainWnd == this) g_mainWnd = nullptr;
}

Control* CMainWnd::CreateControl(const QString& element) {
  return CreatePage(element, &GetPaintManager(), [this] { return CreateWebControl(); });
}

Control* CMainWnd::CreateWebControl() {
  auto* host = new ActiveXHost;
  auto* placeholder = new QWidget;
  placeholder->setAutoFillBackground(true);
  placeholder->setPalette(QPalette(QColor(0xFF, 0xFF, 0xFF)));
  host->SetHostedWidget(placeholder);
  return host;
}

void CMainWnd::OnCreate() {
  CAppBaseMainWnd::OnCreate();
  setWindowIcon(WindowIcon());
  SetTitleText(GetAppInfo().displayName);
  OnStartup();
}

void CMainWnd::BindControls() {
  lblTitle_ = FindControl(QStringLiteral("lblTitle"));
  lblNewVersion_ = FindControl(QStringLiteral("lblNewVersion"));
  if (lblNewVersion_) lblNewVersion_->SetVisible(false);  // shown when a new version is announced
  txtStatus_ = FindControl(QStringLiteral("txtStatus"));
  btnPromotion_ = FindControl(QStringLiteral("btnPromotion"));
  maxbtn_ = FindControl(QStringLiteral("maxbtn"));
  restorebtn_ = FindControl(QStringLiteral("restorebtn"));
  tabSwitch_ = qobject_cast<TabLayout*>(FindControl(QStringLiteral("tabSwitch")));
  settingsPage_ = std::make_unique<CSettingsPage>(&GetPaintManager(), this);
  settingsPage_->Bind();
}

void CMainWnd::ApplyLanguageTexts() {
  const std::shared_ptr<const LangTable> table = GetLangTable();
  if (!table) return;
  for (const LangRow& row : kFrameTexts) {
    // A key the pack does not hold keeps the layout's text.
    auto found = table->find(row.key);
    if (found == table->end()) continue;
    Control* control = FindControl(QLatin1String(row.control));
    if (!control) continue;
    if (row.field == Field::kText) control->SetText(FromAnsi(found->second));
    else control->SetToolTip(FromAnsi(found->second));
  }
  if (settingsPage_) settingsPage_->ApplyLanguageTexts();
}

int CMainWnd::ShowMessage(const std::string& text, int kind) {
  if (kind == kMessageScriptError || kind == kMessageFolderMissing || kind == kMessageError)
    return PresentToUser(PresentMessage(text, kind, GetScriptHost().InputText()));
  return CAppBaseMainWnd::ShowMessage(text, kind);
}

void CMainWnd::Notify(const TNotify& msg) {
  if (settingsPage_ && settingsPage_->Notify(msg)) return;
  if (msg.type == QLatin1String(notify_type::kClick) && msg.sender) {
    const QString name = msg.sender->Name();
    for (int i = 0; i < 4; ++i) {
      if (name == QLatin1String(kTabButtons[i])) {
        SelectPage(i);
        return;
      }
    }
  }
  HandleFrameClick(msg);
}

void CMainWnd::SelectPage(int index) {
  if (tabSwitch_) tabSwitch_->SelectItem(index);
}

void CMainWnd::OpenFolder(const std::string& folder) { OpenAddress(folder); }

int CMainWnd::CurrentPage() const { return tabSwitch_ ? tabSwitch_->GetCurSel() : -1; }

void CMainWnd::ListingStarted() { HandleListingStarted(); }
void CMainWnd::ListingEnded() { HandleListingEnded(); }
void CMainWnd::DownloadStarted() { HandleDownloadStarted(); }
void CMainWnd::DownloadEnded() { HandleDownloadEnded(); }

void CMainWnd::Navigate(NavigateCommand, const std::string&) { GetEngineState().navigationEvent.Set(); }

void CMainWnd::RequestPageSource(const std::string*) {
  EngineState& state = GetEngineState();
  state.browserSource.Set(std::string());
  state.sourceEvent.Set();
}

void CMainWnd::RunPageScript(const std::string&) { GetEngineState().scriptEvent.Set(); }

}  // namespace rivadov
