// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page of the main window: every change reaches the settings file
// at once; the page is filled from the store with the first-selection rule of
// its combo boxes; the folder chooser, the log buttons, the download history
// button and the language switch.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/product.h"
#include "core/settings.h"
#include "core/app_info.h"
#include "core/language_packs.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "core/settings_store.h"
#include "engine/download_history.h"
#include "engine/workers.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/image_cache.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui/settings_page.h"
#include "ui_support.h"

namespace rivadov {
namespace {

using test::Q;
using test::ReadFileBytes;
using test::WriteFileBytes;

// A value as the settings file holds it now, read from the file itself: a copy
// under a name of its own, so no settings object of the process answers from
// what it holds in memory.
std::optional<QString> Stored(const char* section, const char* key) {
  const QString path = QString::fromStdString(UserSettingsFilePath());
  if (!QFile::exists(path)) return std::nullopt;
  static int copies = 0;
  const QString copy = QDir::tempPath() + QStringLiteral("/rivadov-settings-read-%1-%2.conf")
                                              .arg(QCoreApplication::applicationPid())
                                              .arg(++copies);
  QFile::remove(copy);
  if (!QFile::copy(path, copy)) return std::nullopt;
  struct Remove {
    QString path;
    ~Remove() { QFile::remove(path); }
  } removeCopy{copy};
  QSettings file(copy, QSettings::IniFormat);
  const QString name = QLatin1String(section) + QLatin1Char('/') + QLatin1String(key);
  if (!file.contains(name)) return std::nullopt;
  return file.value(name).toString();
}

int StoredInt(const char* key, const char* section = "main") {
  const std::optional<QString> value = Stored(section, key);
  return value ? value->toInt() : -9999;
}

class SettingsPageTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ClearImageCache();
  }
  void TearDown() override {
    // The window goes first: that closes the port, so a worker still reporting
    // to the window returns at once.
    window_.reset();
    EXPECT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(30)));
    engine_->SetWindowPort(nullptr);
    port_.reset();
    FrameTest::TearDown();
  }

  // As at start: the record is loaded from the store (every key read anew).
  void StartWithStore(const std::function<void(Settings&)>& change) {
    Settings& config = engine_->Config();
    change(config);
    ASSERT_TRUE(config.Save());
    config.Load();
  }

  // The window built, shown (which fills the page), with the Qt window port in
  // place, and the settings page selected by a click on its tab.
  void Open() {
    window_ = std::make_unique<MainWindow>(*engine_);
    RecordAddresses(*window_);
    port_ = std::make_unique<QtWindowPort>(*engine_, window_.get(), window_.get(), window_.get());
    engine_->SetWindowPort(port_.get());
    ASSERT_TRUE(window_->CreateMainWindow());
    window_->show();
    Pump();
    Click("btnSettingPage");
    ASSERT_EQ(window_->CurrentPage(), 2);
  }

  template <typename T = Control>
  T* C(const char* name) {
    T* c = qobject_cast<T*>(window_->FindControl(QLatin1String(name)));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void Click(const char* name) {
    Control* c = C(name);
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    Pump();
  }
  // Empties an edit and types a text, key by key, as a person does.
  void Type(const char* name, const QString& text) {
    Edit* edit = C<Edit>(name);
    ASSERT_NE(edit, nullptr);
    QLineEdit* line = edit->LineEdit();
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Backspace);
    for (const QChar ch : text) {
      if (ch.unicode() < 0x80) {
        QTest::keyClick(line, ch.toLatin1());
      } else {
        // A character no key of the test keyboard has: the key event a layout gives.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(line, &press);
      }
    }
    Pump();
  }

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
};

// --- what a person does ---

TEST_F(SettingsPageTest, TickPickAndTypeReachTheSettingsFileAtOnce) {
  Open();
  // A check box, ticked with the mouse.
  CheckBox* album = C<CheckBox>("chkOnlyNewAlbum");
  ASSERT_FALSE(album->GetCheck());
  Click("chkOnlyNewAlbum");
  EXPECT_TRUE(album->GetCheck());
  EXPECT_EQ(StoredInt("onlynewalbum"), 1);
  EXPECT_EQ(int(engine_->Config().OnlyNewAlbums()), 1);

  // A combo item, picked from the drop-down list with the mouse.
  Click("cmbTimeoutSec");
  QListWidget* list = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* l = qobject_cast<QListWidget*>(top); l && l->isVisible()) list = l;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 4);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
  Pump();
  EXPECT_EQ(C<Combo>("cmbTimeoutSec")->Text(), QStringLiteral("15"));
  EXPECT_EQ(StoredInt("idowntimeout"), 2);
  EXPECT_EQ(StoredInt("downtimeout"), 15);

  // Another combo, with the keyboard: three steps down gives the fourth item.
  Combo* sleep = C<Combo>("cmbSleepMilliSec");
  sleep->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(sleep, Qt::Key_Down);
  Pump();
  EXPECT_EQ(StoredInt("idownsleep"), 3);
  EXPECT_EQ(StoredInt("downsleep"), 400);

  // A number, typed.
  Type("edtMinWidth", QStringLiteral("640"));
  EXPECT_EQ(C<Edit>("edtMinWidth")->Text(), QStringLiteral("640"));
  EXPECT_EQ(StoredInt("minwidth"), 640);
  Type("edtParams", Q("cookie=1 页"));
  EXPECT_EQ(Stored("main", "params"), Q("cookie=1 页"));
}

// --- tables ---

