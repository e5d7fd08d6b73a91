// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings_page.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QThread>
#include <QWidget>


#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "core/product.h"
#include "core/settings_store.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/paint_manager.h"
#include "ui/main_frame.h"
#include "ui/desktop_services.h"
#include "ui/pack_text_rows.h"

namespace rivadov {
namespace {

using Field = PackTextRow::Field;

// The settings page's rows of the language table.
const PackTextRow kPageTexts[] = {
    {"option_basic", "lblOptionBasic", Field::kText},
    {"image_save_path", "lblImageSavePath", Field::kText},
    {"change_path", "btnSelSavePath", Field::kToolTip},
    {"open_image_save_path", "btnOpenSavePath", Field::kText},
    {"auto_no_image", "chkAutoNumber", Field::kText},
    {"show_album_preview", "chkShowPreview", Field::kText},
    {"only_down_url", "chkOnlyDownUrl", Field::kText},
    {"auto_shutdown_pc", "chkAutoShutdown", Field::kText},
    {"show_log", "btnShowLog", Field::kText},
    {"clear_log", "btnClearLog", Field::kText},
    {"option_down", "lblOptionDown", Field::kText},
    {"only_new_album1", "chkOnlyNewAlbum", Field::kText},
    {"only_new_album2", "lblAlbumDays", Field::kText},
    {"only_new_image1", "chkOnlyNewPhoto", Field::kText},
    {"only_new_image2", "lblPhotoDays", Field::kText},
    {"only_down_unique", "chkDownUnique", Field::kText},
    {"clear_history", "btnClearDownHis", Field::kText},
    {"only_num_album1", "lblMaxAlbum1", Field::kText},
    {"only_num_album2", "lblMaxAlbum2", Field::kText},
    {"custom_param", "lblParams", Field::kText},
    {"set_image_limit", "lblImageLimit", Field::kText},
    {"option_advance", "lblOptionAdvance", Field::kText},
    {"down_mode", "lblDownMode", Field::kText},
    {"down_timeout1", "lblTimeoutSec1", Field::kText},
    {"down_timeout2", "lblTimeoutSec2", Field::kText},
    {"down_timeout_tip", "lblTimeoutSec1", Field::kToolTip},
    {"down_timeout_tip", "cmbTimeoutSec", Field::kToolTip},
    {"down_timeout_tip", "lblTimeoutSec2", Field::kToolTip},
    {"sleep_milis1", "lblSleepMilliSec1", Field::kText},
    {"sleep_milis2", "lblSleepMilliSec2", Field::kText},
    {"max_transfers1", "lblMaxTransfers1", Field::kText},
    {"max_transfers2", "lblMaxTransfers2", Field::kText},
    {"max_backoff1", "lblMaxBackoff1", Field::kText},
    {"max_backoff2", "lblMaxBackoff2", Field::kText},
    {"keep_runs1", "lblKeepRuns1", Field::kText},
    {"keep_runs2", "lblKeepRuns2", Field::kText},
    {"origin_attr", "chkOriginAttr", Field::kText},
    {"manifest", "chkManifest", Field::kText},
    {"language_label", "lblLanguage", Field::kText},
    {"custom_param_tip", "edtParams", Field::kToolTip},
    {"min_width_tip", "edtMinWidth", Field::kToolTip},
    {"min_height_tip", "edtMinHeight", Field::kToolTip},
    {"view_history", "btnViewDownHis", Field::kText},
};

const char* const kLanguages[] = {"English", "简体中文", "繁體中文"};  // UTF-8

}  // namespace

// The page's on/off settings: the check box of each (its control name and the
// page's member), the key it stores and the value it shows. Binding, filling,
// showing a change and a click all walk this one table.
struct SettingsPage::CheckSetting {
  const char* control;
  QPointer<CheckBox> SettingsPage::*box;
  const char* key;
  bool (Settings::*value)() const;
};

const SettingsPage::CheckSetting SettingsPage::kCheckSettings[] = {
    {"chkAutoNumber", &SettingsPage::autoNumberBox_, "needno", &Settings::NumberFolders},
    {"chkShowPreview", &SettingsPage::showPreviewBox_, "viewstyle", &Settings::ShowPreviews},
    {"chkOnlyDownUrl", &SettingsPage::onlyDownUrlBox_, "exporturl", &Settings::ExportAddressesOnly},
    {"chkAutoShutdown", &SettingsPage::autoShutdownBox_, "autoshutpc", &Settings::ShutDownWhenDone},
    {"chkOnlyNewAlbum", &SettingsPage::onlyNewAlbumBox_, "onlynewalbum", &Settings::OnlyNewAlbums},
    {"chkOnlyNewPhoto", &SettingsPage::onlyNewPhotoBox_, "onlynewphoto", &Settings::OnlyNewPictures},
    {"chkDownUnique", &SettingsPage::downUniqueBox_, "dupfilter", &Settings::SkipDuplicates},
    {"chkOriginAttr", &SettingsPage::originAttrBox_, "originattr", &Settings::KeepOriginAttributes},
    {"chkManifest", &SettingsPage::manifestBox_, "manifest", &Settings::WriteManifest},
};

// The page's number settings: the edit of each (its control name and the
// page's member), the key it stores and the value it shows.
struct SettingsPage::NumberSetting {
  const char* control;
  QPointer<Edit> SettingsPage::*edit;
  const char* key;
  int (Settings::*value)() const;
};

const SettingsPage::NumberSetting SettingsPage::kNumberSettings[] = {
    {"edtAlbumDays", &SettingsPage::albumDays_, "newalbumdays", &Settings::NewAlbumDays},
    {"edtPhotoDays", &SettingsPage::photoDays_, "newphotodays", &Settings::NewPictureDays},
    {"edtMaxAlbum", &SettingsPage::maxAlbum_, "maxalbum", &Settings::MaxAlbums},
    {"edtMinWidth", &SettingsPage::minWidth_, "minwidth", &Settings::MinimumWidth},
    {"edtMinHeight", &SettingsPage::minHeight_, "minheight", &Settings::MinimumHeight},
    {"edtMaxBackoff", &SettingsPage::maxBackoff_, "maxbackoff", &Settings::MaxBackOffSeconds},
    {"edtKeepRuns", &SettingsPage::keepRuns_, "keepruns", &Settings::KeepRunsDays},
};

// The page's plain buttons: the control name and what a click on it does.
struct SettingsPage::ButtonAction {
  const char* control;
  void (SettingsPage::*action)();
};

const SettingsPage::ButtonAction SettingsPage::kButtonActions[] = {
    {"btnSelSavePath", &SettingsPage::ChooseSaveFolder},
    {"btnOpenSavePath", &SettingsPage::OpenSaveFolder},
    {"btnShowLog", &SettingsPage::ShowLog},
    {"btnClearLog", &SettingsPage::ClearLog},
    {"btnClearDownHis", &SettingsPage::ClearDownloadHistory},
    // Hidden by the layout; there is no view of the history.
    {"btnViewDownHis", nullptr},
};

namespace {

// The pack's text for a key, or the program's own (UTF-8) when the pack lacks it.
std::string TextOr(const Engine& engine, const char* key, const char* fallbackUtf8) {
  return engine.ScreenText(key, fallbackUtf8);
}

template <typename T>
T* Find(PaintManager* manager, const char* name) {
  return manager ? qobject_cast<T*>(manager->FindControl(QLatin1String(name))) : nullptr;
}

void SaveSettings(Engine& engine) {
  if (!engine.Config().Save())
    engine.LogText("log_settings_not_saved", "the settings could not be saved to %s", {engine.Config().StoreFilePath()});
}

// A regular file itself, not a link to one.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

// The log is never much over 1 MiB (it is emptied past that); anything bigger
// is not the program's log, and only its end is worth showing.
constexpr std::uintmax_t kLogCopyLimit = 2u << 20;

}  // namespace

std::int32_t LeadingWholeNumber(const QString& text) {
  qsizetype i = 0;
  const bool negative = i < text.size() && text[i] == QLatin1Char('-');
  if (negative) ++i;
  long long value = 0;
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<long long>(value, kLimit - 1));
}

