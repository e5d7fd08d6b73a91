// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window frame: caption rule, caption buttons, promotion button, the
// message service, the status line and balloons, language texts, pages and tabs,
// the update-check seam, and a skin that is damaged.

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <zip.h>

#include "core/app_info.h"
#include "core/language_packs.h"
#include "core/lang_text.h"
#include "engine/report.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "toolkit/widget_slot.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/image_cache.h"
#include "toolkit/label.h"
#include "toolkit/skin_archive.h"
#include "ui/popup_menu.h"
#include "ui/main_window.h"
#include "ui/pages.h"
#include "platform/qt_text.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace rivadov {
namespace {

void SetDescriptionAddresses(AppInfo& info, const std::string& home, const std::string& help, const std::string& mail) {
  std::lock_guard lock(info.descriptionLock);
  info.description.homeUrl = home;
  info.description.helpUrl = help;
  info.description.mailUrl = mail;
}

using test::FrameTest;
using test::Q;

std::string A(const char* utf8) { return utf8; }

// A built main window, shown, its posted start-up messages handled.
class MainWindowTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ClearImageCache();
  }
  void Open(MainWindow& window) {
    RecordAddresses(window);
    ASSERT_TRUE(window.CreateMainWindow());
    window.show();
    Pump();
  }
  Control* C(MainWindow& window, const char* name) {
    Control* c = window.FindControl(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void Click(MainWindow& window, const char* name) {
    Control* c = C(window, name);
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    Pump();
  }
};

// --- the caption rule ---

TEST(CaptionHit, ButtonsOptionsAndTextsAreClientTheRestOfTheStripIsCaption) {
  Button button;
  Option option;
  Text text;
  Label label;
  Container container;
  const Quad strip{0, 0, 0, 90};
  const Quad inset{10, 0, 20, 90};
  struct Case {
    QPoint point;
    Quad caption;
    const Control* under;
    FrameHit hit;
  } cases[] = {
      {{400, 40}, strip, &label, kHitCaption},     {{400, 40}, strip, &container, kHitCaption},
      {{400, 40}, strip, &button, kHitClient},     {{400, 40}, strip, &option, kHitClient},
      {{400, 40}, strip, &text, kHitClient},       {{400, 40}, strip, nullptr, kHitClient},
      {{400, 0}, strip, &label, kHitCaption},      {{400, 89}, strip, &label, kHitCaption},
      {{400, 90}, strip, &label, kHitClient},      {{400, 300}, strip, &container, kHitClient},
      {{9, 40}, inset, &label, kHitClient},        {{10, 40}, inset, &label, kHitCaption},
      {{780, 40}, inset, &label, kHitCaption},     {{781, 40}, inset, &label, kHitClient},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionHitTest(c.point, 800, c.caption, c.under), c.hit)
        << c.point.x() << "," << c.point.y() << " " << (c.under ? c.under->ClassName().toStdString() : "none");
  }
}

TEST_F(MainWindowTest, CaptionStripOfTheMainWindow) {
  MainWindow window(*engine_);
  Open(window);
  EXPECT_EQ(window.CaptionRect(), QRect(0, 0, 800, 90));
  const auto center = [&](const char* name) { return C(window, name)->GetPos().center(); };
  // Buttons and tabs in the strip click; the title, the logo's column and the
  // empty parts of the header drag.
  engine_->Info().helpUrl = "https://maker.example/help/x.html";  // something to share
  window.UpdateSiteCommands();
  for (const char* name : {"closebtn", "maxbtn", "minbtn", "menubtn", "btnShare", "btnLogo", "btnDownPage"})
    EXPECT_FALSE(window.IsCaptionPoint(center(name))) << name;
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
  EXPECT_TRUE(window.IsCaptionPoint(center("lblTitle")));
  EXPECT_TRUE(window.IsCaptionPoint(QPoint(620, 40)));  // the gap between tabs and buttons
  EXPECT_TRUE(window.IsCaptionPoint(QPoint(700, 60)));  // below the caption buttons
  EXPECT_FALSE(window.IsCaptionPoint(QPoint(400, 95)));  // below the strip
  EXPECT_FALSE(window.IsCaptionPoint(QPoint(400, 400)));
}

// A press where the user would press: delivered to the deepest widget under the
// point (it reaches the window only when no control takes it, as in real use).
void PressAt(QWidget& window, const QPoint& point) {
  QWidget* target = window.childAt(point);
  if (!target) target = &window;
  QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, point));
}

