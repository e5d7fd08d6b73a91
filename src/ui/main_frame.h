// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// MainFrame: the skinned top-level frame of the program, built from
// "main.xml": frameless, dragged by its caption strip, round corners, its own
// caption buttons (minimise, maximise/restore, close), the title label, the
// status line, the new-version label, the promotion button, the tray icon with
// its balloons and the message service (ShowMessage kinds 0 to 3).
//
// The frame is also the window side of the window port: the messages the engine
// sends to the main window arrive here as WindowPort calls, always on the window
// thread (QtWindowPort crosses the threads). The album layer derives from the
// frame and supplies the album messages and the pages.
//
// Virtual operations, in their fixed order (derived windows override them):
//   1 OnStartup            status "checking for a new version", the automatic
//                          update check, the tray icon, show and raise
//   2 BindControls         abstract: find the controls by name
//   3 ApplyLanguageTexts   abstract: put the language pack's texts on them
//   4 ShowTrayMenu         empty: the main menu at the tray icon
//   5 OnUpdateChecked      empty: after an update check (manual flag)
//   6 ReloadScriptCatalogue empty
//   7 ShowMessage          kinds 0 to 3; the album layer adds its kinds
//   8 SetTitleText         the title label
//   9 CheckUpdateNow       a manual update check
//  10 OpenHelpPage, 11 OpenHomePage, 12 MinimizeToTray, 13 OpenCustomHelp,
//  14 OpenMailMe
//
// The window belongs to one engine (the program's), whose settings, texts, log
// and jobs it shows and drives.
//
// The update check seam: the frame does not know the update check. The program
// gives the window a starter (SetUpdateCheckStarter); OnStartup calls it with
// manual = false and CheckUpdateNow with manual = true, on the window thread (the
// starter is expected to start a worker and return, and to call UpdateCheckEnded
// on the window thread when it is over). The status line says a check runs only
// while one can: not without a starter, not without an update site. The desktop program gives it in RunDesktop
// (src/desktop/desktop_app.cpp) before the window is created.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "engine/message_kinds.h"
#include "engine/window_port.h"
#include "toolkit/attributes.h"
#include "toolkit/control.h"
#include "toolkit/window_base.h"

class QSystemTrayIcon;

class QTimer;

class QCloseEvent;

namespace rivadov {

class Engine;

// Starts an update check (manual: the user asked for it).
using UpdateCheckStarter = std::function<void(bool manual)>;
// Opens an address or a file for the person (a test's recorder in place of
// the engine's address opener).
using AddressOpener = std::function<void(const std::string& address)>;
// Asks for a folder, owned by `parent`, opening at `startFolder`; the chosen
// folder, or an empty text when cancelled (a test's answer in place of the dialog).
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>;

// The caption rule as a function. Where a point of the client area falls:
// kHitClient (1) or kHitCaption (2). Left of the caption's left inset or right of
// (client width - right inset) is client; inside [caption top, caption bottom) it
// is caption when a control lies under the point and it is no button, option or
// text ("ButtonUI", "OptionUI", "TextUI"); everything else is client. No sizing
// borders are reported.
enum FrameHit : int { kHitClient = 1, kHitCaption = 2 };
FrameHit CaptionHitTest(const QPoint& point, int clientWidth, const Quad& caption, const Control* under);

// The promotion name split at the first "|": the text before it and the tool tip
// after it; without a bar both are the whole name.
struct PromotionText {
  QString text;
  QString toolTip;
};
PromotionText SplitPromotionName(const QString& name);

class MainFrame : public SkinWindow, public WindowPort {
  Q_OBJECT

 public:
  // The window of `engine`, which must outlive it.
  explicit MainFrame(Engine& engine, QWidget* parent = nullptr);
  ~MainFrame() override;

  Engine& GetEngine() const { return engine_; }
  // The update check the window starts at start-up and on request (none: no check).
  void SetUpdateCheckStarter(UpdateCheckStarter starter) { updateCheckStarter_ = std::move(starter); }
  // The update check the starter began has ended: "Checking for a new
  // version..." leaves the status line if nothing has replaced it.
  void UpdateCheckEnded();
  // Opens an address or a file with the desktop's default handler, through the
  // engine's address opener; an empty address opens nothing. Window thread.
  void OpenAddress(const std::string& address);
  // Replaces the opening of addresses for this window (tests); an empty
  // function gives the engine's opener back.
  void SetAddressOpener(AddressOpener opener) { addressOpener_ = std::move(opener); }
  // Asks for a folder with the folder dialog, owned by this window. Returns
  // the chosen folder as a native path, or an empty text when cancelled.
  QString ChooseFolder(const QString& title, const QString& startFolder);
  // Replaces the folder dialog for this window (tests); an empty function
  // gives the dialog back.
  void SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
  // Commands that lead to the maker's site or a sharing service show only
  // when they have an address to go to: the logo and "home page" (the home
  // address), "contact us" (mail or home), share (the help page's address to
  // share), "more tools" (the promotion's address), the help page's links.
  // Run at creation and whenever the addresses may have changed.
  void UpdateSiteCommands();
  // Where the window opens: the size and place it had when it was last
  // closed, when they still fit on one of the screens; otherwise its own size
  // made to fit the screen's available area (never larger), centred there.
  // From then on the window's size and place are saved when it closes.
  void PlaceOnScreen();
  // Saves the window's normal size and place (maximised or not) into the settings.
  void SavePlacement();

