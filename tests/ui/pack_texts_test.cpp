// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window in each language pack: every control of every page, menu and
// dialog is walked, and
//   - every text and tool tip a person sees is a text of the chosen pack (a
//     text written in the program's code fails), in that pack's language: no
//     Chinese on the English screens, no English words on the Chinese ones;
//   - every one-line text fits its control, measured with the control's own
//     font on its own screen (the test runs at scale 1 and, through ctest, at
//     scale 2 with QT_SCALE_FACTOR=2).
// Pictures of the English window at each scale are saved into
// build/screenshots/ ("pack-English-s1-*.png", "pack-English-s2-*.png").

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>
#include <set>

#include "core/settings.h"
#include "core/language_packs.h"
#include "core/lang_text.h"
#include "core/text_format.h"
#include "engine/album_records.h"
#include "engine/host_globals.h"
#include "script/script_host.h"
#include "engine/message_kinds.h"
#include "engine/run_journal.h"
#include "engine/watch_store.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/qt_text.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/fonts.h"
#include "toolkit/label.h"
#include "toolkit/markup.h"
#include "toolkit/scroll_bar.h"
#include "ui/message_dialog.h"
#include "ui/popup_menu.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui/watched_page.h"
#include "ui_support.h"

namespace rivadov {
namespace {

using test::Q;

// Texts that are data, not the program's words: what the user typed or chose,
// album names and dates, addresses.
bool IsData(const Control* c) {
  const QString name = c->Name();
  return qobject_cast<const Edit*>(c) || name == QLatin1String("albumname") || name == QLatin1String("albumpre") ||
         name == QLatin1String("itemDate") || name == QLatin1String("cmbInput") || name == QLatin1String("lblVersion") ||
         name == QLatin1String("watchInput") || name == QLatin1String("txtWatchInput");
}

bool HasLetter(const QString& text) {
  for (QChar ch : text)
    if (ch.isLetter()) return true;
  return false;
}

bool HasChinese(const QString& text) {
  for (QChar ch : text)
    if (ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF) return true;
  return false;
}

// Latin words a Chinese screen may show: the product's name and the names of
// things that have no other (the QQ service, the Enter key, the language list).
const QStringList kLatinWordsOnChineseScreens = {QStringLiteral("Rivadov"), QStringLiteral("QQ"),
                                                 QStringLiteral("Enter"), QStringLiteral("English"), QStringLiteral("KB"),
                                                 QStringLiteral("Language")};

QString Plain(const QString& text) { return MarkupToPlainText(text).simplified(); }

class PackTexts : public test::FrameTest {
 protected:
  struct Finding {
    std::string where;
    std::string what;
  };

  void UsePack(const char* utf8Name) {
    LoadBundledPacks(utf8Name);
    EXPECT_TRUE(engine_->Config().SetValueText("language", utf8Name, nullptr));
    TakeTexts(utf8Name);
  }

  // The texts the checks accept: those of the pack now loaded.
  void TakeTexts(const char* utf8Name) {
    pack_ = QString::fromUtf8(utf8Name);
    values_.clear();
    formats_.clear();
    for (const auto& [key, value] : *engine_->Lang().Table()) {
      const QString plain = Plain(ToQString(value));
      values_.insert(plain);
      // A format ("Found %d albums in %s.") matches the texts made from it.
      if (!plain.contains(QLatin1Char('%'))) continue;
      QString pattern;
      for (const QString& part : plain.split(QRegularExpression(QStringLiteral("%[-+ 0#]*[0-9]*[ds]"))))
        pattern += QRegularExpression::escape(part) + QStringLiteral(".*");
      pattern.chop(2);
      formats_.emplace_back(QRegularExpression::anchoredPattern(pattern));
    }
  }

  bool MadeFromPack(const QString& text) const {
    if (values_.count(text)) return true;
    for (const QRegularExpression& format : formats_)
      if (format.match(text).hasMatch()) return true;
    return false;
  }

  bool English() const { return pack_ == QLatin1String("English"); }
  QString Pack(const char* key) const { return ToQString(engine_->GetLangText(key)); }

