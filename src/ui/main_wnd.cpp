#include "ui/main_wnd.h"

#include "app/app_info.h"
#include "engine/engine_state.h"

namespace rivadov {
namespace {

CMainWnd* g_mainWnd = nullptr;

}  // namespace

CMainWnd* GetMainWnd() { return g_mainWnd; }

CMainWnd::CMainWnd(QWidget* parent) : CAlbumBaseWnd(parent) { g_mainWnd = this; }

CMainWnd::~CMainWnd() {
  if (g_mainWnd == this) g_mainWnd = nullptr;
}

void CMainWnd::OnCreate() {
  CAlbumBaseWnd::OnCreate();
  setWindowIcon(WindowIcon());
  SetTitleText(GetAppInfo().displayName);
  OnStartup();
}

void CMainWnd::Navigate(NavigateCommand, const std::string&) { GetEngineState().navigationEvent.Set(); }

void CMainWnd::RequestPageSource(const std::string*) {
  EngineState& state = GetEngineState();
  state.browserSource.Set(std::string());
  state.sourceEvent.Set();
}

void CMainWnd::RunPageScript(const std::string&) { GetEngineState().scriptEvent.Set(); }

}  // namespace rivadov