TEST(LeadingWholeNumber, TheNumberAtTheStartSignAllowedElseZero) {
  const struct {
    const char* text;
    std::int32_t number;
  } cases[] = {
      {"12abc", 12},  {"-3", -3},       {"abc", 0},         {"", 0},           {"0", 0},
      {"007", 7},     {"-", 0},         {"-x5", 0},         {"5-3", 5},        {" 7", 0},
      {"+5", 0},      {"1 000", 1},     {"2147483647", 2147483647},            {"2147483648", 2147483647},
      {"99999999999999999999", 2147483647}, {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingWholeNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

// A number edit stores only a whole number its key takes, typed key by key as
// a person does. While its text is anything else the value from before the
// typing stays in force (not the valid start "12abc" or 99999999 passed
// through), the field is red and a short note says what the key takes; the
// note floats over the words after the edit, so nothing of the row moves.
TEST_F(SettingsPageTest, NumberEditsKeepTheLastValidValueAndSayWhy) {
  Open();
  const struct {
    const char* edit;
    const char* key;
    const char* text;
    int stored;
    bool note;
  } cases[] = {
      {"edtMinWidth", "minwidth", "640", 640, false},      {"edtMinWidth", "minwidth", "12abc", 640, true},
      {"edtMinWidth", "minwidth", "-3", 640, true},        {"edtMinWidth", "minwidth", "abc", 640, true},
      {"edtMinWidth", "minwidth", "", 640, false},         {"edtMinWidth", "minwidth", "99999999", 640, true},
      {"edtMinWidth", "minwidth", "99999", 99999, false},  {"edtMinHeight", "minheight", "480", 480, false},
      {"edtMaxAlbum", "maxalbum", "25 albums", 0, true},   {"edtAlbumDays", "newalbumdays", "30", 30, false},
      {"edtAlbumDays", "newalbumdays", "99999999", 30, true}, {"edtPhotoDays", "newphotodays", "-7d", 0, true},
      {"edtKeepRuns", "keepruns", "7", 7, false},          {"edtKeepRuns", "keepruns", "-1", 7, true},
      {"edtKeepRuns", "keepruns", "0", 0, false},
  };
  for (const auto& c : cases) {
    // The words after the edit, where they were before the typing.
    Control* edit = C(c.edit);
    ASSERT_NE(edit, nullptr);
    std::vector<std::pair<Control*, QRect>> row;
    for (Control* sibling : edit->parentWidget()->findChildren<Control*>(Qt::FindDirectChildrenOnly))
      if (sibling->IsVisible()) row.emplace_back(sibling, sibling->geometry());
    Type(c.edit, QString::fromUtf8(c.text));
    EXPECT_EQ(StoredInt(c.key), c.stored) << c.edit << " " << c.text;
    EXPECT_EQ(C<Edit>(c.edit)->Text(), QString::fromUtf8(c.text));  // the text stays as typed
    Control* note = C(("note" + std::string(c.edit + 3)).c_str());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->IsVisible(), c.note) << c.edit << " " << c.text;
    EXPECT_EQ(edit->GetAttribute(QStringLiteral("bordercolor")).toUpper(),
              c.note ? QStringLiteral("#FFC62828") : QStringLiteral("#FF8FA3B4"))
        << c.edit << " " << c.text;
    for (const auto& [sibling, before] : row)
      EXPECT_EQ(sibling->geometry(), before) << c.edit << " " << c.text << ": " << sibling->Name().toStdString();
    if (c.note) {
      EXPECT_FALSE(note->Text().isEmpty());
      EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(note->Text()));  // not cut
      EXPECT_GT(note->x(), edit->geometry().right());                                // beside the edit
    }
  }
  // Leaving a red field shows the value in force in it again.
  Type("edtMinWidth", QStringLiteral("12abc"));
  EXPECT_EQ(StoredInt("minwidth"), 99999);
  QTest::keyClick(C<Edit>("edtMinWidth")->LineEdit(), Qt::Key_Return);
  Pump();
  EXPECT_EQ(C<Edit>("edtMinWidth")->Text(), QStringLiteral("99999"));
  EXPECT_FALSE(C("noteMinWidth")->IsVisible());
  EXPECT_EQ(StoredInt("minwidth"), 99999);
}

// Every number edit holds the largest value its key takes without scrolling.
TEST_F(SettingsPageTest, EveryNumberEditIsWideEnoughForItsLargestValue) {
  Open();
  for (const char* key : {"newalbumdays", "newphotodays", "maxalbum", "minwidth", "minheight", "maxbackoff", "keepruns"}) {
    const std::optional<Settings::SettingInfo> info = Settings::Describe(key);
    ASSERT_TRUE(info) << key;
    const char* edits[] = {"edtAlbumDays", "edtPhotoDays", "edtMaxAlbum", "edtMinWidth", "edtMinHeight", "edtMaxBackoff",
                           "edtKeepRuns"};
    const char* keys[] = {"newalbumdays", "newphotodays", "maxalbum", "minwidth", "minheight", "maxbackoff", "keepruns"};
    for (size_t i = 0; i < std::size(keys); ++i) {
      if (std::string(keys[i]) != key) continue;
      QLineEdit* line = C<Edit>(edits[i])->LineEdit();
      const int need = line->fontMetrics().horizontalAdvance(QString::number(info->maxNumber));
      // QLineEdit keeps 2 pixels of margin on each side of its text.
      EXPECT_GE(line->width() - 4, need) << edits[i] << " " << info->maxNumber;
    }
  }
}

// The back-off bound takes whole seconds from 0 to a day; anything else keeps
// the value from before the typing ("99999" does not leave "9999" behind).
TEST_F(SettingsPageTest, TheBackOffBoundKeepsItsLastValidValue) {
  Open();
  EXPECT_EQ(C<Edit>("edtMaxBackoff")->Text(), QStringLiteral("300"));
  const struct {
    const char* text;
    int stored;
  } cases[] = {{"60", 60}, {"abc", 60}, {"99999", 60}, {"-1", 60}, {"0", 0}, {"86400", 86400}, {"", 86400}};
  for (const auto& c : cases) {
    Type("edtMaxBackoff", QString::fromUtf8(c.text));
    EXPECT_EQ(StoredInt("maxbackoff"), c.stored) << c.text;
    EXPECT_EQ(engine_->Config().MaxBackOffSeconds(), c.stored) << c.text;
  }
}

// The time-out's words say what the program does with it (the average speed
// rule of the transfers), and the choice shows the value in force.
TEST_F(SettingsPageTest, TheTimeOutSaysWhatItDoesAndShowsTheValueInForce) {
  const struct {
    const char* pack;
    const char* words;
  } packs[] = {{"English", "4 KB/s"}, {"简体中文", "4 KB/秒"}, {"繁體中文", "4 KB/秒"}};
  for (const auto& p : packs) {
    LoadBundledPacks(p.pack);
    // A value set on the command line, not in the list, with a stale index.
    StartWithStore([&](Settings& c) {
      EXPECT_TRUE(c.SetValueText("language", p.pack, nullptr));
      EXPECT_TRUE(c.SetNumber("idowntimeout", 3));
      EXPECT_TRUE(c.SetNumber("downtimeout", 12));
    });
    Open();
    const QString words = C("lblTimeoutSec1")->Text() + C("lblTimeoutSec2")->Text();
    EXPECT_TRUE(words.contains(QString::fromUtf8(p.words))) << words.toStdString();
    EXPECT_TRUE(C("cmbTimeoutSec")->ToolTip().contains(QStringLiteral("4 KB"))) << p.pack;
    EXPECT_EQ(C<Combo>("cmbTimeoutSec")->Text(), QStringLiteral("12"));
    EXPECT_EQ(engine_->Config().PictureTimeoutSeconds(), 12);
    window_.reset();
    engine_->SetWindowPort(nullptr);
    port_.reset();
  }
}

TEST_F(SettingsPageTest, ComboPicksStoreTheirIndexAndNumber) {
  Open();
  const struct {
    const char* combo;
    int index;
    const char* indexKey;
    const char* valueKey;  // null: the index is the value
    int value;
  } cases[] = {
      {"cmbDownMode", 0, "downmode", nullptr, 0},          {"cmbDownMode", 1, "downmode", nullptr, 1},
      {"cmbTimeoutSec", 0, "idowntimeout", "downtimeout", 5},
      {"cmbTimeoutSec", 1, "idowntimeout", "downtimeout", 10},
      {"cmbTimeoutSec", 2, "idowntimeout", "downtimeout", 15},
      {"cmbTimeoutSec", 3, "idowntimeout", "downtimeout", 20},
      {"cmbSleepMilliSec", 0, "idownsleep", "downsleep", 0},
      {"cmbSleepMilliSec", 1, "idownsleep", "downsleep", 100},
      {"cmbSleepMilliSec", 2, "idownsleep", "downsleep", 200},
      {"cmbSleepMilliSec", 3, "idownsleep", "downsleep", 400},
      {"cmbSleepMilliSec", 4, "idownsleep", "downsleep", 500},
      {"cmbSleepMilliSec", 5, "idownsleep", "downsleep", 600},
      {"cmbSleepMilliSec", 6, "idownsleep", "downsleep", 800},
      {"cmbSleepMilliSec", 7, "idownsleep", "downsleep", 900},
      {"cmbSleepMilliSec", 8, "idownsleep", "downsleep", 1000},
      {"cmbSleepMilliSec", 9, "idownsleep", "downsleep", 1200},
  };
  for (const auto& c : cases) {
    Combo* combo = C<Combo>(c.combo);
    // From another item, so that the pick is a change.
    combo->SelectItem(c.index == 0 ? 1 : 0);
    combo->SelectItem(c.index);
    Pump();
    EXPECT_EQ(StoredInt(c.indexKey), c.index) << c.combo << " " << c.index;
    if (c.valueKey) {
      EXPECT_EQ(StoredInt(c.valueKey), c.value) << c.combo << " " << c.index;
    }
    if (std::string(c.combo) == "cmbSleepMilliSec") {
      EXPECT_EQ(Settings::PauseChoiceMilliseconds(c.index), c.value);
    }
  }
}

// The transfers-at-once combo lists 1 to 16, shows the stored number and
// stores the number picked.
TEST_F(SettingsPageTest, TheTransfersComboShowsAndStoresTheNumber) {
  StartWithStore([](Settings& c) { EXPECT_TRUE(c.SetNumber("maxtransfers", 7)); });
  Open();
  Combo* combo = C<Combo>("cmbMaxTransfers");
  ASSERT_EQ(combo->GetCount(), 16);
  EXPECT_EQ(combo->GetItemText(0), QStringLiteral("1"));
  EXPECT_EQ(combo->GetItemText(15), QStringLiteral("16"));
  EXPECT_EQ(combo->GetCurSel(), 6);
  for (int index : {0, 15, 3}) {
    combo->SelectItem(index);
    Pump();
    EXPECT_EQ(StoredInt("maxtransfers"), index + 1) << index;
  }
}

TEST_F(SettingsPageTest, ACheckBoxStoresTheOppositeOfItsStateBeforeTheClick) {
  StartWithStore([](Settings& c) {
    EXPECT_TRUE(c.SetNumber("needno", 1));      // checked
    EXPECT_TRUE(c.SetUncheckedForTest("viewstyle", "2"));  // not 0: checked
    EXPECT_TRUE(c.SetNumber("exporturl", 0));
    EXPECT_TRUE(c.SetNumber("autoshutpc", 1));  // checked, hidden
    EXPECT_TRUE(c.SetNumber("onlynewalbum", 0));
    EXPECT_TRUE(c.SetNumber("onlynewphoto", 1));
    EXPECT_TRUE(c.SetNumber("dupfilter", 0));
    EXPECT_TRUE(c.SetNumber("originattr", 1));
    EXPECT_TRUE(c.SetNumber("manifest", 0));
  });
  Open();
  const struct {
    const char* box;
    const char* key;
    bool checkedAtStart;
  } cases[] = {
      {"chkAutoNumber", "needno", true},       {"chkShowPreview", "viewstyle", true},
      {"chkOnlyDownUrl", "exporturl", false},  {"chkAutoShutdown", "autoshutpc", true},
      {"chkOnlyNewAlbum", "onlynewalbum", false}, {"chkOnlyNewPhoto", "onlynewphoto", true},
      {"chkDownUnique", "dupfilter", false},   {"chkOriginAttr", "originattr", true},
      {"chkManifest", "manifest", false},
  };
  for (const auto& c : cases) {
    CheckBox* box = C<CheckBox>(c.box);
    ASSERT_EQ(box->GetCheck(), c.checkedAtStart) << c.box;
    box->Activate();  // Space or a click: the notice comes before the change
    EXPECT_EQ(StoredInt(c.key), c.checkedAtStart ? 0 : 1) << c.box;
    box->Activate();
    EXPECT_EQ(StoredInt(c.key), c.checkedAtStart ? 1 : 0) << c.box;
  }
  EXPECT_FALSE(C("chkAutoShutdown")->IsVisible());
}

// The run journal's settings are filled from the store like their neighbours:
// how long finished runs are kept, the origin attributes, the manifests.
TEST_F(SettingsPageTest, TheRunJournalSettingsAreFilledFromTheStore) {
  const struct {
    int keepruns, originattr, manifest;
  } cases[] = {{30, 1, 0}, {12, 0, 1}, {0, 1, 1}};
  for (const auto& c : cases) {
    StartWithStore([&](Settings& config) {
      EXPECT_TRUE(config.SetNumber("keepruns", c.keepruns));
      EXPECT_TRUE(config.SetNumber("originattr", c.originattr));
      EXPECT_TRUE(config.SetNumber("manifest", c.manifest));
    });
    Open();
    EXPECT_EQ(C<Edit>("edtKeepRuns")->Text(), QString::number(c.keepruns));
    EXPECT_EQ(C<CheckBox>("chkOriginAttr")->GetCheck(), c.originattr == 1) << c.keepruns;
    EXPECT_EQ(C<CheckBox>("chkManifest")->GetCheck(), c.manifest == 1) << c.keepruns;
    window_.reset();
  }
}

// The page shows what the jobs use: a stored value out of its range was read
// as its default, and a time-out or pause that no entry shows (set by hand or
// on the command line) is shown as itself after the entries, never as an
// entry it is not. The first selection stores nothing of its own.
TEST_F(SettingsPageTest, FillingShowsTheValuesTheJobsUse) {
  const struct {
    int downmode, idowntimeout, downtimeout, idownsleep, downsleep;
    const char* language;
    int modeItem, timeoutItem, timeoutItems, sleepItem, sleepItems, langItem;
    int loadedMode, loadedTimeout, loadedSleep;
  } cases[] = {
      {1, 2, 15, 3, 400, "English", 1, 2, 4, 3, 10, 0, 1, 15, 400},
      {0, 0, 5, 0, 0, "简体中文", 0, 0, 4, 0, 0 + 10, 1, 0, 5, 0},
      // Out of range: the defaults (mode 1, time-out 5 s); values no entry shows: themselves.
      {5, 7, 33, 12, 1500, "繁體中文", 1, 4, 5, 10, 11, 2, 1, 33, 1500},
      {1, -1, -3, -4, 50, "english", 1, 0, 4, 10, 11, -1, 1, 5, 50},
  };
  for (const auto& c : cases) {
    // As a store edited by hand holds them: no setter takes some of these.
    StartWithStore([&](Settings& config) {
      EXPECT_TRUE(config.SetUncheckedForTest("downmode", std::to_string(c.downmode)));
      EXPECT_TRUE(config.SetUncheckedForTest("idowntimeout", std::to_string(c.idowntimeout)));
      EXPECT_TRUE(config.SetUncheckedForTest("downtimeout", std::to_string(c.downtimeout)));
      EXPECT_TRUE(config.SetUncheckedForTest("idownsleep", std::to_string(c.idownsleep)));
      EXPECT_TRUE(config.SetUncheckedForTest("downsleep", std::to_string(c.downsleep)));
      EXPECT_TRUE(config.SetUncheckedForTest("language", c.language));
    });
    Open();
    EXPECT_EQ(C<Combo>("cmbDownMode")->GetCurSel(), c.modeItem) << c.language;
    EXPECT_EQ(C<Combo>("cmbTimeoutSec")->GetCurSel(), c.timeoutItem) << c.language;
    EXPECT_EQ(C<Combo>("cmbTimeoutSec")->GetCount(), c.timeoutItems) << c.language;
    EXPECT_EQ(C<Combo>("cmbTimeoutSec")->Text(), QString::number(c.loadedTimeout)) << c.language;
    EXPECT_EQ(C<Combo>("cmbSleepMilliSec")->GetCurSel(), c.sleepItem) << c.language;
    EXPECT_EQ(C<Combo>("cmbSleepMilliSec")->GetCount(), c.sleepItems) << c.language;
    EXPECT_EQ(C<Combo>("cmbSleepMilliSec")->Text(), QString::number(c.loadedSleep)) << c.language;
    EXPECT_EQ(C<Combo>("cmbLang")->GetCurSel(), c.langItem) << c.language;
    // The first selection stored nothing of its own: the jobs use what shows.
    EXPECT_EQ(engine_->Config().DownloadMode(), c.loadedMode);
    EXPECT_EQ(engine_->Config().PictureTimeoutSeconds(), c.loadedTimeout);
    EXPECT_EQ(engine_->Config().PauseMilliseconds(), c.loadedSleep);
    EXPECT_EQ(C<Combo>("cmbSleepMilliSec")->GetItemText(9), QStringLiteral("1200"));
    window_.reset();
  }
}

TEST_F(SettingsPageTest, FillingSavesOnceThroughTheLanguageAndChangesNothingElse) {
  LoadBundledPacks("English");
  StartWithStore([](Settings& c) {
    EXPECT_TRUE(c.SetValueText("language", "English", nullptr));
    EXPECT_TRUE(c.SetNumber("minwidth", 320));
    EXPECT_TRUE(c.SetText("params", "p=1"));
  });
  // The file is gone: what is there after the window opened was saved by it.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(UserSettingsFilePath())));
  std::vector<std::string> before;
  for (const auto& key : Settings::Keys()) before.push_back(*engine_->Config().ValueText(key.key));
  Open();
  EXPECT_EQ(Stored("main", "language"), QStringLiteral("English"));
  EXPECT_EQ(StoredInt("minwidth"), 320);
  EXPECT_EQ(Stored("main", "params"), QStringLiteral("p=1"));
  std::vector<std::string> after;
  for (const auto& key : Settings::Keys()) after.push_back(*engine_->Config().ValueText(key.key));
  EXPECT_EQ(after, before);
  // The page shows the record.
  EXPECT_EQ(C<Edit>("edtMinWidth")->Text(), QStringLiteral("320"));
  EXPECT_EQ(C<Edit>("edtParams")->Text(), QStringLiteral("p=1"));
  EXPECT_EQ(C<Edit>("edtImageSavePath")->Text(), QString::fromStdString(DefaultPictures()));
  EXPECT_TRUE(C<Edit>("edtImageSavePath")->IsReadOnly());
  EXPECT_FALSE(C("btnDownAlbum")->IsEnabled());
  EXPECT_FALSE(C("selall")->IsVisible());
}

TEST_F(SettingsPageTest, TheFillingPutsTheInputHistoryIntoTheAlbumPage) {
  StartWithStore([](Settings& c) { c.UserStore().WriteText("hist", "urls", "first`second`"); });
  Open();
  Combo* inputs = C<Combo>("cmbInput");
  ASSERT_EQ(inputs->GetCount(), 2);
  EXPECT_EQ(inputs->GetItemText(1), QStringLiteral("second"));
  EXPECT_EQ(C<Edit>("edtInput")->Text(), QStringLiteral("first"));
}

TEST_F(SettingsPageTest, TheChosenFolderIsStoredWithTheSeparatorAtItsEnd) {
  const std::string pics = Home() + "pics";
  const std::string slashed = Home() + "a\\b";  // a folder whose name holds a backslash
  std::filesystem::create_directories(pics);
  std::filesystem::create_directories(slashed);
  std::filesystem::create_directories(Home() + "照片");
  QString offered;
  const struct {
    QString chosen;
    std::string stored;  // native; empty: unchanged
  } cases[] = {
      {QString::fromStdString(pics), pics + "/"},
      {QString::fromStdString(pics + "/"), pics + "/"},
      {QString::fromUtf8((Home() + "照片").c_str()), Home() + "照片/"},
      {QStringLiteral("/"), "/"},
      {QString(), ""},                                            // cancelled
      {QString::fromStdString(Home() + "missing"), ""},          // no such folder
      {QString::fromStdString(slashed), ""},                     // would name another folder
  };
  Open();
  for (const auto& c : cases) {
    const std::string previous = engine_->Config().PictureFolder();
    window_->SetFolderChooser([&](QWidget* parent, const QString& title, const QString& start) {
      EXPECT_EQ(parent, window_.get());
      EXPECT_EQ(title, Q("请选择文件夹:"));
      offered = start;
      return c.chosen;
    });
    Click("btnSelSavePath");
    EXPECT_EQ(offered, ToQString(previous));
    const std::string expected = c.stored.empty() ? previous : c.stored;
    EXPECT_EQ(engine_->Config().PictureFolder(), expected) << c.chosen.toStdString();
    EXPECT_EQ(C<Edit>("edtImageSavePath")->Text(), ToQString(expected));
    EXPECT_EQ(Stored("main", "savepath"), ToQString(expected)) << c.chosen.toStdString();
  }
}

TEST_F(SettingsPageTest, TheFolderButtonSitsInsideTheRightEndOfTheFolderField) {
  Open();
  const QRect field = C("edtImageSavePath")->GetPos();
  const QRect button = C("btnSelSavePath")->GetPos();
  EXPECT_EQ(button.right(), field.right() - 4);
  EXPECT_EQ(button.width(), 22);
  EXPECT_TRUE(field.contains(button.center()));
}

TEST_F(SettingsPageTest, OpenThePictureFolder) {
  Open();
  Click("btnOpenSavePath");
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], engine_->Config().PictureFolder());
}