  // Checks one text a person sees on `c` (`kind` says which).
  void CheckText(const Control* c, const QString& where, const QString& raw, const char* kind) {
    const QString text = Plain(raw);
    if (text.isEmpty() || !HasLetter(text)) return;
    const std::string at = (where + QLatin1Char('/') + c->Name() + QLatin1Char(' ') + QLatin1String(kind)).toStdString();
    bool fromPack = MadeFromPack(text);
    if (c->Name() == QLatin1String("cmbLang")) fromPack = true;  // the packs' own names
    if (c->Name().startsWith(QLatin1String("btnAds")) && QLatin1String(kind) == QLatin1String("tool tip")) {
      // The address the link opens.
      if (!text.startsWith(QLatin1String("https://"))) findings_.push_back({at, "not an address: " + text.toStdString()});
      return;
    }
    // The question dialog's text: the pack's prefix and the site's question.
    if (c->Name() == QLatin1String("txtQuestion")) fromPack = text.startsWith(Plain(Pack("question")));
    if (!fromPack) findings_.push_back({at, "not a text of the pack: " + text.toStdString()});
    // The language list and its label name the languages in their own words.
    if (c->Name() == QLatin1String("cmbLang") || c->Name() == QLatin1String("lblLanguage")) return;
    if (English() && HasChinese(text)) findings_.push_back({at, "Chinese on the English screen: " + text.toStdString()});
    if (!English()) {
      static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
      for (auto m = word.globalMatch(text); m.hasNext();) {
        const QString w = m.next().captured();
        if (!kLatinWordsOnChineseScreens.contains(w))
          findings_.push_back({at, "English on a Chinese screen: " + text.toStdString()});
      }
    }
  }

  // The width a one-line text needs in `label`'s font, on its own screen.
  static double NeededWidth(const Label* label, const QString& text) {
    const QFont font = label->ControlFont();
    if (label->ShowHtml()) {
      QTextDocument doc;
      doc.setDocumentMargin(0);
      doc.setDefaultFont(font);
      doc.setHtml(MarkupToHtml(text, *label->Fonts(), font, label->TextColor()));
      return doc.idealWidth();
    }
    return QFontMetricsF(font, const_cast<Label*>(label)).horizontalAdvance(text);
  }

  void CheckFit(const Label* label, const QString& where, const QString& text) {
    if (text.isEmpty() || IsData(label)) return;
    // Texts that wrap over lines have the height of their place instead.
    if (label->ContentHeight(100) > 0) return;
    const Quad pad = label->TextPadding();
    const double room = label->width() - pad.left - pad.right;
    const double needed = NeededWidth(label, text);
    if (needed > room + 0.5)
      findings_.push_back({(where + QLatin1Char('/') + label->Name()).toStdString(),
                           "cut: \"" + Plain(text).toStdString() + "\" needs " + std::to_string(std::lround(needed)) +
                               " px, has " + std::to_string(std::lround(room))});
  }

  // Every shown control below `root`.
  void Walk(QWidget* root, const QString& where) {
    for (Control* c : root->findChildren<Control*>()) {
      if (!c->isVisibleTo(root) || c->width() <= 0) continue;
      if (IsData(c)) continue;
      if (!qobject_cast<Edit*>(c)) CheckText(c, where, c->Text(), "text");
      CheckText(c, where, c->ToolTip(), "tool tip");
      auto* label = qobject_cast<Label*>(c);
      if (!label) continue;
      if (auto* combo = qobject_cast<Combo*>(c)) {
        for (int i = 0; i < combo->GetCount(); ++i) {
          CheckText(c, where, combo->GetItemText(i), "item");
          CheckFit(label, where, combo->GetItemText(i));
        }
        continue;
      }
      CheckFit(label, where, c->Text());
    }
  }

  void Report() {
    for (const Finding& f : findings_) ADD_FAILURE() << pack_.toStdString() << " " << f.where << ": " << f.what;
    findings_.clear();
  }

  QString Shot(const QString& name) const {
    const int scale = static_cast<int>(std::lround(qGuiApp->devicePixelRatio()));
    return ShotPath(QStringLiteral("pack-%1-s%2-%3").arg(pack_, QString::number(scale), name));
  }

