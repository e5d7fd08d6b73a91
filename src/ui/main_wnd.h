// CMainWnd: the program's main window: the frame with its pages. It builds the
// four pages with the page factory, binds the frame's controls, puts the
// language texts on them, switches pages with the tab buttons, and answers the
// album and browser messages with the engine's share only. The login page's
// "web" element is an empty control: this window has no browser.
#pragma once

#include <QPointer>

#include <memory>

#include "toolkit/button.h"
#include "toolkit/container.h"
#include "ui/app_base_main_wnd.h"
#include "ui/settings_page.h"

namespace rivadov {

class CMainWnd : public CAppBaseMainWnd {
  Q_OBJECT

 public:
  explicit CMainWnd(QWidget* parent = nullptr);
  ~CMainWnd() override;

  // The page factory ("pageWeb", "pageDown", "pageSetting", "pageAbout").
  Control* CreateControl(const QString& element) override;
  void Notify(const TNotify& msg) override;

  void BindControls() override;
  void ApplyLanguageTexts() override;
  // Kinds 4 (script error), 6 (picture folder missing) and 7 (error box); the
  // others are the frame's.
  int ShowMessage(const std::string& text, int kind) override;

  // Selects a page of `tabSwitch` (0 login, 1 albums, 2 settings, 3 help).
  virtual void SelectPage(int index);
  // The control that takes the login page's "web" element: an empty control.
  virtual Control* CreateWebControl();

  // Album messages: the engine's share of each handler.
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  // Browser requests, answered as a window without a browser control does:
  // empty texts, the waiting events set at once.
  void Navigate(NavigateCommand command, const std::string& address) override;
  void RequestPageSource(const std::string* selector) override;
  void RunPageScript(const std::string& code) override;

  // The download's last step: the folder opens in the desktop's file browser.
  void OpenFolder(const std::string& folder) override;

  int CurrentPage() const;

 protected:
  // The frame's steps, then the window icon, the title and OnStartup.
  void OnCreate() override;

 private:
  QPointer<TabLayout> tabSwitch_;
  std::unique_ptr<CSettingsPage> settingsPage_;  // made by BindControls; gets every notification first
};

// The main window while it exists, else null. Window thread.
CMainWnd* GetMainWnd();

}  // namespace rivadov