namespace {

// A choice list of a value and its index: the entries, and the value itself as
// an entry after them when none shows it (a value edited by hand or set on the
// command line), selected.
void FillValueChoices(Combo* combo, int entries, std::int32_t (*entryValue)(int), std::int32_t value) {
  combo->RemoveAllItems();
  int selected = -1;
  for (int i = 0; i < entries; ++i) {
    combo->AddItem(QString::number(entryValue(i)));
    if (entryValue(i) == value) selected = i;
  }
  if (selected < 0) selected = combo->AddItem(QString::number(value));
  combo->SelectItem(selected);
}

}  // namespace

std::string LogCopyPath(Engine& engine) {
  std::string name = FilterInvalidFileName(engine.Info().displayName);
  if (name.empty()) name = product::kDisplayName;
  return engine.ProgramFolder() + name + ".txt";
}

bool WriteLogCopy(const std::string& logPath, const std::string& copyPath) {
  std::string bytes;
  // Only the end of a file bigger than any log, from an even offset (UTF-16).
  if (logPath.empty() || !ReadRegularFileTail(logPath, kLogCopyLimit, bytes)) return false;

  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == u'\r') continue;  // "\r\n" -> "\n"
    text += unit;
  }
  if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
  return WriteFileAtomic(copyPath, Utf16ToUtf8(text), kPrivateFileMode);
}