TEST_F(MainWindowTest, DraggingTheCaptionMovesTheWindowAndCaptionButtonsStillClick) {
  MainWindow window(*engine_);
  Open(window);
  window.move(100, 100);
  Pump();
  const QPoint start = window.pos();
  // Offscreen the window system cannot move windows: the frame follows the
  // mouse (moves and the release go to the window, which took the press).
  PressAt(window, QPoint(620, 40));
  QTest::mouseMove(&window, QPoint(650, 60));
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(650, 60));
  Pump();
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));

  // Below the strip nothing moves.
  PressAt(window, QPoint(400, 300));
  QTest::mouseMove(&window, QPoint(450, 350));
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(450, 350));
  Pump();
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));

  // A button in the strip takes the press: it clicks and the window stays.
  SetDescriptionAddresses(engine_->Info(), "https://maker.example/", "", "");
  window.UpdateSiteCommands();
  Control* logo = C(window, "btnLogo");
  PressAt(window, logo->GetPos().center());
  QTest::mouseMove(logo, logo->rect().center() + QPoint(3, 3));
  QTest::mouseRelease(logo, Qt::LeftButton, Qt::NoModifier, logo->rect().center() + QPoint(3, 3));
  Pump();
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));
  EXPECT_EQ(openedAddresses, std::vector<std::string>{"https://maker.example/"});
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());

  // A double click on the strip maximises, another restores.
  QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(620, 40));
  EXPECT_TRUE(window.isMaximized());
  QTest::mouseDClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(620, 40));
  EXPECT_FALSE(window.isMaximized());
}

// --- caption buttons ---

TEST_F(MainWindowTest, MaximiseSwapsTheButtonsAndRestoreSwapsThemBack) {
  MainWindow window(*engine_);
  Open(window);
  Control* maxbtn = C(window, "maxbtn");
  Control* restorebtn = C(window, "restorebtn");
  EXPECT_TRUE(maxbtn->IsVisible());
  EXPECT_FALSE(restorebtn->IsVisible());

  Click(window, "maxbtn");
  EXPECT_TRUE(window.isMaximized());
  EXPECT_FALSE(maxbtn->IsVisible());
  EXPECT_TRUE(restorebtn->IsVisible());

  Click(window, "restorebtn");
  EXPECT_FALSE(window.isMaximized());
  EXPECT_TRUE(maxbtn->IsVisible());
  EXPECT_FALSE(restorebtn->IsVisible());

  // A maximise that does not come from the button swaps them as well.
  window.showMaximized();
  Pump();
  EXPECT_TRUE(restorebtn->IsVisible());
  window.showNormal();
  Pump();

  Click(window, "minbtn");
  EXPECT_TRUE(window.isMinimized());
  window.ShowAndRaise();
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(MainWindowTest, CloseButtonEndsTheWindowsLoop) {
  MainWindow window(*engine_);
  ASSERT_TRUE(window.CreateMainWindow());
  QTimer::singleShot(0, &window, [&] { Click(window, "closebtn"); });
  EXPECT_EQ(window.ShowModal(), 0);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.HasTrayIcon());
}

// --- start-up, update check seam, new-version label ---

TEST_F(MainWindowTest, StartupReportsTheUpdateCheckStartsItAndShowsTheWindow) {
  engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
  MainWindow window(*engine_);
  window.SetUpdateCheckStarter(UpdateCheckRecorder());
  ASSERT_TRUE(window.CreateMainWindow());
  const QString checking = Q("正在检查是否有最新版本...");
  EXPECT_EQ(window.StatusText(), checking);
  EXPECT_EQ(CountLogLines("正在检查是否有最新版本..."), 1);
  EXPECT_EQ(updateChecks, std::vector<bool>{false});
  EXPECT_FALSE(window.isVisible());
  Pump();  // the posted show-and-raise
  EXPECT_TRUE(window.isVisible());

  // The title is the product name; the new-version dot waits for a new version.
  EXPECT_EQ(C(window, "lblTitle")->Text(), QStringLiteral("Rivadov"));
  Control* dot = C(window, "lblNewVersion");
  EXPECT_FALSE(dot->IsVisible());
  window.ShowNewVersionLabel();
  EXPECT_TRUE(dot->IsVisible());
  EXPECT_EQ(dot->ToolTip(), Q("有更新版本，点击查看"));

  Click(window, "mBtnCheckUpdate");
  Click(window, "lblNewVersion");
  EXPECT_EQ(updateChecks, (std::vector<bool>{false, true, true}));

  // The check's end takes its text off the status line.
  window.UpdateCheckEnded();
  EXPECT_EQ(window.StatusText(), QString());

  // Without a starter the frame still starts up, and claims no check.
  MainWindow second(*engine_);
  ASSERT_TRUE(second.CreateMainWindow());
  EXPECT_EQ(second.StatusText(), QString());
  EXPECT_EQ(updateChecks.size(), 3u);
}

