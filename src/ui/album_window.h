// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// AlbumWindow: the album layer of the main window, between the frame
// (MainFrame) and MainWindow (which adds the browser). It builds the four
// pages, binds their controls, puts the language texts on them, dispatches the
// notifications, answers the listing, download and page-grab messages with the
// control states of the jobs, starts the jobs, and shows the album tiles with
// their preview pictures.
//
// The window thread never waits for the network or the disk: the jobs and the
// preview fetches run on workers; the tiles and every control change are made
// here, on the window thread.
#pragma once

#include <QHash>
#include <QPointer>
#include <QSize>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/album_records.h"
#include "engine/listing_job.h"
#include "engine/run_journal.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "ui/album_tiles.h"
#include "ui/main_frame.h"
#include "ui/popup_menu.h"
#include "ui/settings_page.h"
#include "ui/watched_page.h"

class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QShortcut;

namespace rivadov {

class AlbumWindow : public MainFrame {
  Q_OBJECT

 public:
  explicit AlbumWindow(Engine& engine, QWidget* parent = nullptr);
  ~AlbumWindow() override;

  // The page factory ("pageWeb", "pageDown", "pageSetting", "pageAbout").
  Control* CreateControl(const QString& element) override;
  void Notify(const Notification& msg) override;

  void BindControls() override;
  void ApplyLanguageTexts() override;
  // The main menu at the title (the tray icon's right click).
  void ShowTrayMenu() override;
  // Kinds 4 (script error), 6 (picture folder missing) and 7 (error box); the
  // others are the frame's.
  int ShowMessage(const std::string& text, int kind) override;

  // --- virtual operations the album layer adds ---
  // Attaches the browser control and opens its start page (none here).
  virtual void AttachBrowser() {}
  // The last step before the program quits (none here).
  virtual void BeforeQuit() {}
  // A close the system asks for (SIGTERM, SIGINT, SIGHUP, the session
  // ending): no question; a job under way is stopped as Stop does, its
  // transfers abandoned (they leave no file), and the window closes.
  void CloseForSystem();
  // Starts a listing of the input box's text; false when nothing started (empty
  // input, or a job runs).
  virtual bool BeginAlbumListing();
  // Starts the download of the ticked albums; false when a job runs.
  virtual bool BeginImageDownload();
  // Selects a page of `tabSwitch` (0 login, 1 albums, 2 settings, 3 help).
  virtual void SelectPage(int index);
  // The control that takes the login page's "web" element.
  virtual Control* CreateWebControl();
  // The login page's browser buttons (nothing until the page has its browser).
  virtual void BrowserGoBack() {}
  virtual void BrowserGoForward() {}
  virtual void BrowserRefresh() {}
  // The login page's address into the Input history (the page itself opens
  // once the program has its browser).
  virtual void GoToWebAddress();
  // The login page's grab button (nothing until the page has its browser).
  virtual void StartPageGrab() {}

  // --- the album view's share of the window port (window thread) ---
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) override;
  void AlbumViewCleared() override;
  void CoverReady(const std::shared_ptr<AlbumRecord>& album) override;
  void PageGrabStarted() override;
  void PageGrabEnded() override;
  void StartGuide() override;
  bool StartListingFromScript() override;
  bool StartDownloadFromScript() override;
  void OpenFolder(const std::string& folder) override;
  // Opens an album's address (a page's or a script's) in the desktop's
  // browser: only an http: or https: address.
  void OpenAlbumAddress(const std::string& address);
  // answerquestion: the question dialog, modal over the window.
  bool AskAnswer(const std::string& question, std::string& answer, std::string& code) override;

  // Builds one tile for the record and appends it to `tileLay`; starts or shows
  // its preview. False when "item.xml" could not be built.
  bool AddAlbumTile(const AlbumPtr& album);
  // Puts the record's preview file on its tile; false when the record has no
  // tile or the picture cannot be read (the tile keeps no picture).
  bool ShowAlbumPreview(const AlbumPtr& album);
  // Ticks (or unticks) every shown tile. The select-all box is left as it is:
  // its own click, which calls this, changes it afterwards.
  void SelectAllAlbums(bool check);
  // Shows only the albums whose name holds the filter box's text.
  void ApplyAlbumFilter();
  // Shows or hides the search bar (the list menu's command).
  void ShowSearchBar(bool show);