SettingsPage::SettingsPage(Engine& engine, PaintManager* manager, QWidget* window)
    : engine_(engine), manager_(manager), window_(window) {}

SettingsPage::~SettingsPage() {
  // The edits may outlive the page (and lose their focus as the window goes).
  for (const QMetaObject::Connection& connection : finishConnections_) QObject::disconnect(connection);
  if (settingsListener_) engine_.Config().RemoveChangeListener(settingsListener_);
}

void SettingsPage::Bind() {
  saveFolder_ = Find<Edit>(manager_, "edtImageSavePath");
  chooseFolderButton_ = Find<Button>(manager_, "btnSelSavePath");
  for (const CheckSetting& row : kCheckSettings) this->*row.box = Find<CheckBox>(manager_, row.control);
  for (const NumberSetting& row : kNumberSettings) this->*row.edit = Find<Edit>(manager_, row.control);
  params_ = Find<Edit>(manager_, "edtParams");
  language_ = Find<Combo>(manager_, "cmbLang");
  downMode_ = Find<Combo>(manager_, "cmbDownMode");
  timeout_ = Find<Combo>(manager_, "cmbTimeoutSec");
  pause_ = Find<Combo>(manager_, "cmbSleepMilliSec");
  maxTransfers_ = Find<Combo>(manager_, "cmbMaxTransfers");

  // The folder is changed only through the chooser.
  if (saveFolder_) saveFolder_->SetReadOnly(true);
  // The chooser button sits inside the right end of the folder's field.
  if (chooseFolderButton_ && saveFolder_) {
    QPointer<Edit> edit = saveFolder_;
    chooseFolderButton_->AddSizeHandler([edit](Control& button) {
      if (!edit) return;
      const QRect field = edit->GetPos();
      QRect pos = button.GetPos();
      const int width = pos.width();
      pos.setLeft(field.right() + 1 - width - 4);
      pos.setWidth(width);
      if (pos != button.GetPos()) button.SetPos(pos);
    });
  }
  PrepareNumberEdits();
  // A change may come from any thread: the control follows on the window's.
  QPointer<QWidget> window = window_;
  settingsListener_ = engine_.Config().AddChangeListener([this, window](const std::string& key) {
    if (!window) return;
    // The edit a number was typed into keeps the text as typed (the last valid
    // value stays stored while it shows more than the key takes).
    if (storingTypedNumber_.load() && QThread::currentThread() == window->thread()) return;
    QMetaObject::invokeMethod(
        window.data(), [this, window, key] {
          if (window) ShowSetting(key);
        },
        Qt::QueuedConnection);
  });
}