  QString GetWindowClassName() const override { return QStringLiteral("ColorSkinWindow"); }
  QString GetSkinFile() const override { return QStringLiteral("main.xml"); }

  // Builds the window from the skin and runs the creation steps (OnCreate). When
  // the skin cannot be built at all the window still opens, empty, at 800 x 590
  // (the fault is reported through the toolkit's log). False in that case.
  bool CreateMainWindow();

  // --- virtual operations ---
  virtual void OnStartup();
  virtual void BindControls() = 0;
  virtual void ApplyLanguageTexts() = 0;
  virtual void ShowTrayMenu() {}
  virtual void OnUpdateChecked(bool manual) { (void)manual; }
  virtual void ReloadScriptCatalogue() {}
  int ShowMessage(const std::string& text, int kind) override;
  void SetTitleText(const std::string& text) override;
  virtual void CheckUpdateNow();
  virtual void OpenHelpPage();
  virtual void OpenHomePage();
  // Hides the window into the tray with a balloon; where no tray exists the
  // window is minimised instead (a hidden window could not be brought back).
  virtual void MinimizeToTray();
  virtual void OpenCustomHelp();
  // Opens the home page (the update description's mail address is not kept).
  virtual void OpenMailMe();

  // --- the frame's share of the window port (window thread) ---
  void SetPromotion(const std::string& name, const std::string& address) override;
  // Timer 2: every 3 seconds the next promotion entry.
  void StartPromotionRotation() override;
  void SetStatusText(const std::string& text) override;
  // A download's run totals stand after the status text until the run ends.
  void AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) override;
  void PictureEnded(const PictureReport& picture, const DownloadProgress& progress) override;
  void AlbumEnded(int album, const DownloadProgress& progress) override;
  void RunEnded(const DownloadProgress& progress) override;
  void ProgressChanged(const DownloadProgress& progress) override;
  void ShowAndRaise() override;
  void ShowNewVersionLabel() override;
  // The tray balloon, titled with the product name. Where no tray exists the
  // text goes to the status line and, unless the status line already shows it
  // (a report that has been logged), to the log.
  void ShowTrayBalloon(const std::string& text) override;
  // A notice in the tray, titled with the product name, that does `onClick`
  // when the person clicks it (the watches' news: the click opens the
  // folder). Where no tray exists the text goes to the status line and the
  // log, as the balloon's does. The notice shown last is kept.
  virtual void ShowTrayNotice(const std::string& text, std::function<void()> onClick);
  // A click on the notice shown last (the tray calls it).
  void TrayNoticeClicked();
  const std::string& LastTrayNotice() const { return lastNotice_; }
  bool HasMainWindow() const override { return true; }

  // Whether the tray icon is shown in a system tray.
  bool HasTrayIcon() const;
  void RemoveTrayIcon();
  // The status line's text (empty without the control).
  QString StatusText() const;

  bool IsCaptionPoint(const QPoint& point) const override;

  // 1 on the first run (set by the update check, read by the album layer).
  int firstUse = 0;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The creation steps once the tree is built (or could not be): BindControls
  // and, when at least one language pack was found, ApplyLanguageTexts.
  virtual void OnCreate();
  void InitWindow() override { OnCreate(); }
  // The frame's own controls: caption buttons, update check, home, mail, promotion.
  // True when the click was one of them.
  bool HandleFrameClick(const Notification& msg);
  // Shows a message as its kind says: balloon, status line, box. Returns the box result, or the kind's result without a box.
  int PresentToUser(const MessagePresentation& p);
  void Notify(const Notification& msg) override;

  void changeEvent(QEvent* event) override;
  // Dragging by the caption strip: the window system moves the window; where it
  // cannot (no window manager, offscreen), the frame follows the mouse itself.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  // The window icon (the skin's "icon.png"); also the tray icon.
  QIcon WindowIcon();

  Engine& engine_;

  // Controls the frame uses; null when the skin lacks them (found by BindControls).
  QPointer<Control> title_;
  QPointer<Control> newVersion_;
  bool remembersPlacement_ = false;  // PlaceOnScreen placed it: its place is saved at close
  QPointer<Control> status_;
  std::string statusText_;  // as last set
  std::string checkingText_;  // the status line's "checking" text while a check runs
  std::optional<DownloadProgress> runProgress_;  // the run's totals; none outside a download
  QPointer<Control> promotion_;
  QTimer* promotionTimer_ = nullptr;
  QPointer<Control> maximizeButton_;
  QPointer<Control> restoreButton_;

 private:
  // The balloon with the log's own words for the text (where no tray exists
  // the text goes to the status line and its words to the log).
  void ShowBalloon(const std::string& text, const std::string& logText);
  void AddTrayIcon();
  void SwapMaxRestore();

  QSystemTrayIcon* tray_ = nullptr;
  std::string lastNotice_;
  std::function<void()> noticeClick_;  // what a click on the last notice does
  UpdateCheckStarter updateCheckStarter_;
  AddressOpener addressOpener_;
  FolderChooser folderChooser_;
  bool dragging_ = false;
  QPoint dragOffset_;  // from the window's top-left to the pressed point (global)
};

}  // namespace rivadov