  // --- a download that did not finish (the bar above the albums) ---
  // Reads the run journal on a worker; when its newest run did not finish
  // (the program was killed or crashed during it), the bar offers it. At start.
  void LookForUnfinishedRun();
  // Shows the bar for `run` (window thread); nothing while a job runs or once
  // albums are listed.
  void OfferUnfinishedRun(const JournalRunSummary& run);
  // The run the bar offers; 0 when the bar is hidden.
  std::int64_t OfferedRun() const { return offeredRun_ ? offeredRun_->run.id : 0; }
  // Continue: the run's albums come back with their ticks and its download goes
  // on as `rivadov-cli download --resume` does (the journal is read on a worker).
  void ContinueOfferedRun();
  // Discard: the bar goes and the run is marked stopped. It stays in the
  // journal (`rivadov-cli download --resume=N` still takes it); no picture is removed.
  void DiscardOfferedRun();

  int CurrentPage() const;
  // The Watched page (null before the controls are bound).
  WatchedPage* Watched() const { return watchedPage_.get(); }
  // The popup menu opened last, while it is open (null otherwise).
  PopupMenu* CurrentMenu() const { return menu_; }
  // What the tests and the benchmark look at.
  int TileCount() const;
  // Tiles added that have not appeared yet (they appear together, 50 ms after the first).
  bool TilesArriving() const { return !arrivingTiles_.empty(); }
  // The tile of a record, or null.
  Control* TileOf(const AlbumRecord* album) const;
  const CoverFetchQueue& CoverQueue() const { return covers_; }
  // Whether a job (listing, download, batch) runs now.
  bool JobRunning() const;

  // The download under way: paused or going on again (the pause button,
  // Ctrl+P, Space), stopped (the stop button, Esc). Nothing without one.
  void PauseOrContinueDownload();
  void StopDownloadNow();
  // The pause and stop buttons beside Download and the download's keys follow
  // the download's state.
  void UpdateDownloadButtons();

 protected:
  // The settings page gets every notification first ("windowinit" fills it);
  // true when it handled one.
  virtual bool NotifySettingsPage(const Notification& msg) { return settingsPage_ && settingsPage_->Notify(msg); }

  void OnCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  // Bound controls (null when the skin lacks them).
  QPointer<TabLayout> tabSwitch_;
  QPointer<Combo> inputHistory_;
  QPointer<Edit> input_;
  QPointer<Control> viewAlbumButton_;
  QPointer<Control> downloadButton_;
  QPointer<Control> pauseButton_;
  QPointer<Control> stopButton_;
  std::vector<QPointer<QShortcut>> downloadShortcuts_;
  QPointer<Container> tileLay_;
  QPointer<Control> albumHint_;
  QPointer<QWidget> focusBeforeJob_;
  QPointer<CheckBox> selall_;
  QPointer<Control> guideButton_;
  QPointer<Control> filterBar_;
  QPointer<Edit> filter_;
  QPointer<Edit> webAddress_;
  QPointer<Control> grabPageButton_;
  QPointer<Control> focusedPreview_;
  QPointer<Control> runBar_;
  QPointer<Control> runBarText_;
  QPointer<Control> continueRunButton_;
  QPointer<Control> discardRunButton_;
  std::unique_ptr<SettingsPage> settingsPage_;  // made by BindControls
  std::unique_ptr<WatchedPage> watchedPage_;    // made by BindControls