void SettingsPage::ShowSetting(const std::string& key) {
  Settings& config = engine_.Config();
  const std::optional<std::string> value = config.ValueText(key);
  if (!value) return;
  for (const CheckSetting& row : kCheckSettings) {
    CheckBox* box = this->*row.box;
    if (box && key == row.key && box->GetCheck() != (*value == "1")) box->SetCheck(*value == "1");
  }
  const std::vector<NumberEdit> numbers = NumberEdits();
  for (const auto& row : numbers) {
    // The number typed is the truth: "012" shows 12 and stays as typed.
    if (row.edit && key == row.key && std::to_string(LeadingWholeNumber(row.edit->Text())) != *value)
      row.edit->SetText(ToQString(*value));
  }
  if (params_ && key == "params" && FromQString(params_->Text()) != *value) params_->SetText(ToQString(*value));
  if (saveFolder_ && key == "savepath" && FromQString(saveFolder_->Text()) != *value)
    saveFolder_->SetText(ToQString(*value));
  // The choice lists are filled with their window; until then they show nothing.
  if (downMode_ && key == "downmode" && downMode_->GetCount() > 0) {
    const int index = config.DownloadMode() == 1 ? 1 : 0;
    if (downMode_->GetCurSel() != index) downMode_->SelectItem(index);
  }
  if (timeout_ && key == "downtimeout" && timeout_->GetCount() > 0 &&
      LeadingWholeNumber(timeout_->Text()) != config.PictureTimeoutSeconds())
    FillValueChoices(timeout_, Settings::kTimeoutChoices, &Settings::TimeoutChoiceSeconds,
                     config.PictureTimeoutSeconds());
  if (pause_ && key == "downsleep" && pause_->GetCount() > 0 &&
      LeadingWholeNumber(pause_->Text()) != config.PauseMilliseconds())
    FillValueChoices(pause_, Settings::kPauseChoices, &Settings::PauseChoiceMilliseconds,
                     config.PauseMilliseconds());
  if (maxTransfers_ && key == "maxtransfers" && maxTransfers_->GetCount() > 0) {
    const int index = config.TransfersAtOnce() - Settings::kMinTransfers;
    if (maxTransfers_->GetCurSel() != index) maxTransfers_->SelectItem(index);
  }
}