// No status text outlives its cause: without an update site the check still
// runs (it reads the script catalogue) but nothing says it checks; a text that
// replaced "checking" stays when the check ends.
TEST_F(MainWindowTest, TheCheckingTextShowsOnlyWhileACheckRuns) {
  {
    MainWindow window(*engine_);
    window.SetUpdateCheckStarter(UpdateCheckRecorder());
    ASSERT_TRUE(window.CreateMainWindow());
    EXPECT_EQ(window.StatusText(), QString());
    EXPECT_EQ(updateChecks, std::vector<bool>{false});
    EXPECT_EQ(CountLogLines("正在检查是否有最新版本..."), 0);
  }
  engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
  MainWindow window(*engine_);
  window.SetUpdateCheckStarter(UpdateCheckRecorder());
  ASSERT_TRUE(window.CreateMainWindow());
  EXPECT_EQ(window.StatusText(), Q("正在检查是否有最新版本..."));
  window.SetStatusText("新闻");
  window.UpdateCheckEnded();
  EXPECT_EQ(window.StatusText(), Q("新闻"));
}

// --- promotion button and addresses ---

TEST(PromotionText, SplitAtTheFirstBar) {
  struct Case {
    const char* name;
    const char* text;
    const char* tip;
  } cases[] = {
      {"好工具|最好的图片工具", "好工具", "最好的图片工具"},
      {"no bar at all", "no bar at all", "no bar at all"},
      {"a|b|c", "a", "b|c"},
      {"|only tip", "", "only tip"},
      {"only text|", "only text", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const PromotionText parts = SplitPromotionName(Q(c.name));
    EXPECT_EQ(parts.text, Q(c.text)) << c.name;
    EXPECT_EQ(parts.toolTip, Q(c.tip)) << c.name;
  }
}

TEST_F(MainWindowTest, PromotionButtonShowsTheNameAndOpensItsAddress) {
  MainWindow window(*engine_);
  Open(window);
  Control* promotion = C(window, "btnPromotion");
  // Without the maker's site the layout's address leads nowhere: not shown.
  EXPECT_FALSE(promotion->IsVisible());
  EXPECT_TRUE(promotion->GetAttribute(QStringLiteral("bkimage")).isEmpty());

  window.SetPromotion(A("看图神器|一键看遍所有相册"), "https://tools.example/viewer");
  EXPECT_TRUE(promotion->IsVisible());
  EXPECT_EQ(promotion->Text(), Q("看图神器"));
  EXPECT_EQ(promotion->ToolTip(), Q("一键看遍所有相册"));
  Click(window, "btnPromotion");
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], "https://tools.example/viewer");

  // An empty address opens nothing: the button goes.
  window.SetPromotion("plain", "");
  EXPECT_EQ(promotion->ToolTip(), QStringLiteral("plain"));
  EXPECT_FALSE(promotion->IsVisible());
  Click(window, "btnPromotion");
  EXPECT_EQ(openedAddresses.size(), 1u);
}

// Two windows of one program each keep their own opener and folder chooser.
TEST_F(MainWindowTest, EachWindowKeepsItsOwnAddressOpenerAndFolderChooser) {
  MainWindow first(*engine_);
  MainWindow second(*engine_);
  RecordAddresses(first);
  std::vector<std::string> openedBySecond;
  second.SetAddressOpener([&](const std::string& address) { openedBySecond.push_back(address); });
  first.SetFolderChooser([](QWidget*, const QString&, const QString&) { return QStringLiteral("/first"); });
  second.SetFolderChooser([](QWidget*, const QString&, const QString&) { return QStringLiteral("/second"); });
  first.OpenAddress("https://one.example/");
  second.OpenAddress("https://two.example/");
  second.OpenAddress("");
  EXPECT_EQ(openedAddresses, std::vector<std::string>{"https://one.example/"});
  EXPECT_EQ(openedBySecond, std::vector<std::string>{"https://two.example/"});
  EXPECT_EQ(first.ChooseFolder(QStringLiteral("t"), QStringLiteral("/")), QStringLiteral("/first"));
  EXPECT_EQ(second.ChooseFolder(QStringLiteral("t"), QStringLiteral("/")), QStringLiteral("/second"));
}