 private:
  struct Tile {
    AlbumPtr album;
    QPointer<Control> root;
    QPointer<CheckBox> check;
    QPointer<Button> preview;
  };
  // The tile of `album` in `root` (a new "item.xml"): its check box, preview,
  // name, count and date filled in and tagged with the album.
  Tile FillTile(Container& root, const AlbumPtr& album);
  // BindControls in parts: the frame's controls (title, status, caption
  // buttons, the page switch), the album page's, its input box, and the keys
  // of a download under way.
  void BindFrameControls();
  // The layout's addresses on the maker's site (promotion, advertisements)
  // lead to the program's site, or nowhere without one.
  void PointLayoutAddressesAtSite();
  void BindAlbumPage();
  void BindInputBox();
  void AddDownloadShortcuts();
  // The notifications, by kind (Notify picks one).
  // "windowinit" before the settings page has it: select all, the Tab order
  // and the input box's focus once the window shows.
  void PrepareFirstFocus();
  // "windowinit" when no settings page took it.
  void OnWindowInit(const Notification& msg);
  void OnFocusChange(const Notification& msg);
  void OnAlbumMenuRequest(const Notification& msg);
  void OnTileCheckChanged(const Notification& msg);
  void OnItemSelect(const Notification& msg);
  void OnTextChanged(const Notification& msg);
  void OnReturn(const Notification& msg);
  // A click: the window's buttons by name, then the frame's, then the parts of
  // the album tiles and the help page's links.
  void HandleClick(const Notification& msg);
  void HandleTileClick(Control* sender);
  void CloseFromButton(const Notification& msg);
  void ClearAlbumFilter();
  // Before a close the person asked for: during a download, a question (No
  // keeps downloading); yes, or no download, stops what runs. False to stay.
  bool ConfirmQuit();
  // Stops the listing or download under way and waits (the window's loop
  // running) until its worker has ended.
  void StopJobsForQuit();
  void closeEvent(QCloseEvent* event) override;
  // The one-line hint of the empty album area.
  void UpdateAlbumHint();
  // Select all: ticked when every shown album is, disabled without albums.
  void UpdateSelectAll();
  // Around a job: the focus of a start button that is disabled stays with the
  // window and goes back to the button at the end.
  void KeepFocusAwayFromTheNextControl();
  void GiveFocusBack();
  // Opens a popup menu of the window at the cursor, anchored on `anchor`.
  void OpenMenu(const char* layout, int kind, Control* anchor);
  void MenuInit(const Notification& msg);
  void MenuItem(const Notification& msg);
  void ShowSettingsPage();
  void QuitFromMenu();
  void CopyFocusedAlbumAddress();
  // The address of the album whose preview has the focus; empty without one.
  std::string FocusedAlbumAddress();
  // The tiles added in the last 50 ms appear together.
  void ShowArrivingTiles();
  // Moves the status bar's buttons to the end of the Tab order, after tiles made later.
  void KeepStatusBarLastInTabOrder();
  // The preview of the tile under a point of the screen; null off the tiles.
  Control* PreviewAt(const QPoint& globalPoint);
  void FillInputHistory(const std::vector<std::string>& items);
  void RemoveAllTiles();
  void DeleteRemovedTiles();
  void ScheduleTileDeletion();
  // The record behind a tile control's tag, when that tile is still shown.
  Tile* TileByTag(std::intptr_t tag);
  void DeletePreviewFiles();
  void TakeCover(const AlbumPtr& album, const std::string& file, QSize size, std::uint64_t generation);
  // Runs `handler` on the window thread later; dropped once the window has closed.
  void PostToWindow(std::function<void()> handler);
  // The bar's line in the pack's words, the input shortened to fit.
  void UpdateRunBarText();
  void HideRunBar();
  // Window thread, once the worker has read the run: its settings, then the
  // listing that takes it up again (its download starts when that ends).
  void StartContinuedRun(const std::optional<JournalRun>& run, const std::map<int, bool>& ticks,
                         const std::optional<std::string>& problem);
  // The person's own settings back once the run taken up again has ended
  // (a setting the person changed meanwhile stays as changed).
  void RestoreSettingsAfterRun();

  QPointer<PopupMenu> menu_;
  std::vector<QPointer<Control>> arrivingTiles_;  // added, not yet shown
  bool quitConfirmed_ = false;  // the close may go on: asked, or asked by the system
  std::unordered_map<const AlbumRecord*, Tile> tiles_;
  // The guide's word the window last put in the input box (in the language of
  // then), so a language switch can put the new language's word there.
  QString guideWordShown_;
  // The pack whose texts are on the controls (its file), to tell a switch of
  // the language from the texts put on again in the same one.
  std::string packShown_;
  QHash<const Control*, const AlbumRecord*> checkOwners_;
  std::deque<QPointer<Control>> removedTiles_;  // taken out of the grid, deleted a few at a time
  bool deletingTiles_ = false;
  bool selectingAll_ = false;  // SelectAllAlbums is setting the boxes
  std::vector<std::string> previewFiles_;
  // Preview sizes read by the fetch workers, by record (this listing's records).
  std::unordered_map<const AlbumRecord*, QSize> previewSizes_;  // temporary preview files of this listing
  CoverFetchQueue covers_;
  // The generation whose previews the window still takes (window thread).
  std::uint64_t coverGeneration_ = 1;
  std::optional<JournalRunSummary> offeredRun_;  // what the bar offers
  // The run being taken up again (its listing runs) and its albums' ticks by number.
  std::int64_t continuingRun_ = 0;
  std::map<int, bool> continuingTicks_;
  // While a run taken up again lists and downloads with its own settings: for
  // each, the person's value and the run's.
  std::vector<TakenSetting> settingsBeforeRun_;
  bool continuedDownload_ = false;  // the download under way is a run taken up again
};

}  // namespace rivadov