void SettingsPage::LoadSettingsIntoControls() {
  Settings& config = engine_.Config();

  // 1. The input history into the album page's input box.
  InputHistory& history = engine_.Inputs();
  history.LoadInputHistory(config.UserStore());
  const std::vector<std::string> inputs = history.Items();
  if (auto* historyList = Find<Combo>(manager_, "cmbInput")) {
    historyList->RemoveAllItems();
    for (const std::string& input : inputs) historyList->AddItem(ToQString(input));
  }
  if (auto* inputBox = Find<Edit>(manager_, "edtInput"); inputBox && !inputs.empty())
    inputBox->SetText(ToQString(inputs.front()));

  // 2. Nothing to download before albums were listed.
  if (Control* downloadButton = manager_ ? manager_->FindControl(QStringLiteral("btnDownAlbum")) : nullptr)
    downloadButton->SetEnabled(false);
  if (Control* selall = manager_ ? manager_->FindControl(QStringLiteral("selall")) : nullptr)
    selall->SetVisible(false);

  // 3. The picture folder.
  if (saveFolder_) saveFolder_->SetText(ToQString(config.PictureFolder()));

  // 4. The check boxes.
  // On/off keys hold 0 or 1 (the settings record reads anything else as the
  // default), so the boxes and the jobs agree.
  for (const CheckSetting& row : kCheckSettings)
    if (CheckBox* box = this->*row.box) box->SetCheck((config.*row.value)());
  // There is no shutting down the computer after a download: its box stays hidden.
  if (autoShutdownBox_) autoShutdownBox_->SetVisible(false);

  // 5. The edits (SetText raises no "textchanged").
  for (const NumberSetting& row : kNumberSettings)
    if (Edit* edit = this->*row.edit) edit->SetText(QString::number((config.*row.value)()));
  if (params_) params_->SetText(ToQString(config.Parameters()));

  // 6. The combo boxes. Each selection raises "itemselect" with the previous
  // index -1; only the language acts on it.
  if (language_) {
    language_->RemoveAllItems();
    const QString name = ToQString(config.Language());
    int selected = -1;
    for (const char* language : kLanguages) {
      const int index = language_->AddItem(QString::fromUtf8(language));
      if (name == QString::fromUtf8(language)) selected = index;
    }
    language_->SelectItem(selected);
  }
  if (downMode_) {
    FillDownModeItems();
    downMode_->SelectItem(config.DownloadMode() == 1 ? 1 : 0);
  }
  // The value is the truth; its index follows it.
  if (timeout_)
    FillValueChoices(timeout_, Settings::kTimeoutChoices, &Settings::TimeoutChoiceSeconds,
                     config.PictureTimeoutSeconds());
  if (pause_)
    FillValueChoices(pause_, Settings::kPauseChoices, &Settings::PauseChoiceMilliseconds,
                     config.PauseMilliseconds());
  if (maxTransfers_) {
    // Item i: i + 1 pictures at once.
    maxTransfers_->RemoveAllItems();
    for (int n = Settings::kMinTransfers; n <= Settings::kMaxTransfers; ++n)
      maxTransfers_->AddItem(QString::number(n));
    maxTransfers_->SelectItem(config.TransfersAtOnce() - Settings::kMinTransfers);
  }
}

void SettingsPage::FillDownModeItems() {
  downMode_->RemoveAllItems();
  downMode_->AddItem(ToQString(engine_.GetLangText("down_mode_cache")));
  downMode_->AddItem(ToQString(engine_.GetLangText("down_mode_stable")));
}

void SettingsPage::ApplyLanguageTexts() {
  const std::shared_ptr<const LangTable> table = engine_.Lang().Table();
  if (!table || !manager_) return;
  ApplyPackTextRows(*table, kPageTexts, [this](const QString& name) { return manager_->FindControl(name); });
  // A text with a width of its own in the layout gets the room its words need
  // in this language, so that none is cut (the rows are left-aligned and the
  // words after it make way).
  for (const PackTextRow& row : kPageTexts) {
    if (row.field != Field::kText) continue;
    auto* label = qobject_cast<Label*>(manager_->FindControl(QLatin1String(row.control)));
    if (!label || label->ShowHtml() || qobject_cast<Edit*>(label)) continue;
    auto layoutWidth = layoutWidths_.find(row.control);
    if (layoutWidth == layoutWidths_.end()) layoutWidth = layoutWidths_.emplace(row.control, label->FixedWidth()).first;
    if (layoutWidth->second <= 0) continue;  // takes the rest of its row
    const Quad padding = label->TextPadding();
    const int need = static_cast<int>(std::ceil(QFontMetricsF(label->ControlFont(), label).horizontalAdvance(label->Text()))) +
                     padding.left + padding.right + 2;
    const int width = std::max(layoutWidth->second, need);
    if (label->FixedWidth() != width) label->SetFixedWidth(width);
  }
  // The download modes in the new language; a page not filled yet gets its
  // items when it is filled.
  if (downMode_ && downMode_->GetCount() > 0) {
    const int selected = downMode_->GetCurSel();
    FillDownModeItems();
    downMode_->SelectItem(selected);  // "itemselect" with -1 before: not a choice of the user
  }
}

bool SettingsPage::Notify(const Notification& msg) {
  if (msg.type == QLatin1String(notify_type::kWindowInit)) {
    LoadSettingsIntoControls();
    return true;
  }
  if (!msg.sender) return false;
  if (msg.type == QLatin1String(notify_type::kClick)) return OnClick(msg.sender);
  if (msg.type == QLatin1String(notify_type::kItemSelect)) return OnItemSelect(msg);
  if (msg.type == QLatin1String(notify_type::kTextChanged)) return OnTextChanged(msg.sender);
  return false;
}