TEST_F(MainWindowTest, HomeHelpMailAndCustomHelpAddresses) {
  MainWindow window(*engine_);
  Open(window);
  // The addresses come from the last update description.
  SetDescriptionAddresses(engine_->Info(), "https://maker.example", "https://maker.example/help/zizezidaz.html", "");
  window.UpdateSiteCommands();
  Click(window, "btnLogo");
  Click(window, "btnMailme");  // no mail address: the home page
  window.OpenHelpPage();
  window.OpenCustomHelp();
  SetDescriptionAddresses(engine_->Info(), "https://maker.example/", "", "mailto:team@maker.example");
  window.OpenCustomHelp();
  window.OpenMailMe();
  EXPECT_EQ(openedAddresses, (std::vector<std::string>{"https://maker.example", "https://maker.example",
                                                        "https://maker.example/help/zizezidaz.html",
                                                        "https://maker.example/help/custom.html",
                                                        "https://maker.example/help/custom.html",
                                                        "mailto:team@maker.example"}));
  // No site: nothing is opened, but the help page that ships with the program.
  openedAddresses.clear();
  SetDescriptionAddresses(engine_->Info(), "", "", "");
  window.OpenHomePage();
  window.OpenHelpPage();
  window.OpenCustomHelp();
  window.OpenMailMe();
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], engine_->ProgramFolder() + "help/index.html");
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
}

// Without the maker's site and a sharing address, the commands that would go
// nowhere are not offered: the logo is a picture, contact, share, "more
// tools", the help page's links and the menu's home page and contact are
// hidden. An update description that brings addresses brings them back.
TEST_F(MainWindowTest, CommandsWithNowhereToGoAreHidden) {
  const struct {
    const char* pack;
    const char* shot;
  } packs[] = {{"English", "en"}, {"简体中文", "zh_CN"}};
  for (const auto& p : packs) {
    LoadBundledPacks(p.pack);
    MainWindow window(*engine_);
    Open(window);
    ASSERT_TRUE(engine_->Info().siteRoot.empty());
    EXPECT_FALSE(C(window, "btnLogo")->isEnabled());
    for (const char* name : {"btnMailme", "btnShare", "btnPromotion", "btnAds1", "btnAds2", "btnAds3", "btnAds4",
                             "txtTitleRC", "ctrlRecommend"})
      EXPECT_FALSE(C(window, name)->IsVisible()) << name;
    // What stays: the update check, the help button (the help page that
    // ships with the program) and the caption buttons, right-aligned as before.
    for (const char* name : {"mBtnCheckUpdate", "btnViewHelp", "menubtn", "closebtn"})
      EXPECT_TRUE(C(window, name)->IsVisible()) << name;
    EXPECT_EQ(C(window, "closebtn")->GetPos().right() + 1, window.width() - 1);
    if (const char* shots = std::getenv("RIVADOV_CONTROLS_SHOTS")) {
      Click(window, "btnHelpPage");
      EXPECT_TRUE(Grab(&window).save(QString::fromUtf8(shots) + QStringLiteral("/controls-17-%1.png").arg(QLatin1String(p.shot))));
      // The main menu, as the menu button opens it.
      Click(window, "menubtn");
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentMenu() && window.CurrentMenu()->isVisible(); }));
      Pump();
      QPointer<PopupMenu> menu = window.CurrentMenu();
      EXPECT_TRUE(GrabWithWindowsOver(&window, {menu.data()})
                      .save(QString::fromUtf8(shots) + QStringLiteral("/controls-17-%1-menu.png").arg(QLatin1String(p.shot))));
      menu->close();
      EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
      Click(window, "btnDownPage");
    }
    // An update description with a home page and a help page to share.
    SetDescriptionAddresses(engine_->Info(), "https://maker.example/", "https://maker.example/help/x.html", "");
    engine_->Info().helpUrl = "https://maker.example/help/x.html";
    window.UpdateSiteCommands();
    EXPECT_TRUE(C(window, "btnLogo")->isEnabled());
    EXPECT_TRUE(C(window, "btnMailme")->IsVisible());
    EXPECT_TRUE(C(window, "btnShare")->IsVisible());
    Click(window, "btnMailme");
    ASSERT_FALSE(openedAddresses.empty());
    EXPECT_EQ(openedAddresses.back(), "https://maker.example/");
    openedAddresses.clear();
    FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
  }
}

// --- the message service ---