// A first start (nothing stored) shows the person's pictures folder, not the
// program folder beside the scripts; opening it makes it. A folder stored
// before is kept. In each language, with a picture of the page.
TEST_F(SettingsPageTest, AFirstStartUsesThePersonsPicturesFolder) {
  const struct {
    const char* pack;
    const char* shot;
  } cases[] = {{"English", "prefs-21-en"}, {"简体中文", "prefs-21-zh"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pack);
    std::filesystem::remove_all(DefaultPictures());
    engine_->Config().Load();
    LoadBundledPacks(c.pack);
    Open();
    ASSERT_EQ(C<Combo>("cmbLang")->Text(), Q(c.pack));
    EXPECT_EQ(engine_->Config().PictureFolder(), DefaultPictures());
    EXPECT_EQ(C<Edit>("edtImageSavePath")->Text(), ToQString(DefaultPictures()));
    EXPECT_NE(C<Edit>("edtImageSavePath")->Text(), ToQString(Home()));
    EXPECT_TRUE(GrabAsShown(window_.get()).save(ShotPath(QLatin1String(c.shot))));
    EXPECT_FALSE(std::filesystem::exists(DefaultPictures()));  // nothing made just by starting
    openedAddresses.clear();
    Click("btnOpenSavePath");
    EXPECT_TRUE(std::filesystem::is_directory(DefaultPictures()));
    ASSERT_EQ(openedAddresses.size(), 1u);
    EXPECT_EQ(openedAddresses[0], DefaultPictures());
  }
  // A folder chosen before stays the picture folder at the next start.
  std::filesystem::create_directories(Home() + "mine");
  StartWithStore([&](Settings& c) { EXPECT_TRUE(c.SetValueText("savepath", Home() + "mine/", nullptr)); });
  Open();
  EXPECT_EQ(C<Edit>("edtImageSavePath")->Text(), ToQString(Home() + "mine/"));
}