bool SettingsPage::OnClick(Control* sender) {
  Settings& config = engine_.Config();
  for (const CheckSetting& row : kCheckSettings) {
    CheckBox* box = this->*row.box;
    if (!box || sender != box) continue;
    // The click comes before the box changes: the new value is the other state.
    config.SetNumber(row.key, box->GetCheck() ? 0 : 1);
    SaveSettings(engine_);
    return true;
  }
  const QString name = sender->Name();
  for (const ButtonAction& row : kButtonActions) {
    if (name != QLatin1String(row.control)) continue;
    if (row.action) (this->*row.action)();
    return true;
  }
  return false;
}

bool SettingsPage::OnItemSelect(const Notification& msg) {
  Combo* combo = qobject_cast<Combo*>(msg.sender);
  if (!combo) return false;
  if (language_ && combo == language_) {
    // Also the first selection, while the page is filled.
    SelectLanguageFromCombo();
    return true;
  }
  const bool ours = (downMode_ && combo == downMode_) || (timeout_ && combo == timeout_) ||
                    (pause_ && combo == pause_) || (maxTransfers_ && combo == maxTransfers_);
  if (!ours) return false;
  // The first selection while the page is filled shows the stored value.
  if (msg.previousIndex < 0) return true;
  Settings& config = engine_.Config();
  const std::int32_t index = msg.index;
  // Each value through the settings table, which checks it.
  if (combo == downMode_) {
    config.SetNumber("downmode", index);
  } else if (combo == timeout_) {
    // The entry after the list is a value set elsewhere: its index stays.
    if (index < Settings::kTimeoutChoices) config.SetNumber("idowntimeout", index);
    config.SetNumber("downtimeout", LeadingWholeNumber(combo->GetItemText(index)));
  } else if (combo == maxTransfers_) {
    config.SetNumber("maxtransfers", index + Settings::kMinTransfers);
  } else {
    if (index < Settings::kPauseChoices) config.SetNumber("idownsleep", index);
    config.SetNumber("downsleep", LeadingWholeNumber(combo->GetItemText(index)));
  }
  SaveSettings(engine_);
  return true;
}

std::vector<SettingsPage::NumberEdit> SettingsPage::NumberEdits() const {
  std::vector<NumberEdit> edits;
  for (const NumberSetting& row : kNumberSettings) edits.push_back({this->*row.edit, row.key});
  return edits;
}

void SettingsPage::PrepareNumberEdits() {
  const std::vector<NumberEdit> numbers = NumberEdits();
  for (const auto& row : numbers) {
    if (!row.edit) continue;
    const std::optional<Settings::SettingInfo> info = Settings::Describe(row.key);
    if (info) {
      // Room for the longest value the key takes, in the edit's own font,
      // besides its text padding and the line edit's own margins.
      const QLineEdit* line = row.edit->LineEdit();
      const QFontMetrics metrics(line->font());
      const int digits = std::max(metrics.horizontalAdvance(QString::number(info->maxNumber)),
                                  metrics.horizontalAdvance(QString::number(info->minNumber)));
      const Quad padding = row.edit->TextPadding();
      const int need = digits + padding.left + padding.right + 2 * 2 + 6;
      if (row.edit->FixedWidth() < need) row.edit->SetFixedWidth(need);
    }
    QPointer<Edit> edit = row.edit;
    const char* key = row.key;
    finishConnections_.push_back(
        QObject::connect(row.edit->LineEdit(), &QLineEdit::editingFinished, row.edit, [this, edit, key] {
          if (edit) FinishNumberEdit(edit, key);
        }));
  }
}