TEST_F(MainWindowTest, ShowMessageKinds) {
  MainWindow window(*engine_);
  Open(window);
  struct Case {
    int kind;
    const char* text;
    int boxResult;
    const char* status;  // null: unchanged
    unsigned boxType;    // 0xFFFF: no box
    int result;
  } cases[] = {
      {0, "磁盘快满了", 1, "磁盘快满了", kBoxOk | kBoxIconWarning, 1},
      {1, "要更新吗？", 6, nullptr, kBoxYesNo | kBoxIconInformation, 6},
      {1, "要更新吗？", 7, nullptr, kBoxYesNo | kBoxIconInformation, 7},
      {2, "ignored", 1, "当前版本是最新版!", kBoxOk | kBoxIconInformation, 1},
      {3, "ignored", 1, "服务器连接不上，无法获取最新版本信息。请检查当前网络!", 0xFFFF, 0},
      {5, "nothing", 1, nullptr, 0xFFFF, 0},
      {99, "nothing", 1, nullptr, 0xFFFF, 0},
      {-1, "nothing", 1, nullptr, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    window.SetStatusText("before");
    boxes.clear();
    boxResult = c.boxResult;
    EXPECT_EQ(window.ShowMessage(A(c.text), c.kind), c.result) << c.kind;
    EXPECT_EQ(window.StatusText(), c.status ? Q(c.status) : QStringLiteral("before")) << c.kind;
    if (c.boxType == 0xFFFF) {
      EXPECT_TRUE(boxes.empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.kind;
    EXPECT_EQ(boxes[0].type, c.boxType) << c.kind;
    EXPECT_EQ(boxes[0].caption, "Rivadov") << c.kind;
    EXPECT_EQ(boxes[0].text, c.status ? A(c.status) : A(c.text)) << c.kind;
  }
}

TEST_F(MainWindowTest, AlbumKindsUntilTheAlbumLayerTakesThemOver) {
  MainWindow window(*engine_);
  Open(window);
  window.ShowMessage(A("第3行出错"), kMessageScriptError);
  window.ShowMessage("anything", kMessageFolderMissing);
  window.ShowMessage(A("请选择相册"), kMessageError);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "script error");
  EXPECT_EQ(boxes[0].text.rfind(A("第3行出错") + "\n\nUser Input: ", 0), 0u);
  EXPECT_EQ(boxes[1].text, A("图片保存目录不存在，请在“选项设置”中重新设置"));
  EXPECT_EQ(boxes[1].type, kBoxOk | kBoxIconError);
  EXPECT_EQ(boxes[2].text, A("请选择相册"));
}

// During a download the status line shows the run's totals after the status
// text; they go when the run ends.
TEST_F(MainWindowTest, TheStatusLineShowsTheRunTotalsDuringADownload) {
  MainWindow window(*engine_);
  Open(window);
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"down_run_totals", "%s/%s albums, %s pictures, %s, %s/s, %s left"}}));
  window.SetStatusText("picture 3");
  DownloadProgress progress;
  progress.albumsTicked = 4;
  progress.albumsDone = 1;
  progress.albumPictures = 10;
  progress.albumEnded = 5;
  progress.stored = 14;
  progress.bytes = 3 * 1048576;
  progress.seconds = 3;
  progress.speed = 1048576;  // as the engine measured them
  progress.secondsLeft = 5;
  window.PictureEnded(PictureReport{}, progress);
  EXPECT_EQ(window.StatusText(), QStringLiteral("picture 3  |  1/4 albums, 14 pictures, 3.0 MB, 1024 KB/s, 5s left"));
  window.SetStatusText("picture 4");
  EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("picture 4  |  1/4 albums")));
  window.RunEnded(progress);
  EXPECT_EQ(window.StatusText(), QStringLiteral("picture 4"));
  window.AlbumStarted(2, "B", 3, DownloadProgress{});
  EXPECT_EQ(window.StatusText(), QStringLiteral("picture 4  |  0/0 albums, 0 pictures, 0.0 MB, 0 KB/s, ? left"));
  engine_->Lang().SetTable(nullptr);
}

