// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow: the program's main window: the album layer with the login page's
// browser. The browser is made when it is first needed (the login page shown,
// or a script asking for it), so the window opens as fast without it.
//
// The browser requests of the scripts (the window port's browser calls) run
// here on the window thread. Requests that need page script (source, element
// dump, cookies, run script) answer in a callback that sets the waiting
// worker's event; the navigation event is set when a document completes whose
// address matches the next-page address (or any, while that is empty).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "browser/login_browser.h"
#include "engine/wall_gate.h"
#include "toolkit/widget_slot.h"
#include "ui/album_window.h"

namespace rivadov {

class MainWindow : public AlbumWindow {
  Q_OBJECT

 public:
  explicit MainWindow(Engine& engine, QWidget* parent = nullptr);
  // Closes the browser (its pending requests answer with nothing) and releases
  // every worker that waits for a browser event.
  ~MainWindow() override;

  // --- browser requests (window thread) ---
  void Navigate(NavigateCommand command, const std::string& address) override;
  // The cookies come from page script, so they are answered through
  // RequestPageCookies; the direct call has nothing to give.
  std::string GetPageCookies() override;
  void RequestPageCookies(std::function<void(const std::string&)> done) override;
  void RequestPageSource(const std::string* selector) override;
  void RunPageScript(const std::string& code) override;
  std::string GetPageUrl() override;
  void NavigationCompleted();

  // The browser when it has been made, else null.
  LoginBrowser* Browser() const { return browser_.get(); }
  // Makes the browser now if it is not there yet (loading the browser module
  // the first time); the start page opens when `openStartPage` (the login page
  // shown), not when a script is about to navigate. Null when the module
  // cannot be loaded: the log says why once, and the browser requests answer as
  // without a browser control.
  LoginBrowser* EnsureBrowser(bool openStartPage);

  void Notify(const Notification& msg) override;
  // The texts of the chosen language, and the shipped help page shown in it.
  void ApplyLanguageTexts() override;
  void SelectPage(int index) override;
  void BrowserGoBack() override;
  void BrowserGoForward() override;
  void BrowserRefresh() override;
  void GoToWebAddress() override;
  void StartPageGrab() override;

  // --- walls met by a download (window thread; WindowWallPort posts them) ---
  // A wall of `wall.host` stands, or more pictures wait at it. The login page
  // shows the oldest standing wall's address, with the bar above the page
  // that says how many pictures wait (and how many other sites wait too); a
  // wall that comes back for the site the page already shows leaves the page
  // as it is (the person may be in the middle of it).
  void ShowWall(const OpenWall& wall, bool first);
  // The wall of `host` no longer stands: the bar shows the next one, or goes.
  void EndWall(const std::string& host);
  // The site whose wall the bar shows; empty while the bar is hidden.
  std::string WallBarHost() const { return wallShown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The frame's steps, then the window icon, the title and OnStartup.
  void OnCreate() override;
  Control* CreateWebControl() override;

 private:
  void SetAddressBox(const std::string& address);
  void DocumentCompleted(const std::string& address);
  // The bar's line and buttons for the wall it shows (hidden when none).
  void UpdateWallBar();
  // Opens the login page on the shown wall's address (unless the page already
  // shows that site).
  void OpenWallPage();
  // The ways a wall is passed by itself: the browser's main document from the
  // walled site came and is no verification or login page; or the browser
  // received a cookie of the walled site. Each is worth one Continue: if the
  // wall still stands, the pictures meet it again and wait again.
  void PageLoaded(const std::string& address, bool ok);
  void BrowserCookieChanged(const std::string& domain);

  // Places the browser's view in the login page, once. On X the view gets a
  // native window of its own inside the page, made for OpenGL from the start:
  // the browser draws with OpenGL, and a window that starts to draw so is made
  // anew by Qt, which would give the main window a new native window (and under
  // a window manager a flicker or a lost place). So the main window keeps its
  // one native window for the program's life.
  void PlaceBrowserView();

  QPointer<WidgetSlot> webHost_;
  std::unique_ptr<LoginBrowser> browser_;
  QPointer<QWidget> viewWindow_;  // the view's own window, on X
  bool viewPlaced_ = false;
  bool browserFailed_ = false;
  std::map<std::string, OpenWall> walls_;  // standing, by host
  std::string wallShown_;                  // the host the bar shows
};

// Whether a completed document's address answers the next-page address: an
// empty next-page address takes any; otherwise either must contain the other
// (plain substring search at character boundaries of the text).
bool MatchesNextPage(const std::string& nextPage, const std::string& completed);

// Where the browser keeps its profile (cookies, storage, cache): the folder
// "browser" in the program folder (native path).
QString BrowserProfileFolder(const std::string& programFolder);

}  // namespace rivadov