void SettingsPage::FinishNumberEdit(Edit* edit, const char* key) {
  valueBeforeTyping_.erase(edit);
  const bool refused = refusedEdits_.erase(edit) > 0;
  if (!refused && !edit->Text().trimmed().isEmpty()) return;  // stored as typed
  // The text was never stored: the field shows the value in force again.
  const std::optional<std::string> value = engine_.Config().ValueText(key);
  if (value) edit->SetText(ToQString(*value));
  ShowNumberNote(edit, key, true);
}

bool SettingsPage::OnTextChanged(Control* sender) {
  Settings& config = engine_.Config();
  const std::vector<NumberEdit> numbers = NumberEdits();
  for (const auto& row : numbers) {
    if (!row.edit || sender != row.edit) continue;
    // Only a whole number the key takes is stored. While the text is anything
    // else (on its way to "12abc" or to 99999999), the value in force is the
    // one from before the typing began, not the valid start the text passed
    // through, and the note beside the edit says what the key takes.
    // A new number begins with the first change of the field, and again
    // whenever the field was emptied.
    const std::string text = FromQString(row.edit->Text().trimmed());
    auto before = valueBeforeTyping_.find(row.edit);
    if (before == valueBeforeTyping_.end() || text.empty()) {
      const std::optional<std::string> value = config.ValueText(row.key);
      before = valueBeforeTyping_.insert_or_assign(row.edit, value ? LeadingWholeNumber(ToQString(*value)) : 0).first;
    }
    storingTypedNumber_ = true;
    bool valid = config.SetValueText(row.key, text, nullptr);
    if (!valid) config.SetNumber(row.key, before->second);
    storingTypedNumber_ = false;
    if (valid) refusedEdits_.erase(row.edit);
    else refusedEdits_.insert(row.edit);
    ShowNumberNote(row.edit, row.key, valid || text.empty());
    SaveSettings(engine_);
    return true;
  }
  if (params_ && sender == params_) {
    config.SetText("params", FromQString(params_->Text()));
    SaveSettings(engine_);
    return true;
  }
  return false;
}

void SettingsPage::ShowNumberNote(Edit* edit, const char* key, bool valid) {
  if (!manager_ || !edit) return;
  // The edit's frame turns red while its text is not stored.
  edit->SetAttribute(QStringLiteral("bordercolor"), valid ? QStringLiteral("#FF8FA3B4") : QStringLiteral("#FFC62828"));
  auto* note = qobject_cast<Label*>(manager_->FindControl(QStringLiteral("note") + edit->Name().mid(3)));
  if (!note) return;
  if (valid) {
    note->SetVisible(false);
    return;
  }
  const std::optional<Settings::SettingInfo> info = Settings::Describe(key);
  if (!info) return;
  const QString text = ToQString(FormatText(TextOr(engine_, "note_number_range", "only %d to %d"),
                                           {std::int64_t{info->minNumber}, std::int64_t{info->maxNumber}}));
  note->SetText(text);
  // The note floats just right of its edit, over the words that follow it,
  // so that nothing of the row moves while it shows.
  const QRect field = edit->geometry();
  const int width = note->fontMetrics().horizontalAdvance(text) + 8;
  note->SetAttribute(QStringLiteral("pos"), QStringLiteral("%1,%2,%3,%4")
                                                .arg(field.right() + 3)
                                                .arg(field.top())
                                                .arg(field.right() + 3 + width)
                                                .arg(field.bottom() + 1));
  note->SetVisible(true);
  note->raise();
  if (auto* row = qobject_cast<Container*>(note->parentWidget())) row->Relayout();
}

void SettingsPage::SelectLanguageFromCombo() {
  const std::string name = FromQString(language_->Text());
  // A name without an installed pack is not stored: the next start would find
  // no texts for it.
  if (!engine_.Lang().SelectLanguage(name)) {
    engine_.LogText("log_no_such_language_pack", "no language pack is named %s", {name});
    return;
  }
  engine_.Config().SetValueText("language", name, nullptr);
  if (auto* frame = qobject_cast<MainFrame*>(window_.data())) frame->ApplyLanguageTexts();
  else ApplyLanguageTexts();
  SaveSettings(engine_);
}