// --- the log ---

TEST_F(SettingsPageTest, ShowTheLogOpensAUtf8CopyNamedAfterTheProduct) {
  engine_->WriteLog("第一行 marker");
  Open();
  const std::string logBefore = ReadFileBytes(Home() + "zizezidaz.txt");
  Click("btnShowLog");
  const std::string copy = Home() + "Rivadov.txt";
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], copy);
  EXPECT_EQ(LogCopyPath(*engine_), copy);
  const std::string text = ReadFileBytes(copy);
  EXPECT_NE(text.find("|第一行 marker\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("init Rivadov ") + product::Version()), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Home() + "zizezidaz.txt"), logBefore);  // the log itself as it was
  EXPECT_TRUE(engine_->Log().IsOpen());

  // A second look replaces the copy with the log as it is now.
  engine_->WriteLog("second look");
  Click("btnShowLog");
  EXPECT_NE(ReadFileBytes(copy).find("|second look\n"), std::string::npos);
}

TEST_F(SettingsPageTest, WithoutALogFileTheViewerIsStillAskedAndNoOldCopyIsShown) {
  Open();
  const std::string copy = Home() + "Rivadov.txt";
  WriteFileBytes(copy, "an old copy");
  engine_->Log().Close();
  ASSERT_TRUE(std::filesystem::remove(Home() + "zizezidaz.txt"));
  Click("btnShowLog");
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], copy);
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(SettingsPageTest, TheCopysNameIsMadeFitForAFileName) {
  // The display name comes from the language pack, which anyone can edit.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"Rivadov", "Rivadov.txt"}, {"a/../b:c*", "a..bc.txt"}, {"相册下载", "相册下载.txt"}, {"///", "Rivadov.txt"}};
  for (const auto& c : cases) {
    engine_->Info().displayName = c.name;
    EXPECT_EQ(LogCopyPath(*engine_), Home() + c.file) << c.name;
  }
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
}

