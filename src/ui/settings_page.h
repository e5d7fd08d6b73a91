// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// SettingsPage: the settings page of the main window ("pageSetting.xml", page 2
// of `tabSwitch`). It shows the user's settings and writes every change back at
// once: there is no OK button and nothing is saved on leaving the page. It also
// carries the picture folder choice, the log buttons, the language choice and
// the button that empties the download history.
//
// The window builds the page with its layout, then calls Bind once the whole
// tree exists; it hands every notification to Notify first and goes on with its
// own dispatch when Notify answers false. Window thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/notify.h"

class QWidget;

namespace rivadov {

class Engine;
class Button;
class CheckBox;
class Combo;
class Control;
class Edit;
class PaintManager;

class SettingsPage {
 public:
  // `manager` is the window's paint manager (the controls are found there),
  // `window` the main window (owner of the folder chooser and message boxes;
  // when it is the frame, a language switch re-applies the texts of the whole
  // window, else only those of this page).
  // The settings of `engine`, which outlives the page.
  SettingsPage(Engine& engine, PaintManager* manager, QWidget* window);
  // Stops listening to the settings.
  ~SettingsPage();
  SettingsPage(const SettingsPage&) = delete;
  SettingsPage& operator=(const SettingsPage&) = delete;

  // Finds the page's controls by name; a name that is not found leaves its
  // reference empty and every step on that control is skipped. Makes the
  // picture folder read-only and keeps the folder button inside its right end.
  // From then on a setting changed elsewhere (the command line's `settings` in
  // this process, a test) shows in its control at once (on the window thread).
  void Bind();

  // Shows the value of the setting `key` in its control (window thread); a
  // control that shows it already is left alone.
  void ShowSetting(const std::string& key);

  // Fills the page from the settings ("windowinit"), in this order: the input
  // history into `cmbInput` (its first entry into `edtInput`); `btnDownAlbum`
  // disabled and `selall` hidden; the picture folder; the check boxes
  // (`chkAutoShutdown` hidden); the number edits, which raises no "textchanged";
  // the four combo boxes with their items, selected as stored. Their first
  // selection is ignored except by `cmbLang`, which selects the language,
  // re-applies the texts and saves.
  void LoadSettingsIntoControls();

  // The language texts of the page's controls and of the `cmbDownMode` items
  // (the selection is kept). Nothing without a loaded language pack; a key the
  // pack lacks keeps the control's text.
  void ApplyLanguageTexts();

  // Acts on a notification of the page ("windowinit", the clicks, "itemselect"
  // of its combo boxes, "textchanged" of its edits) and answers true; false for
  // every other notification, which the window handles itself.
  bool Notify(const Notification& msg);

 private:
  struct CheckSetting;
  static const CheckSetting kCheckSettings[9];
  struct NumberSetting;
  static const NumberSetting kNumberSettings[7];
  struct ButtonAction;
  static const ButtonAction kButtonActions[6];

  // The number edits and the keys they store.
  struct NumberEdit {
    Edit* edit;
    const char* key;
  };
  std::vector<NumberEdit> NumberEdits() const;

  bool OnClick(Control* sender);
  bool OnItemSelect(const Notification& msg);
  bool OnTextChanged(Control* sender);

  void ChooseSaveFolder();
  void OpenSaveFolder();
  // Opens an address or a file through the window (the engine's opener when
  // the page has no frame).
  void OpenAddress(const std::string& address);
  void ShowLog();
  void ClearLog();
  void ClearDownloadHistory();
  void SelectLanguageFromCombo();
  void FillDownModeItems();
  // The short note beside a number edit: hidden when its text is a value the
  // key takes, else what the key takes.
  void ShowNumberNote(Edit* edit, const char* key, bool valid);
  // Each number edit as wide as the largest value its key takes, and its
  // typing finished (Return, the focus leaving) with a text the key refuses:
  // the value in force comes back into it.
  void PrepareNumberEdits();
  void FinishNumberEdit(Edit* edit, const char* key);

  Engine& engine_;
  PaintManager* manager_;
  QPointer<QWidget> window_;
  int settingsListener_ = 0;
  // Set on the window thread while a typed number is stored: the edit shows
  // what was typed (the change is its own), so it is not shown back to it.
  std::atomic<bool> storingTypedNumber_{false};
  // The value each number edit had when the person began typing into it: what
  // a text the key refuses leaves in force (window thread).
  std::map<const Edit*, std::int32_t> valueBeforeTyping_;
  // The number edits whose text the key refuses now.
  std::set<const Edit*> refusedEdits_;
  // The widths the layout gave the page's texts, by control name.
  std::map<std::string, int> layoutWidths_;
  std::vector<QMetaObject::Connection> finishConnections_;

  QPointer<Edit> saveFolder_;
  QPointer<Button> chooseFolderButton_;
  QPointer<CheckBox> autoNumberBox_, showPreviewBox_, onlyDownUrlBox_, autoShutdownBox_, onlyNewAlbumBox_,
      onlyNewPhotoBox_, downUniqueBox_, originAttrBox_, manifestBox_;
  QPointer<Edit> albumDays_, photoDays_, maxAlbum_, params_, minWidth_, minHeight_, maxBackoff_,
      keepRuns_;
  QPointer<Combo> language_, downMode_, timeout_, pause_, maxTransfers_;
};

// The whole number at the start of a text, as a number edit stores it: an
// optional minus sign and decimal digits ("12abc" 12, "-3" -3, "abc" 0, "" 0).
// Numbers beyond the 32-bit range stop at its ends.
std::int32_t LeadingWholeNumber(const QString& text);

// The copy of the log that "show the log" opens: program folder + the product's
// display name (made fit for a file name) + ".txt".
std::string LogCopyPath(Engine& engine);

// Writes the copy of the log: the log's UTF-16 text as UTF-8 with plain line
// ends, so every text viewer shows it; the log itself is left as it is. Only a
// regular file is read, and at most its last 2 MiB. False when it fails.
bool WriteLogCopy(const std::string& logPath, const std::string& copyPath);

}  // namespace rivadov