void SettingsPage::ChooseSaveFolder() {
  Settings& config = engine_.Config();
  const QString title = ToQString(TextOr(engine_, "choose_folder", "请选择文件夹:"));
  const QString start = ToQString(config.PictureFolder());
  auto* frame = qobject_cast<MainFrame*>(window_.data());
  const QString chosen = frame ? frame->ChooseFolder(title, start) : ChooseFolderWithDialog(window_, title, start);
  if (chosen.isEmpty()) return;  // cancelled
  const std::string text = FromQString(chosen);
  if (!DirectoryExists(text)) return;
  const std::string folder = NormaliseFolderText(text);
  // A name that is not valid UTF-8, or one with a backslash (which the
  // program reads as a separator), would name another folder than the chosen one.
  if (ToQString(text) != chosen || !DirectoryExists(folder)) {
    ReportMessage(engine_, TextOr(engine_, "save_path_unusable", "无法使用这个目录作为图片保存目录：") + text,
                  kReportStatus);
    return;
  }
  if (saveFolder_) saveFolder_->SetText(ToQString(folder));
  config.SetValueText("savepath", folder, nullptr);
  SaveSettings(engine_);
}

void SettingsPage::OpenSaveFolder() {
  // The default folder may not be made yet: it is made to be shown.
  engine_.Config().EnsurePictureFolder();
  OpenAddress(engine_.Config().PictureFolder());
}

void SettingsPage::OpenAddress(const std::string& address) {
  if (auto* frame = qobject_cast<MainFrame*>(window_.data())) frame->OpenAddress(address);
  else OpenInDesktop(engine_, address);
}

void SettingsPage::ShowLog() {
  // The viewer gets a copy, so the log itself stays free for further lines. The
  // log stays below about 1 MiB, so the copy is quick enough for this thread.
  const std::string copy = LogCopyPath(engine_);
  if (!WriteLogCopy(engine_.Log().Path(), copy)) {
    // An older copy would show an old log as if it were the current one; the
    // viewer reports the missing file instead.
    engine_.LogText("log_log_not_copied", "the log could not be copied to %s", {copy});
    if (IsRegularFile(copy)) RemoveFile(copy);
  }
  OpenAddress(copy);
}

void SettingsPage::ClearLog() {
  ProgramLog& log = engine_.Log();
  std::string path = log.Path();
  if (path.empty()) path = DefaultLogPath(engine_.ProgramFolder());
  log.Close();
  // Only the program's own file goes; a link or anything else at that place
  // (where the log never writes) is left alone.
  if (IsRegularFile(path)) RemoveFile(path);
  // The log is closed: this reaches the status line only.
  ReportMessage(engine_, engine_.TextFor("tip_log_cleared", "日志清除成功"), kReportStatus);
  log.Open(path);
}

void SettingsPage::ClearDownloadHistory() {
  const std::string question =
      TextOr(engine_, "clear_history_ask", "确定要清空下载历史吗？清空后，以前下载过的图片会重新下载。");
  if (engine_.ShowBox(question, engine_.Info().displayName, kBoxYesNo | kBoxIconQuestion | kBoxDefaultButton2) !=
      kIdYes)
    return;
  // A large history takes a while to check and empty: a worker does it and
  // reports to the status line through the window port.
  Engine& engine = engine_;
  engine.Jobs().Start([&engine] {
    DownloadHistory& history = engine.History();
    bool replaced = false;
    if (history.Clear(&replaced)) {
      ReportMessage(engine,
                    replaced ? TextOr(engine, "clear_history_replaced", "下载历史文件已损坏，已换成一个空的下载历史")
                             : TextOr(engine, "clear_history_ok", "下载历史已清空"),
                    kReportStatus);
    } else {
      ReportMessage(engine,
                    FormatText(TextOr(engine, "clear_history_failed", "下载历史 %s 无法清空：%s"),
                               {history.Path(), history.Problem()}),
                    kReportStatus);
    }
  });
}

}  // namespace rivadov