TEST(LogCopy, OnlyARegularFileIsCopied) {
  test::TempFolder folder;
  const std::string fifo = folder.Path() + "log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader of a FIFO would wait for a writer for ever.
  EXPECT_FALSE(WriteLogCopy(fifo, folder.Path() + "copy.txt"));
  EXPECT_FALSE(WriteLogCopy(folder.Path() + "missing.txt", folder.Path() + "copy.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "copy.txt"));
}

TEST_F(SettingsPageTest, ClearTheLogClosesDeletesReportsAndReopens) {
  engine_->WriteLog("old line");
  Open();
  Click("btnClearLog");
  const std::string bytes = ReadFileBytes(Home() + "zizezidaz.txt");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);  // only the opening line of the new log
  EXPECT_EQ(lines[0].rfind(std::string("init Rivadov ") + product::Version() + ", built ", 0), 0u) << lines[0];
  EXPECT_EQ(window_->StatusText(), Q("日志清除成功"));
  EXPECT_TRUE(engine_->Log().IsOpen());
  EXPECT_TRUE(engine_->WriteLog("after"));
  EXPECT_EQ(CountLogLines("after"), 1);
}

// --- the download history ---

TEST_F(SettingsPageTest, TheHistoryIsEmptiedOnlyWhenTheAnswerIsYes) {
  DownloadHistory& history = engine_->History();
  ASSERT_TRUE(history.Record("http://example.com/a.jpg", "/tmp/a.jpg", 10));
  ASSERT_TRUE(history.Record("http://example.com/b.jpg", "/tmp/b.jpg", 20));
  ASSERT_TRUE(history.Flush());
  Open();
  // The window's look for an unfinished download at start has ended.
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));

  boxResult = kIdNo;
  Click("btnClearDownHis");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type & 0x0F, static_cast<unsigned>(kBoxYesNo));
  EXPECT_EQ(boxes[0].type & 0xF0, static_cast<unsigned>(kBoxIconQuestion));
  EXPECT_EQ(boxes[0].caption, engine_->Info().displayName);
  EXPECT_EQ(engine_->Jobs().Running(), 0);  // nothing was started
  ASSERT_TRUE(history.GetSummary().has_value());
  EXPECT_EQ(history.GetSummary()->pictures, 2);

  boxResult = kIdYes;
  Click("btnClearDownHis");
  ASSERT_EQ(boxes.size(), 2u);
  // The worker reports through the window port: the window thread must run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->StatusText() == Q("下载历史已清空"); }, 10000))
      << window_->StatusText().toStdString();
  ASSERT_TRUE(history.GetSummary().has_value());
  EXPECT_EQ(history.GetSummary()->pictures, 0);
  EXPECT_FALSE(history.FileFor("http://example.com/a.jpg").has_value());
}

