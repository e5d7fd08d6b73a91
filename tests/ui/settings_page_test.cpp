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
#include "core/app_config.h"
#include "core/app_info.h"
#include "core/lang_mgr.h"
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
#include "ui/main_wnd.h"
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
    SetFolderChooser(nullptr);
    FrameTest::TearDown();
  }

  // As at start: the record is loaded from the store (every key read anew).
  void StartWithStore(const std::function<void(APPCONFIG&)>& change) {
    APPCONFIG& config = engine_->Config();
    change(config);
    ASSERT_TRUE(config.Save());
    config.Load();
  }

  // The window built, shown (which fills the page), with the Qt window port in
  // place, and the settings page selected by a click on its tab.
  void Open() {
    window_ = std::make_unique<CMainWnd>(*engine_);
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

  std::unique_ptr<CMainWnd> window_;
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
  EXPECT_EQ(engine_->Config().onlynewalbum.load(), 1);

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
    const std::optional<APPCONFIG::SettingInfo> info = APPCONFIG::Describe(key);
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
    EXPECT_EQ(engine_->Config().maxbackoff.load(), c.stored) << c.text;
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
    StartWithStore([&](APPCONFIG& c) {
      c.languageName.Set(p.pack);
      c.idowntimeout = 3;
      c.downtimeout = 12;
    });
    Open();
    const QString words = C("lblTimeoutSec1")->Text() + C("lblTimeoutSec2")->Text();
    EXPECT_TRUE(words.contains(QString::fromUtf8(p.words))) << words.toStdString();
    EXPECT_TRUE(C("cmbTimeoutSec")->ToolTip().contains(QStringLiteral("4 KB"))) << p.pack;
    EXPECT_EQ(C<Combo>("cmbTimeoutSec")->Text(), QStringLiteral("12"));
    EXPECT_EQ(engine_->Config().downtimeout.load(), 12);
    window_.reset();
    engine_->SetWindowPort(nullptr);
    port_.reset();
  }
}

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
    StartWithStore([&](APPCONFIG& c) { c.languageName.Set(p.pack); });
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
  StartWithStore([&](APPCONFIG& c) {
    c.languageName.Set("English");
    c.savepath.Set(Home() + "Pictures/Albums/");
    c.needno = 0;
    c.viewstyle = 1;
    c.exporturl = 1;
    c.onlynewalbum = 1;
    c.newalbumdays = 30;
    c.onlynewphoto = 1;
    c.newphotodays = 7;
    c.dupfilter = 1;
    c.maxalbum = 12;
    c.params.Set("size=large");
    c.minwidth = 800;
    c.minheight = 600;
    c.downmode = 0;
    c.idowntimeout = 2;
    c.downtimeout = 15;
    c.idownsleep = 4;
    c.downsleep = 500;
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
