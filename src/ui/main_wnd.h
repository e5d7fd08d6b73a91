// CMainWnd: the program's main window: the album layer with the login page's
// browser. The login page's "web" element is an empty control for now, and
// the browser requests of the scripts are answered as a window without a
// browser control does.
#pragma once

#include "ui/album_base_wnd.h"

namespace rivadov {

class CMainWnd : public CAlbumBaseWnd {
  Q_OBJECT

 public:
  explicit CMainWnd(QWidget* parent = nullptr);
  ~CMainWnd() override;

  // Browser requests, answered as a window without a browser control does:
  // empty texts, the waiting events set at once.
  void Navigate(NavigateCommand command, const std::string& address) override;
  void RequestPageSource(const std::string* selector) override;
  void RunPageScript(const std::string& code) override;

 protected:
  // The frame's steps, then the window icon, the title and OnStartup.
  void OnCreate() override;
};

// The main window while it exists, else null. Window thread.
CMainWnd* GetMainWnd();

}  // namespace rivadov