TEST_F(SettingsPageTest, WhatEmptyingTheHistoryReports) {
  const struct {
    const char* what;
    std::function<void(const std::string& file)> make;
    const char* status;  // UTF-8; part of the status line
  } cases[] = {
      {"a history", [this](const std::string&) { engine_->History().Record("http://e.com/a.jpg", "/tmp/a.jpg", 1); },
       "下载历史已清空"},
      {"a damaged file",
       [](const std::string& file) { WriteFileBytes(file, std::string(4096, 'x')); },
       "下载历史文件已损坏，已换成一个空的下载历史"},
      {"a folder in its place", [](const std::string& file) { std::filesystem::create_directories(file); },
       "无法清空："},
  };
  boxResult = kIdYes;
  for (const auto& c : cases) {
    engine_->CloseHistory();
    const std::string file = Home() + "history.db";
    std::filesystem::remove_all(file);
    c.make(file);
    Open();
    Click("btnClearDownHis");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->StatusText().contains(Q(c.status)); }, 10000))
        << c.what << ": " << window_->StatusText().toStdString();
    window_.reset();
    ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(10)));
  }
}

// --- the language ---

TEST_F(SettingsPageTest, ALanguageSwitchPutsTheOtherPacksTextsOnAtOnce) {
  LoadBundledPacks("简体中文");
  StartWithStore([](Settings& c) {
    EXPECT_TRUE(c.SetValueText("language", "简体中文", nullptr));
    EXPECT_TRUE(c.SetNumber("downmode", 1));
  });
  Open();
  EXPECT_EQ(C("lblOptionBasic")->Text(), Q("{b}{f 1}基本设置{/f}{b}"));
  EXPECT_EQ(C<Combo>("cmbDownMode")->Text(), Q("稳定模式（直接下载）"));

  // The person picks English with the keyboard (the first item, above the second).
  Combo* languages = C<Combo>("cmbLang");
  ASSERT_EQ(languages->GetCurSel(), 1);
  languages->setFocus();
  QTest::keyClick(languages, Qt::Key_Up);
  Pump();
  EXPECT_EQ(languages->Text(), QStringLiteral("English"));
  EXPECT_EQ(C("lblOptionBasic")->Text(), QStringLiteral("{b}{f 1}Basic settings{/f}{b}"));
  EXPECT_EQ(C("btnShowLog")->Text(), QStringLiteral("View log"));
  EXPECT_EQ(C("btnSelSavePath")->ToolTip().isEmpty(), false);
  EXPECT_EQ(C("btnSettingPage")->Text(), QString::fromStdString(engine_->GetLangText("tab_setting")));
  // The download modes too, with the choice kept and nothing stored for it.
  EXPECT_EQ(C<Combo>("cmbDownMode")->Text(), QStringLiteral("Stable (direct transfer)"));
  EXPECT_EQ(StoredInt("downmode"), 1);
  EXPECT_EQ(Stored("main", "language"), QStringLiteral("English"));
  EXPECT_EQ(engine_->Lang().CurrentPackPath().find("en.xml") != std::string::npos, true);
}