// While every transfer waits at a site's wall the run's totals say it waits,
// in the pack's words, instead of a time left; going on, the time comes back.
TEST_F(MainWindowTest, TheRunTotalsSayWaitingWhileEveryTransferWaitsAtAWall) {
  MainWindow window(*engine_);
  Open(window);
  DownloadProgress progress;
  progress.albumsTicked = 2;
  progress.albumsDone = 1;
  progress.stored = 2;
  progress.speed = 2048;
  progress.secondsLeft = 12;
  const struct {
    const char* pack;
    const char* waiting;
    const char* going;
  } cases[] = {
      {"English", "albums 1 of 2, 2 pictures, 0.0 MB, waiting", "albums 1 of 2, 2 pictures, 0.0 MB, 2 KB/s, 12s left"},
      {"简体中文", "相册 1/2，图片 2 张，0.0 MB，等待中", "相册 1/2，图片 2 张，0.0 MB，2 KB/秒，剩余 12s"},
      {"繁體中文", "相簿 1/2，圖片 2 張，0.0 MB，等待中", "相簿 1/2，圖片 2 張，0.0 MB，2 KB/秒，剩餘 12s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pack);
    LoadBundledPacks(c.pack);
    window.SetStatusText("s");
    window.AlbumStarted(2, "B", 3, progress);
    progress.waitingAtWalls = true;
    window.ProgressChanged(progress);
    EXPECT_EQ(window.StatusText(), QStringLiteral("s  |  ") + QString::fromUtf8(c.waiting));
    progress.waitingAtWalls = false;
    window.ProgressChanged(progress);
    EXPECT_EQ(window.StatusText(), QStringLiteral("s  |  ") + QString::fromUtf8(c.going));
    window.RunEnded(progress);
    // After the run's end a late notice brings no totals back.
    window.ProgressChanged(progress);
    EXPECT_EQ(window.StatusText(), QStringLiteral("s"));
  }
}

TEST_F(MainWindowTest, WithoutATrayBalloonsReachTheStatusLineAndTheLogOnce) {
  MainWindow window(*engine_);
  Open(window);
  ASSERT_FALSE(window.HasTrayIcon());  // offscreen: no system tray
  window.ShowTrayBalloon(A("下载完成"));
  EXPECT_EQ(window.StatusText(), Q("下载完成"));
  EXPECT_EQ(CountLogLines("下载完成"), 1);

  // Kind 3 shows no box: the balloon's text is what reaches the log.
  window.ShowMessage("", kMessageServerUnreachable);
  EXPECT_EQ(CountLogLines("服务器连接不上，无法获取最新版本信息。请检查当前网络!"), 1);

  // Reports through the window port: every report is one log line.
  QtWindowPort port(*engine_, &window, &window);
  engine_->SetWindowPort(&port);
  ReportMessage(*engine_, A("状态和气球"), kReportStatus | kReportBalloon);
  EXPECT_EQ(window.StatusText(), Q("状态和气球"));
  EXPECT_EQ(CountLogLines("状态和气球"), 1);
  ReportMessage(*engine_, "only the log", 0);
  EXPECT_EQ(window.StatusText(), Q("状态和气球"));
  EXPECT_EQ(CountLogLines("only the log"), 1);
  boxes.clear();
  ReportMessage(*engine_, A("警告框"), kReportBox | kReportStatus, kMessageWarning);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, kBoxOk | kBoxIconWarning);
  EXPECT_EQ(CountLogLines("警告框"), 1);
  engine_->SetWindowPort(nullptr);

  // Minimising to the tray without a tray minimises instead of hiding.
  window.MinimizeToTray();
  Pump();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isMinimized());
  EXPECT_EQ(CountLogLines("已最小化到托盘区域，双击后打开界面!"), 1);
}

// --- language texts ---

TEST_F(MainWindowTest, WithoutALanguagePackTheLayoutTextsStay) {
  MainWindow window(*engine_);
  Open(window);
  EXPECT_EQ(C(window, "btnLoginPage")->Text(), Q("登录"));
  EXPECT_EQ(C(window, "btnLoginPage")->ToolTip(), Q("如果所需要下载的相册需要登录，请点开此页面登录一下"));
  EXPECT_EQ(C(window, "btnDownPage")->Text(), Q("下载"));
  EXPECT_EQ(C(window, "btnHelpPage")->Text(), Q("帮助"));
  EXPECT_EQ(C(window, "minbtn")->ToolTip(), Q("最小化"));
  EXPECT_EQ(C(window, "mBtnCheckUpdate")->ToolTip(), Q("检查更新"));
}