  // The whole window in one pack: pages, tiles, menus, the question dialog.
  void WalkEverything() {
    ClearAlbumList(*engine_);
    // The status line at start, while the update check runs.
    engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
    MainWindow window(*engine_);
    window.SetUpdateCheckStarter([](bool) {});
    auto port = test::ShowMainWindow(window);
    window.resize(800, 590);  // the size the window opens at
    Pump();
    EXPECT_EQ(window.StatusText(), Pack("tip_checking_update"));
    // The album page before anything was listed: its hint.
    Walk(&window, QStringLiteral("albums-empty"));
    EXPECT_TRUE(window.FindControl(QStringLiteral("txtAlbumHint"))->isVisible());
    if (English()) {
      EXPECT_TRUE(Grab(&window).save(Shot(QStringLiteral("albums-empty"))));
    }
    // The bar that offers a download a crash cut off (an account number as its
    // input, which reads the same in every language).
    JournalRunSummary unfinished;
    unfinished.run.id = 7;
    unfinished.run.state = "unfinished";
    unfinished.run.input = "1234567890123456789012345678901234567890";
    unfinished.stored = 1234;
    unfinished.waiting = 56789;
    window.OfferUnfinishedRun(unfinished);
    Pump();
    EXPECT_TRUE(window.FindControl(QStringLiteral("ctrlRunBar"))->isVisible());
    EXPECT_TRUE(window.FindControl(QStringLiteral("txtRunBar"))->Text().contains(QStringLiteral("56789")));
    Walk(&window, QStringLiteral("albums-unfinished"));
    // In every pack: the bar's line is the one text of the page that holds data.
    EXPECT_TRUE(Grab(&window).save(Shot(QStringLiteral("albums-unfinished"))));
    window.DiscardOfferedRun();
    Pump();
    // Two albums: a count the script gave and one it did not (each reaches the
    // window as a listing's albums do).
    AlbumValues a;
    a.name = "Spring album";
    a.count = 12;
    a.dateText = "1536000000";
    AlbumValues b;
    b.name = "Summer";
    ASSERT_TRUE(AddAlbumRecord(*engine_, a));
    ASSERT_TRUE(AddAlbumRecord(*engine_, b));
    window.ListingEnded();  // the select-all box, the count on the status line
    Walk(&window, QStringLiteral("listed"));
    window.ShowSearchBar(true);
    // The pictures show the status line as it starts (the listing above had no
    // start time, so its report says nothing real).
    window.SetStatusText(engine_->GetLangText("tip_checking_update"));
    Pump();

    // A watch that ran twice and one that keeps failing, for the Watched page.
    {
      WatchStore store;
      ASSERT_TRUE(store.Open(WatchStorePath(engine_->ProgramFolder()))) << store.Problem();
      Watch shop;
      shop.input = "1234567890";
      shop.interval = 6 * 3600;
      const std::int64_t id = store.Add(shop, 1765700000);
      WatchResult result;
      result.when = 1765700000;
      result.newPictures = 3;
      ASSERT_TRUE(store.RecordResult(id, result));
      result.when += 6 * 3600;
      result.newPictures = 12;
      result.there = 480;
      result.gone = 2;
      result.newAlbums = 1;
      result.failed = 1;
      ASSERT_TRUE(store.RecordResult(id, result));
      Watch failing;
      failing.input = "9876543210";
      const std::int64_t other = store.Add(failing, 1765700000);
      WatchResult failed;
      failed.outcome = WatchOutcome::kFailed;
      failed.reason = "404";
      for (int i = 0; i < 3; ++i) {
        failed.when = 1765700000 + i;
        ASSERT_TRUE(store.RecordResult(other, failed));
      }
      ASSERT_TRUE(store.SetPaused(other, true));
    }
    const char* const pages[] = {"login", "albums", "settings", "help", "watched"};
    // The page itself with its tab (the login page's browser is not made: its
    // contents are the web's, not the program's).
    auto show = [&window](int page) {
      window.AlbumWindow::SelectPage(page);
      const char* const tabs[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage", "btnWatchPage"};
      qobject_cast<Option*>(window.FindControl(QLatin1String(tabs[page])))->Selected(true);
      Pump();
    };
    for (int i = 0; i < 5; ++i) {
      show(i);
      if (i == WatchedPage::kPageIndex) {
        // Its watches are read on a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.Watched()->Watches().size() == 2 && window.Watched()->Pending() == 0; }, 20000));
        Pump();
      }
      Walk(&window, QLatin1String(pages[i]));
      if (English()) {
        EXPECT_TRUE(Grab(&window).save(Shot(QLatin1String(pages[i]))));
      }
    }
    // The bar over the login page while walls of three sites stand (hosts as
    // numbers, which read the same in every language): the oldest site's
    // count with the number of the others. Showing it makes the browser.
    {
      const auto since = std::chrono::steady_clock::now();
      window.ShowWall({"192.168.100.200:65535", "about:blank", 12345, since}, true);
      window.ShowWall({"10.0.0.1:8080", "about:blank", 7, since + std::chrono::seconds(1)}, true);
      window.ShowWall({"10.0.0.2:8080", "about:blank", 9, since + std::chrono::seconds(2)}, true);
      show(0);
      EXPECT_TRUE(window.FindControl(QStringLiteral("ctrlWallBar"))->isVisible());
      EXPECT_EQ(window.FindControl(QStringLiteral("txtWallBar"))->Text(),
                ToQString(FormatText(engine_->GetLangText("wall_waiting_more"),
                                    {std::int64_t{12345}, std::string("192.168.100.200:65535"), std::int64_t{2}})));
      Walk(&window, QStringLiteral("login-wall"));
      EXPECT_TRUE(Grab(&window).save(Shot(QStringLiteral("login-wall"))));
      window.EndWall("10.0.0.1:8080");
      window.EndWall("192.168.100.200:65535");
      Pump();
      // The oldest that still stands, alone now.
      EXPECT_EQ(window.FindControl(QStringLiteral("txtWallBar"))->Text(),
                ToQString(FormatText(engine_->GetLangText("wall_waiting"), {std::int64_t{9}, std::string("10.0.0.2:8080")})));
      Walk(&window, QStringLiteral("login-wall-one"));
      window.EndWall("10.0.0.2:8080");
      Pump();
      EXPECT_FALSE(window.FindControl(QStringLiteral("ctrlWallBar"))->isVisible());
      show(1);
    }
    // The tiles' counts in the pack's words.
    int counts = 0;
    for (Control* c : window.findChildren<Control*>(QStringLiteral("itemNum"))) {
      ++counts;
      const QString text = c->Text();
      EXPECT_TRUE(text == ToQString(FormatText(engine_->GetLangText("album_count"), {std::int64_t{12}})) ||
                  text == Pack("album_count_unknown"))
          << text.toStdString();
    }
    EXPECT_EQ(counts, 2);
    // The settings page scrolled to its end.
    show(2);
    for (Container* c : window.findChildren<Container*>())
      if (c->VerticalScrollBar() && c->isVisible()) c->SetScrollPos(100000);
    Pump();
    EXPECT_TRUE(Grab(&window).save(Shot(QStringLiteral("settings-end"))));
    show(1);

    // The menus, opened as their buttons open them.
    const struct {
      const char* layout;
      int kind;
      const char* anchor;
    } menus[] = {{"menu.xml", kMainMenu, "menubtn"}, {"menushare.xml", kShareMenu, "btnShare"},
                 {"menulist.xml", kAlbumListMenu, "tileLay"}};
    for (const auto& m : menus) {
      Control* anchor = window.FindControl(QLatin1String(m.anchor));
      ASSERT_NE(anchor, nullptr);
      const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
      QPointer<PopupMenu> menu = ShowPopupMenuAt(QLatin1String(m.layout), m.kind, &window, anchor, at);
      ASSERT_TRUE(menu);
      Pump();
      Walk(menu, QLatin1String(m.layout));
      if (English()) {
        EXPECT_TRUE(GrabWithWindowsOver(&window, {menu.data()}).save(Shot(QString::fromLatin1(m.layout).chopped(4))));
      }
      menu->CloseMenu();
      Pump();
    }

    // The question dialog.
    {
      AnswerDialog dialog(*engine_, &window, English() ? "Which year?" : "哪一年？");
      ASSERT_TRUE(dialog.Create());
      dialog.show();
      Pump();
      Walk(&dialog, QStringLiteral("qdlg.xml"));
      if (English()) {
        EXPECT_TRUE(Grab(&dialog).save(Shot(QStringLiteral("question"))));
      }
      dialog.close();
    }
    window.Close(0);
  }

  QString pack_;
  std::set<QString> values_;
  std::vector<QRegularExpression> formats_;
  std::vector<Finding> findings_;
};

TEST_F(PackTexts, EnglishWindowSpeaksTheEnglishPackAndEveryTextFits) {
  UsePack("English");
  WalkEverything();
  Report();
}

TEST_F(PackTexts, SimplifiedChineseWindowSpeaksItsPackAndEveryTextFits) {
  UsePack("简体中文");
  WalkEverything();
  Report();
}

TEST_F(PackTexts, TraditionalChineseWindowSpeaksItsPackAndEveryTextFits) {
  UsePack("繁體中文");
  WalkEverything();
  Report();
}

// At the smallest size the window takes, every text of the settings page is
// whole in every pack: the page scrolls down, nothing is cut at its right.
TEST_F(PackTexts, TheSettingsPageIsWholeAtTheSmallestWindow) {
  const struct {
    const char* pack;
    const char* shot;
  } packs[] = {{"English", "en"}, {"简体中文", "zh_CN"}, {"繁體中文", "zh_TW"}};
  for (const auto& p : packs) {
    UsePack(p.pack);
    MainWindow window(*engine_);
    window.SetUpdateCheckStarter([](bool) {});
    auto port = test::ShowMainWindow(window);
    window.resize(window.minimumSize());
    Pump();
    Control* tab = window.FindControl(QStringLiteral("btnSettingPage"));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, tab->rect().center());
    Pump();
    ASSERT_EQ(window.CurrentPage(), 2);
    ASSERT_EQ(window.size(), QSize(620, 420));
    Control* first = window.FindControl(QStringLiteral("lblOptionBasic"));
    ASSERT_NE(first, nullptr);
    auto* page = qobject_cast<Container*>(first->parentWidget());
    ASSERT_NE(page, nullptr);
    Walk(page, QStringLiteral("settings-smallest"));
    // Nothing reaches past the page's right edge (beside its scroll bar).
    const int right = page->width() - page->Inset().right -
                      (page->VerticalScrollBar() && page->VerticalScrollBar()->isVisible()
                           ? page->VerticalScrollBar()->width()
                           : 0);
    for (Control* c : page->findChildren<Control*>()) {
      if (!c->isVisibleTo(page) || c->width() <= 0 || c->Text().isEmpty()) continue;
      const int end = c->mapTo(page, QPoint(c->width(), 0)).x();
      if (end > right + 1)
        findings_.push_back({"settings-smallest/" + c->Name().toStdString(),
                             "reaches past the page: " + std::to_string(end) + " > " + std::to_string(right)});
    }
    // The end-of-download line with a long folder: shortened with an ellipsis
    // (as the layout asks), whole in its tool tip.
    const std::string end = FormatText(engine_->GetLangText("tip_down_ok_image_at"),
                                       {std::string("01:02"), Home() + std::string(60, 'x') + "/" + std::string(60, 'y') + "/"});
    window.SetStatusText(end);
    Pump();
    auto* status = qobject_cast<Label*>(window.FindControl(QStringLiteral("txtStatus")));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->ToolTip(), ToQString(end));
    EXPECT_EQ(status->GetAttribute(QStringLiteral("endellipsis")), QStringLiteral("true"));
    EXPECT_GT(NeededWidth(status, status->Text()), status->width());
    EXPECT_TRUE(Grab(&window).save(Shot(QStringLiteral("settings-smallest"))));
    if (const char* shots = std::getenv("RIVADOV_CONTROLS_SHOTS")) {
      EXPECT_TRUE(Grab(&window).save(QString::fromUtf8(shots) + QStringLiteral("/controls-24-%1.png").arg(QLatin1String(p.shot))));
      page->SetScrollPos(100000);
      Pump();
      EXPECT_TRUE(Grab(&window).save(QString::fromUtf8(shots) + QStringLiteral("/controls-24-%1-end.png").arg(QLatin1String(p.shot))));
    }
    Report();
    engine_->SetWindowPort(nullptr);
  }
}

// After a switch of the language on the settings page nothing of the old
// language stays on any page: every text a person sees (the tiles' counts, the
// status line, the bar of an unfinished run included) is one of the new pack.
TEST_F(PackTexts, ASwitchLeavesNoTextOfTheOldLanguage) {
  const std::pair<const char*, const char*> switches[] = {{"English", "简体中文"}, {"简体中文", "English"}};
  for (const auto& [from, to] : switches) {
    SCOPED_TRACE(std::string(from) + " to " + to);
    UsePack(from);
    ClearAlbumList(*engine_);
    MainWindow window(*engine_);
    window.SetUpdateCheckStarter([](bool) {});
    auto port = test::ShowMainWindow(window);
    AlbumValues a;
    a.name = "1234";
    a.count = 1;
    ASSERT_TRUE(AddAlbumRecord(*engine_, a));
    window.ListingEnded();
    EXPECT_FALSE(window.StatusText().isEmpty());
    JournalRunSummary unfinished;
    unfinished.run.id = 7;
    unfinished.run.state = "unfinished";
    unfinished.run.input = "1234567890";
    unfinished.stored = 1;
    unfinished.waiting = 2;
    window.OfferUnfinishedRun(unfinished);
    Pump();
    auto show = [&window](int page) {
      window.AlbumWindow::SelectPage(page);
      const char* const tabs[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage"};
      qobject_cast<Option*>(window.FindControl(QLatin1String(tabs[page])))->Selected(true);
      Pump();
    };
    show(2);
    auto* languages = qobject_cast<Combo*>(window.FindControl(QStringLiteral("cmbLang")));
    ASSERT_NE(languages, nullptr);
    for (int i = 0; i < languages->GetCount(); ++i)
      if (languages->GetItemText(i) == QString::fromUtf8(to)) languages->SelectItem(i);
    Pump();
    ASSERT_EQ(engine_->Config().Language(), to);
    TakeTexts(to);
    const char* const pages[] = {"login", "albums", "settings", "help"};
    for (int i = 0; i < 4; ++i) {
      show(i);
      Walk(&window, QStringLiteral("switched-") + QLatin1String(pages[i]));
    }
    Report();
    window.Close(0);
  }
}

// Every pack holds every key the others hold, each with a text.
TEST_F(PackTexts, ThePacksHoldTheSameKeys) {
  std::map<std::string, std::set<std::string>> keys;
  for (const char* name : {"English", "简体中文", "繁體中文"}) {
    UsePack(name);
    for (const auto& [key, value] : *engine_->Lang().Table()) {
      keys[name].insert(key);
      EXPECT_FALSE(value.empty()) << name << " " << key;
    }
  }
  EXPECT_EQ(keys["English"], keys["简体中文"]);
  EXPECT_EQ(keys["English"], keys["繁體中文"]);
}

// The log speaks the chosen language as the screen does: the same words on
// both, and no Chinese in an English log.
TEST_F(PackTexts, TheLogSpeaksThePackAsTheScreenDoes) {
  UsePack("English");
  engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
  MainWindow window(*engine_);
  window.SetUpdateCheckStarter([](bool) {});
  auto port = test::ShowMainWindow(window);
  EXPECT_EQ(window.StatusText(), QStringLiteral("Checking for a new version..."));
  EXPECT_EQ(CountLogLines("Checking for a new version..."), 1);
  window.PageGrabStarted();
  EXPECT_EQ(window.StatusText(), QStringLiteral("Downloading the pictures of this page..."));
  window.PageGrabEnded();
  EXPECT_EQ(window.StatusText(), QStringLiteral("The pictures of this page are downloaded."));
  EXPECT_EQ(CountLogLines("Downloading the pictures of this page..."), 1);
  EXPECT_EQ(CountLogLines("The pictures of this page are downloaded."), 1);
  // The update check's failure (no tray here: it goes to the status line and the log).
  window.ShowMessage({}, kMessageServerUnreachable);
  EXPECT_EQ(window.StatusText(), Pack("tip_server_unreachable"));
  if (!window.HasTrayIcon()) {
    EXPECT_EQ(CountLogLines(engine_->GetLangText("tip_server_unreachable")), 1);
  }
  // A site script that cannot be loaded.
  ReportScriptFailure(*engine_, ScriptFailure::kOpen, "脚本错误：cannot open shop.txt");
  EXPECT_EQ(window.StatusText(), QStringLiteral("Script error: cannot open shop.txt"));
  EXPECT_EQ(CountLogLines("Script error: cannot open shop.txt"), 1);
  for (const std::string& line : LogLines())
    EXPECT_FALSE(HasChinese(Q(line.c_str()))) << "Chinese in the English log: " << line;
  window.Close(0);
}

// Qt's own texts (the buttons of its boxes and dialogs) follow the pack.
TEST_F(PackTexts, QtsOwnTextsFollowThePack) {
  const struct {
    const char* pack;
    const char* ok;
    const char* cancel;
  } cases[] = {{"简体中文", "确定", "取消"}, {"繁體中文", "確定", "取消"}, {"English", "OK", "Cancel"}};
  for (const auto& c : cases) {
    UsePack(c.pack);
    MainWindow window(*engine_);
    auto port = test::ShowMainWindow(window);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), Q(c.ok)) << c.pack;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Q(c.cancel)) << c.pack;
    window.Close(0);
  }
}

}  // namespace
}  // namespace rivadov