// --- the look ---

class LookSettingsPage : public SettingsPageTest {};

// A refused number as a person sees it: the field red, its note beside it
// over the words that follow, the row otherwise as it was.
TEST_F(LookSettingsPage, ARefusedNumberShowsItsNote) {
  const struct {
    const char* pack;
    const char* shot;
  } packs[] = {{"English", "en"}, {"简体中文", "zh_CN"}};
  for (const auto& p : packs) {
    LoadBundledPacks(p.pack);
    StartWithStore([&](Settings& c) { EXPECT_TRUE(c.SetValueText("language", p.pack, nullptr)); });
    Open();
    // Left with a refused text, a field shows the value in force again; the
    // field being typed into keeps the person's text, red, with its note.
    Type("edtMinWidth", QStringLiteral("12abc"));
    Type("edtAlbumDays", QStringLiteral("99999999"));
    EXPECT_EQ(C<Edit>("edtMinWidth")->Text(), QStringLiteral("50"));
    EXPECT_FALSE(C("noteMinWidth")->isVisible());
    Control* note = C("noteAlbumDays");
    ASSERT_TRUE(note && note->isVisible());
    // Nothing covers the note, and it lies inside the page.
    EXPECT_LE(note->mapTo(window_.get(), QPoint(note->width(), 0)).x(), window_->width());
    if (const char* shots = std::getenv("RIVADOV_CONTROLS_SHOTS")) {
      EXPECT_TRUE(Grab(window_.get()).save(QString::fromUtf8(shots) +
                                           QStringLiteral("/controls-19-%1.png").arg(QLatin1String(p.shot))));
    }
    window_.reset();
    engine_->SetWindowPort(nullptr);
    port_.reset();
  }
}