TEST_F(MainWindowTest, TheLanguagePackTextsGoOnTheFrame) {
  LoadBundledPacks("English");
  MainWindow window(*engine_);
  Open(window);
  EXPECT_EQ(C(window, "btnLoginPage")->Text(), QStringLiteral("Login"));
  EXPECT_EQ(C(window, "btnLoginPage")->ToolTip(),
            QStringLiteral("If the albums you want need a login, open this page and log in first"));
  EXPECT_EQ(C(window, "minbtn")->ToolTip(), QStringLiteral("Minimise"));
  EXPECT_EQ(C(window, "closebtn")->ToolTip(), QStringLiteral("Close"));
  for (const char* key : {"tab_down", "tab_setting", "tab_help", "check_update", "tip_share", "tip_max"})
    EXPECT_FALSE(engine_->GetLangText(key).empty()) << key;
  EXPECT_EQ(C(window, "btnDownPage")->Text(), ToQString(engine_->GetLangText("tab_down")));
  EXPECT_EQ(C(window, "btnSettingPage")->Text(), ToQString(engine_->GetLangText("tab_setting")));
  EXPECT_EQ(C(window, "mBtnCheckUpdate")->ToolTip(), ToQString(engine_->GetLangText("check_update")));
  EXPECT_EQ(C(window, "btnShare")->ToolTip(), ToQString(engine_->GetLangText("tip_share")));
  EXPECT_EQ(C(window, "maxbtn")->ToolTip(), ToQString(engine_->GetLangText("tip_max")));
}

TEST_F(MainWindowTest, AKeyThePackLacksKeepsTheLayoutText) {
  std::filesystem::create_directories(Home() + "lang");
  test::WriteFileBytes(Home() + "lang/partial.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivadov><langinfo><name>Partial</name></langinfo>"
                       "<language><tab_down>Albums</tab_down></language></rivadov>");
  ASSERT_TRUE(engine_->Lang().ScanLanguagePacks(Home() + "lang"));
  ASSERT_TRUE(engine_->Lang().SelectLanguage("Partial"));
  MainWindow window(*engine_);
  Open(window);
  EXPECT_EQ(C(window, "btnDownPage")->Text(), QStringLiteral("Albums"));
  EXPECT_EQ(C(window, "minbtn")->ToolTip(), Q("最小化"));
  EXPECT_EQ(C(window, "btnLoginPage")->Text(), Q("登录"));
  EXPECT_EQ(C(window, "closebtn")->ToolTip(), Q("关闭"));
}

// --- pages and tabs ---

TEST_F(MainWindowTest, TheAlbumPageAndItsTabAreSelectedAtStartAndTabsSwitchPages) {
  MainWindow window(*engine_);
  Open(window);
  auto* tabs = qobject_cast<TabLayout*>(C(window, "tabSwitch"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->Count(), 5);
  const char* const buttons[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage", "btnWatchPage"};
  const char* const inside[] = {"edtWebUrl", "cmbInput", "edtImageSavePath", "txtFAQ", "btnWatchAdd"};
  auto expectPage = [&](int page) {
    EXPECT_EQ(window.CurrentPage(), page);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(static_cast<Option*>(C(window, buttons[i]))->IsSelected(), i == page) << buttons[i];
      EXPECT_EQ(tabs->ItemAt(i)->isVisible(), i == page) << i;
      EXPECT_EQ(C(window, inside[i])->isVisible(), i == page) << inside[i];
    }
  };
  expectPage(1);
  for (int page : {3, 0, 4, 2, 1, 4, 0}) {
    Click(window, buttons[page]);
    expectPage(page);
  }
  window.SelectPage(2);
  EXPECT_EQ(window.CurrentPage(), 2);
}

TEST_F(MainWindowTest, PagesAreBuiltFromTheirLayoutsAndTheWebElementHoldsAPlaceholder) {
  MainWindow window(*engine_);
  Open(window);
  auto* tabs = qobject_cast<TabLayout*>(C(window, "tabSwitch"));
  ASSERT_NE(tabs, nullptr);
  const char* const classes[] = {"PageWebUI", "PageDownUI", "PageSettingUI", "PageAboutUI"};
  for (int i = 0; i < 4; ++i) {
    auto* holder = qobject_cast<Container*>(tabs->ItemAt(i));
    ASSERT_NE(holder, nullptr);
    auto* page = qobject_cast<PageContainer*>(holder->ItemAt(0));
    ASSERT_NE(page, nullptr) << i;
    EXPECT_EQ(page->ClassName(), QLatin1String(classes[i]));
    EXPECT_TRUE(page->IsBuilt()) << i;
  }
  auto* web = qobject_cast<WidgetSlot*>(C(window, "web"));
  ASSERT_NE(web, nullptr);
  EXPECT_NE(web->HostedWidget(), nullptr);
  EXPECT_EQ(CreatePage(QStringLiteral("pageweb"), &window.GetPaintManager(), nullptr), nullptr);  // exact names only
  EXPECT_EQ(CreatePage(QStringLiteral("web"), &window.GetPaintManager(), nullptr), nullptr);
}

// --- a damaged skin ---

// Writes a zip of (name, bytes) entries and opens it as a skin archive.
std::shared_ptr<SkinArchive> MakeArchive(const std::string& path,
                                         const std::vector<std::pair<std::string, QByteArray>>& entries) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return nullptr;
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  QString error;
  return SkinArchive::FromFile(QString::fromStdString(path), &error);
}

class DamagedSkinTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    saved_ = DefaultSkinArchive();
  }
  void TearDown() override {
    SetDefaultSkinArchive(saved_);
    ClearImageCache();
    MainWindowTest::TearDown();
  }
  bool LogHas(const std::string& part) {
    for (const std::string& line : LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::shared_ptr<SkinArchive> saved_;
};

TEST_F(DamagedSkinTest, FaultyLayoutBuildsWhatItCanAndLogsEveryFault) {
  QByteArray pageDown;
  QString error;
  ASSERT_TRUE(saved_->Read(QStringLiteral("pageDown.xml"), &pageDown, &error));
  const QByteArray main = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="800,590" mininfo="800,590" caption="0,0,0,90" roundcorner="5,5" shadow="true">
  <VerticalLayout name="main" bkcolor="#FF29303D">
    <HorizontalLayout height="80" bkcolor="#FF405F7C" sparkle="yes">
      <Label name="lblTitle" height="18" textcolor="#FFFFFFFF"/>
      <Button name="btnLogo" width="63" height="47" bkimage="missing-logo.png"/>
      <Button name="maxbtn" width="28" height="28" normalimage="file='maximize_normal.png' source='0,0,28'"/>
      <Gadget name="gadget"/>
    </HorizontalLayout>
    <TabLayout name="tabSwitch" selectedid="1">
      <HorizontalLayout><pageWeb/></HorizontalLayout>
      <HorizontalLayout><pageDown/></HorizontalLayout>
    </TabLayout>
    <Text name="txtStatus" height="24" textcolor="#FFFFFFFF"/>
  </VerticalLayout>
</Window>)";
  SetDefaultSkinArchive(MakeArchive(Home() + "faulty.zip",
                                    {{"main.xml", main}, {"pageDown.xml", pageDown}}));
  ASSERT_TRUE(DefaultSkinArchive());

  engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
  MainWindow window(*engine_);
  window.SetUpdateCheckStarter(UpdateCheckRecorder());
  EXPECT_TRUE(window.CreateMainWindow());
  window.show();
  Pump();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(800, 590));
  EXPECT_EQ(window.StatusText(), Q("正在检查是否有最新版本..."));
  EXPECT_NE(window.FindControl(QStringLiteral("cmbInput")), nullptr);  // the page that exists
  EXPECT_EQ(window.CurrentPage(), 1);
  EXPECT_EQ(window.FindControl(QStringLiteral("gadget")), nullptr);
  Click(window, "btnLogo");  // still works
  EXPECT_TRUE(LogHas("unknown attribute 'shadow'"));
  EXPECT_TRUE(LogHas("unknown attribute 'sparkle'"));
  EXPECT_TRUE(LogHas("unknown element <Gadget>"));
  EXPECT_TRUE(LogHas("pageWeb.xml"));  // its layout is missing from the archive
  Grab(&window);                       // painting reports the pictures
  EXPECT_TRUE(LogHas("missing-logo.png"));
  EXPECT_TRUE(LogHas("source='0,0,28'"));
}

TEST_F(DamagedSkinTest, WithoutAnyReadableArchiveTheWindowStillOpensEmpty) {
  for (bool broken : {true, false}) {
    if (broken) {
      test::WriteFileBytes(Home() + "broken.zip", "PK\x03\x04 this is not a zip");
      QString error;
      EXPECT_FALSE(SkinArchive::FromFile(QString::fromStdString(Home() + "broken.zip"), &error));
      SetDefaultSkinArchive(nullptr);
    } else {
      SetDefaultSkinArchive(MakeArchive(Home() + "nomain.zip", {{"item.xml", "<Label/>"}}));
    }
    engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
    MainWindow window(*engine_);
    window.SetUpdateCheckStarter(UpdateCheckRecorder());
    EXPECT_FALSE(window.CreateMainWindow());
    window.show();
    Pump();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(800, 590));
    EXPECT_EQ(window.StatusText(), QString());  // no status line to show it on
    EXPECT_EQ(CountLogLines("正在检查是否有最新版本..."), broken ? 1 : 2);
    EXPECT_EQ(updateChecks.size(), broken ? 1u : 2u);  // the start-up steps ran
    EXPECT_TRUE(LogHas("main.xml")) << broken;
    window.ShowMessage("still answers", kMessageWarning);
  }
  EXPECT_EQ(boxes.size(), 2u);
}

}  // namespace
}  // namespace rivadov