TEST_F(LookSettingsPage, FilledFromAChangedStore) {
  LoadBundledPacks("English");
  std::filesystem::create_directories(Home() + "Pictures/Albums");
  StartWithStore([&](Settings& c) {
    EXPECT_TRUE(c.SetValueText("language", "English", nullptr));
    EXPECT_TRUE(c.SetValueText("savepath", Home() + "Pictures/Albums/", nullptr));
    EXPECT_TRUE(c.SetNumber("needno", 0));
    EXPECT_TRUE(c.SetNumber("viewstyle", 1));
    EXPECT_TRUE(c.SetNumber("exporturl", 1));
    EXPECT_TRUE(c.SetNumber("onlynewalbum", 1));
    EXPECT_TRUE(c.SetNumber("newalbumdays", 30));
    EXPECT_TRUE(c.SetNumber("onlynewphoto", 1));
    EXPECT_TRUE(c.SetNumber("newphotodays", 7));
    EXPECT_TRUE(c.SetNumber("dupfilter", 1));
    EXPECT_TRUE(c.SetNumber("maxalbum", 12));
    EXPECT_TRUE(c.SetText("params", "size=large"));
    EXPECT_TRUE(c.SetNumber("minwidth", 800));
    EXPECT_TRUE(c.SetNumber("minheight", 600));
    EXPECT_TRUE(c.SetNumber("downmode", 0));
    EXPECT_TRUE(c.SetNumber("idowntimeout", 2));
    EXPECT_TRUE(c.SetNumber("downtimeout", 15));
    EXPECT_TRUE(c.SetNumber("idownsleep", 4));
    EXPECT_TRUE(c.SetNumber("downsleep", 500));
  });
  Open();
  const QImage shot = Grab(window_.get());
  ASSERT_EQ(shot.size(), QSize(800, 590));
  QDir().mkpath(QStringLiteral(RIVADOV_SHOTS_DIR));
  const char* suffix = std::getenv("RIVADOV_SHOTS_SUFFIX");
  const QString path =
      QStringLiteral(RIVADOV_SHOTS_DIR "/settings-filled%1.png").arg(QLatin1String(suffix ? suffix : ""));
  EXPECT_TRUE(shot.save(path));
  // What the picture shows.
  EXPECT_EQ(C<Edit>("edtAlbumDays")->Text(), QStringLiteral("30"));
  EXPECT_EQ(C<Edit>("edtMaxAlbum")->Text(), QStringLiteral("12"));
  EXPECT_EQ(C<Combo>("cmbTimeoutSec")->Text(), QStringLiteral("15"));
  EXPECT_EQ(C<Combo>("cmbSleepMilliSec")->Text(), QStringLiteral("500"));
  EXPECT_EQ(C<Combo>("cmbDownMode")->Text(), QStringLiteral("Fast (system download)"));
  EXPECT_EQ(C<Combo>("cmbLang")->Text(), QStringLiteral("English"));
  EXPECT_FALSE(C<CheckBox>("chkAutoNumber")->GetCheck());
  EXPECT_TRUE(C<CheckBox>("chkDownUnique")->GetCheck());
  // The checked boxes draw their tick image: their left 16 pixels differ from
  // an unchecked box's.
  const QRect ticked = C("chkOnlyDownUrl")->GetPos();
  const QRect unticked = C("chkAutoNumber")->GetPos();
  EXPECT_NE(shot.copy(QRect(ticked.topLeft(), QSize(16, ticked.height()))),
            shot.copy(QRect(unticked.topLeft(), QSize(16, unticked.height()))));

  // The advanced settings, scrolled into view as the person does with the wheel.
  auto* page = qobject_cast<Container*>(C("lblOptionBasic")->parentWidget());
  ASSERT_NE(page, nullptr);
  page->SetScrollPos(10000);
  Pump();
  ASSERT_GT(page->ScrollPos(), 0);
  const QImage bottom = Grab(window_.get());
  EXPECT_TRUE(bottom.save(
      QStringLiteral(RIVADOV_SHOTS_DIR "/settings-filled-bottom%1.png").arg(QLatin1String(suffix ? suffix : ""))));
  const QRect body(0, 90, 800, 470);
  EXPECT_TRUE(body.contains(C("cmbSleepMilliSec")->GetPos())) << C("cmbSleepMilliSec")->GetPos().y();
}

}  // namespace
}  // namespace rivadov
