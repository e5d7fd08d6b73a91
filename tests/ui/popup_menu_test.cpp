// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The popup menus: where they land on the screen, the main menu opened from
// its button and from the tray, picks, Escape, and a menu without its anchor.

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_support.h"
#include "toolkit/container.h"
#include "toolkit/control.h"
#include "toolkit/image_cache.h"
#include "toolkit/list.h"
#include "core/app_info.h"
#include "core/share_links.h"
#include "ui/popup_menu.h"
#include "ui/main_window.h"
#include "ui_support.h"

namespace rivadov {
namespace {

using test::Q;

// --- placement ---

struct PlaceCase {
  const char* what;
  QRect area;
  QPoint pos;
  QSize size;
  QPoint want;
};

TEST(MenuPlacement, KeepsTheMenuInsideTheAvailableArea) {
  const QRect screen(0, 0, 1024, 768);
  const QRect right(1024, 40, 800, 600);  // a second screen with a bar at its top
  const QSize menu(140, 130);
  const PlaceCase cases[] = {
      {"top left corner", screen, {0, 0}, menu, {0, 0}},
      {"middle", screen, {300, 200}, menu, {300, 200}},
      {"fits exactly at the bottom right", screen, {884, 638}, menu, {884, 638}},
      {"one pixel over at the bottom right", screen, {885, 639}, menu, {884, 638}},
      {"top right corner", screen, {1023, 0}, menu, {884, 0}},
      {"bottom left corner", screen, {0, 767}, menu, {0, 638}},
      {"bottom right corner", screen, {1023, 767}, menu, {884, 638}},
      {"second screen, top left", right, {1024, 40}, menu, {1024, 40}},
      {"second screen, bottom right", right, {1823, 639}, menu, {1684, 510}},
      {"second screen, top right", right, {1800, 41}, menu, {1684, 41}},
      {"second screen, bottom left", right, {1030, 600}, menu, {1030, 510}},
      {"above the area's bar", right, {1500, 10}, menu, {1500, 40}},
      {"left of the area", right, {1000, 300}, menu, {1024, 300}},
      {"as high as the area: at its top", screen, {10, 50}, {140, 768}, {10, 0}},
      {"higher than the area: at its top", right, {1100, 300}, {140, 700}, {1100, 40}},
      {"as wide as the area: at its left", screen, {50, 10}, {1024, 130}, {0, 10}},
      {"wider than the area: at its left", right, {1500, 100}, {900, 130}, {1024, 100}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(PlaceMenu(c.area, c.pos, c.size), c.want) << c.what;
    // Wherever it lands, a menu that fits is wholly inside.
    if (c.size.width() <= c.area.width() && c.size.height() <= c.area.height()) {
      EXPECT_TRUE(c.area.contains(QRect(PlaceMenu(c.area, c.pos, c.size), c.size))) << c.what;
    }
  }
}

// --- the main menu ---

struct Seen {
  std::string type, sender;
  int menuKind;
  const PaintManager* menuManager;
};

class RecordingWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  void Notify(const Notification& msg) override {
    if (msg.type == QLatin1String("menuinit") || msg.type == QLatin1String("menuitem"))
      seen.push_back({msg.type.toStdString(), msg.sender ? msg.sender->Name().toStdString() : std::string(),
                      msg.menuKind, msg.menuManager});
    MainWindow::Notify(msg);
  }
  int Count(const char* type) const {
    int n = 0;
    for (const Seen& s : seen) n += s.type == type;
    return n;
  }
  std::vector<Seen> seen;
};

class PopupMenuTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ClearImageCache();
  }
  void Open(RecordingWindow& window) {
    RecordAddresses(window);
    window.SetUpdateCheckStarter(UpdateCheckRecorder());
    ASSERT_TRUE(window.CreateMainWindow());
    window.show();
    Pump();
  }
  // Clicks the menu button and waits for the menu and its "menuinit".
  PopupMenu* OpenMainMenu(RecordingWindow& window) {
    Control* button = window.FindControl(QStringLiteral("menubtn"));
    EXPECT_NE(button, nullptr);
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.CurrentMenu() && window.CurrentMenu()->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Count("menuinit") == 1; }));
    return window.CurrentMenu();
  }
  // Presses on an item of the menu, as the user picks it.
  void Pick(PopupMenu* menu, const char* item) {
    Control* c = menu->FindControl(QLatin1String(item));
    ASSERT_NE(c, nullptr) << item;
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
  }
};

TEST_F(PopupMenuTest, TheMenuButtonOpensTheMainMenuOnTheScreen) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->GetSkinFile(), QStringLiteral("menu.xml"));
  EXPECT_EQ(menu->GetWindowClassName(), QStringLiteral("MenuWnd"));
  EXPECT_EQ(menu->Kind(), kMainMenu);
  EXPECT_EQ(menu->Anchor(), window.FindControl(QStringLiteral("menubtn")));
  // Wide enough for every pack's labels; without the maker's site there is no
  // home page and no contact, and the menu keeps no empty rows for them.
  EXPECT_EQ(menu->size(), QSize(160, 90));
  EXPECT_FALSE(menu->FindControl(QStringLiteral("menuViewHome"))->isVisible());
  EXPECT_FALSE(menu->FindControl(QStringLiteral("menuEmailme"))->isVisible());
  QScreen* screen = menu->screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->availableGeometry().contains(menu->frameGeometry())) << menu->x() << "," << menu->y();
  // "menuinit": the menu's root as sender, the kind, the menu's paint manager.
  ASSERT_EQ(window.Count("menuinit"), 1);
  EXPECT_EQ(window.seen[0].menuKind, kMainMenu);
  EXPECT_EQ(window.seen[0].menuManager, &menu->GetPaintManager());
  EXPECT_EQ(window.seen[0].sender, menu->Root()->Name().toStdString());
  // No language pack: the layout's own texts.
  const char* const labels[][2] = {{"menutxtSetting", "软件设置"}, {"menutxtUpdate", "检查更新"},
                                   {"menutxtHome", "访问主页"},     {"menutxtMailMe", "联系我们"},
                                   {"menutxtExit", "退出"}};
  for (const auto& row : labels) {
    Control* label = menu->FindControl(QLatin1String(row[0]));
    ASSERT_NE(label, nullptr) << row[0];
    EXPECT_EQ(label->Text(), Q(row[1])) << row[0];
  }
  // The frame: the corner of the margin is drawn from the menu background,
  // the layout shows only inside the margin.
  ASSERT_NE(menu->Root(), nullptr);
  EXPECT_FALSE(menu->Root()->mask().contains(QPoint(2, 2)));
  EXPECT_TRUE(menu->Root()->mask().contains(QPoint(8, 8)));
  // Translucent where the window system blends it (a compositor), else plain.
  EXPECT_EQ(menu->testAttribute(Qt::WA_TranslucentBackground), menu->HasSoftFrame());
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

TEST_F(PopupMenuTest, APickTellsTheWindowAndDoesItsAction) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  // The start-up check (automatic) has run; the menu's is a manual one.
  const size_t before = updateChecks.size();
  Pick(menu, "menuCheckUpdate");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Count("menuitem") == 1; }));
  EXPECT_EQ(window.seen.back().sender, "menuCheckUpdate");
  ASSERT_EQ(updateChecks.size(), before + 1);
  EXPECT_TRUE(updateChecks.back()) << "the menu's check is a manual one";
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << "a pick closes the menu";

  // The settings item shows the settings page.
  ASSERT_NE(window.CurrentPage(), 2);
  menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  window.seen.clear();
  menu = window.CurrentMenu();
  Pick(menu, "menuSetting");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Count("menuitem") == 1; }));
  EXPECT_EQ(window.seen.back().sender, "menuSetting");
  EXPECT_EQ(window.CurrentPage(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

TEST_F(PopupMenuTest, TheFrameIsDrawnInTheMargin) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  QImage want(menu->size(), QImage::Format_ARGB32_Premultiplied);
  want.fill(Qt::transparent);
  {
    QPainter painter(&want);
    ASSERT_TRUE(DrawImageString(painter, want.rect(), QLatin1String(PopupMenu::kFrameImage),
                                menu->GetPaintManager().Archive().get()));
  }
  const QImage got = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(got.size(), want.size());
  const int right = menu->width() - 4, bottom = menu->height() - 3;
  if (menu->HasSoftFrame()) {
    // The margin on every side is the frame picture, translucent where it is.
    for (const QPoint p : {QPoint(3, 65), QPoint(right, 65), QPoint(70, 2), QPoint(70, bottom), QPoint(1, 1)})
      EXPECT_EQ(got.pixel(p), want.pixel(p)) << p.x() << "," << p.y();
  } else {
    // No compositor: the window is the inner part with a one-pixel line around
    // it; the margin outside that line is not part of the window at all.
    const int m = PopupMenu::kFrameMargin - 1;
    EXPECT_EQ(QColor(got.pixel(m, 65)), QColor(0x9A, 0xAA, 0xB8));
    EXPECT_EQ(QColor(got.pixel(menu->width() - 1 - m, 65)), QColor(0x9A, 0xAA, 0xB8));
    for (const QPoint p : {QPoint(3, 65), QPoint(right, 65), QPoint(70, 2), QPoint(70, bottom), QPoint(1, 1)})
      EXPECT_FALSE(menu->mask().contains(p)) << p.x() << "," << p.y();
  }
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

TEST_F(PopupMenuTest, TheMenuClosesWhenAnotherWindowTakesTheFocus) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isActiveWindow(); }));
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  EXPECT_EQ(window.Count("menuitem"), 0);
}

TEST_F(PopupMenuTest, EscapeClosesTheMenuWithoutAPick) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  const size_t before = updateChecks.size();
  QTest::keyClick(menu.data(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  EXPECT_EQ(window.Count("menuitem"), 0);
  EXPECT_EQ(updateChecks.size(), before);
}

TEST_F(PopupMenuTest, OtherKeysLeaveTheMenuOpen) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  // Return with no item reached, and keys that are not the menu's.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_A, Qt::Key_Left, Qt::Key_Tab}) QTest::keyClick(menu.data(), key);
  Pump();
  EXPECT_TRUE(menu && menu->isVisible());
  EXPECT_EQ(window.Count("menuitem"), 0);
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

// The arrow keys move over the shown items (wrapping round), Return picks.
TEST_F(PopupMenuTest, ArrowKeysAndReturnPickAnItem) {
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  QTest::keyClick(menu.data(), Qt::Key_Up);    // from nothing: the last, "exit"
  QTest::keyClick(menu.data(), Qt::Key_Down);  // round to the first, "settings"
  QTest::keyClick(menu.data(), Qt::Key_Down);  // "check for updates"
  QTest::keyClick(menu.data(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  Pump();
  ASSERT_EQ(window.Count("menuitem"), 1);
  EXPECT_EQ(window.seen.back().sender, "menuCheckUpdate");
}

TEST_F(PopupMenuTest, TheLanguagePackNamesTheItems) {
  LoadBundledPacks("English");
  RecordingWindow window(*engine_);
  Open(window);
  QPointer<PopupMenu> menu = OpenMainMenu(window);
  ASSERT_TRUE(menu);
  // "menuinit" comes after the menu is built; the labels take the pack's texts then.
  EXPECT_EQ(menu->FindControl(QStringLiteral("menutxtSetting"))->Text(), QStringLiteral("Settings"));
  EXPECT_EQ(menu->FindControl(QStringLiteral("menutxtUpdate"))->Text(), QStringLiteral("Check for updates"));
  EXPECT_EQ(menu->FindControl(QStringLiteral("menutxtExit"))->Text(), QStringLiteral("Exit"));
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

TEST_F(PopupMenuTest, TheTrayMenuIsAnchoredOnTheTitle) {
  RecordingWindow window(*engine_);
  Open(window);
  window.ShowTrayMenu();
  QPointer<PopupMenu> menu = window.CurrentMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->Anchor(), window.FindControl(QStringLiteral("lblTitle")));
  EXPECT_EQ(menu->Kind(), kMainMenu);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.Count("menuinit") == 1; }));
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

TEST_F(PopupMenuTest, AMenuWithoutItsAnchorIsNotShown) {
  RecordingWindow window(*engine_);
  Open(window);
  EXPECT_EQ(ShowPopupMenu(QStringLiteral("menu.xml"), kMainMenu, &window,
                          window.FindControl(QStringLiteral("noSuchControl"))),
            nullptr);
  Pump();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<PopupMenu*>(w), nullptr);
  EXPECT_EQ(window.Count("menuinit"), 0);
  // A layout that is not there has no size: nothing is shown either.
  EXPECT_EQ(ShowPopupMenu(QStringLiteral("nosuchmenu.xml"), kMainMenu, &window,
                          window.FindControl(QStringLiteral("menubtn"))),
            nullptr);
  Pump();
  EXPECT_EQ(window.Count("menuinit"), 0);
}

// --- the share menu ---

TEST_F(PopupMenuTest, TheShareButtonOpensTheShareMenuAndEachItemItsService) {
  RecordingWindow window(*engine_);
  Open(window);
  const struct {
    const char* item;
    const char* label;
    const char* start;
  } rows[] = {
      {"menuShare2QZ", "QQ空间", "http://sns.qzone.qq.com/cgi-bin/qzshare/cgi_qzshare_onekey?url="},
      {"menuShare2WC", "微信", "http://s.jiathis.com/barCode?site=weixin&type=0&publisherUuid="},
      {"menuShare2WB", "新浪微博", "http://service.weibo.com/share/share.php?url="},
      {"menuShare2TQ", "腾讯微博", "http://share.v.t.qq.com/share/share.php?title="},
      {"menuShare2DB", "豆瓣", "https://www.douban.com/share/service?image=&href="},
      {"menuShare2RR", "人人网", "http://widget.renren.com/share/buttonshare.do?link="},
      {"menuShare2KX", "开心网", "http://www.kaixin001.com/repaste/share.php?rtitle="},
  };
  Control* button = window.FindControl(QStringLiteral("btnShare"));
  ASSERT_NE(button, nullptr);
  engine_->Info().helpUrl = "http://site.example/help/zizezidaz.html?from=menu&x=1";
  const std::string shared = "http://site.example/help/zizezidaz.html?from%3Dmenu&x%3D1";
  for (const auto& row : rows) {
    QPointer<PopupMenu> before = window.CurrentMenu();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentMenu() && window.CurrentMenu() != before; }));
    QPointer<PopupMenu> menu = window.CurrentMenu();
    EXPECT_EQ(menu->GetSkinFile(), QStringLiteral("menushare.xml"));
    EXPECT_EQ(menu->Kind(), kShareMenu);
    EXPECT_EQ(menu->Anchor(), button);
    EXPECT_EQ(menu->size(), QSize(140, 170));
    Control* item = menu->FindControl(QLatin1String(row.item));
    ASSERT_NE(item, nullptr) << row.item;
    bool labelled = false;
    for (Control* c : item->findChildren<Control*>()) labelled |= c->Text() == Q(row.label);
    EXPECT_TRUE(labelled) << row.item;
    const size_t opened = openedAddresses.size();
    Pick(menu, row.item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << row.item;
    ASSERT_EQ(openedAddresses.size(), opened + 1) << row.item;
    EXPECT_EQ(openedAddresses.back(), ShareAddressForProgram(engine_->Info(), row.item));
    EXPECT_EQ(openedAddresses.back().rfind(row.start, 0), 0u) << openedAddresses.back();
    // The help page's address goes along, its "=" escaped.
    EXPECT_NE(openedAddresses.back().find(shared), std::string::npos) << openedAddresses.back();
  }
}

// --- bad input and many openings ---

TEST_F(PopupMenuTest, ALayoutThatCannotBeBuiltGivesAnEmptyMenuOfItsSize) {
  RecordingWindow window(*engine_);
  Open(window);
  // A layout with its size and nothing the builder can make of its content.
  auto archive = ZipArchive({{"broken.xml", "<?xml version=\"1.0\"?><Window size=\"120,90\"><NoSuchElement/></Window>"},
                                   {"garbled.xml", "<Window size=\"120,90\"><List"}});
  ASSERT_TRUE(archive);
  Control* anchor = window.FindControl(QStringLiteral("menubtn"));
  auto* menu = new PopupMenu(QStringLiteral("broken.xml"), kMainMenu, &window, anchor, &window);
  menu->GetPaintManager().SetArchive(archive);
  QPointer<PopupMenu> alive(menu);
  ASSERT_TRUE(menu->Popup(QPoint(100, 100)));
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->size(), QSize(120, 90));
  EXPECT_EQ(menu->Root(), nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
  // A file that is no XML has no size: nothing is shown.
  auto* garbled = new PopupMenu(QStringLiteral("garbled.xml"), kMainMenu, &window, anchor, &window);
  garbled->GetPaintManager().SetArchive(archive);
  EXPECT_FALSE(garbled->Popup(QPoint(100, 100)));
  delete garbled;
}

TEST_F(PopupMenuTest, AThousandMenusOpenedAndClosedLeaveNothingBehind) {
  RecordingWindow window(*engine_);
  Open(window);
  Control* anchor = window.FindControl(QStringLiteral("menubtn"));
  const int widgetsBefore = QApplication::allWidgets().size();
  const char* const layouts[] = {"menu.xml", "menushare.xml", "menulist.xml"};
  for (int i = 0; i < 1000; ++i) {
    QPointer<PopupMenu> menu =
        ShowPopupMenuAt(QLatin1String(layouts[i % 3]), i % 3, &window, anchor, QPoint(200, 150));
    ASSERT_TRUE(menu) << i;
    if (i % 2) QTest::keyClick(menu.data(), Qt::Key_Escape);
    else menu->CloseMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << i;
  }
  Pump();
  EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<PopupMenu*>(w), nullptr);
}

// The window keeps its look while a menu is open over it.
TEST_F(PopupMenuTest, TheWindowKeepsItsLookWhileAMenuIsOpen) {
  RecordingWindow window(*engine_);
  Open(window);
  // The input box has the focus at start; its caret blinks and hides while
  // another window is active, as in any text box. The window holds the focus here.
  window.setFocus(Qt::OtherFocusReason);
  Pump();
  const QImage before = Grab(&window);
  window.ShowTrayMenu();  // no pointer over a button: only the menu could change the look
  QPointer<PopupMenu> menu = window.CurrentMenu();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isActiveWindow(); }));
  EXPECT_TRUE(Grab(&window) == before);
  menu->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

// --- pictures of each menu over the window (also under Xvfb) ---

class LookMenus : public PopupMenuTest {};

TEST_F(LookMenus, EachMenuOverTheWindow) {
  RecordingWindow window(*engine_);
  Open(window);
  window.move(0, 0);
  Pump();
  struct Shot {
    const char* name;
    const char* layout;
    int kind;
    const char* anchor;
  } shots[] = {{"menu-main", "menu.xml", kMainMenu, "menubtn"},
               {"menu-share", "menushare.xml", kShareMenu, "btnShare"},
               {"menu-album-list", "menulist.xml", kAlbumListMenu, "tileLay"}};
  for (const Shot& s : shots) {
    Control* anchor = window.FindControl(QLatin1String(s.anchor));
    ASSERT_NE(anchor, nullptr) << s.anchor;
    // Where a person would click: the buttons' middle, the grid's upper part.
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2, std::min(anchor->height() / 2, 40)));
    QPointer<PopupMenu> menu = ShowPopupMenuAt(QLatin1String(s.layout), s.kind, &window, anchor, at);
    ASSERT_TRUE(menu) << s.name;
    Pump();
    const QImage shot = GrabWithWindowsOver(&window, {menu.data()});
    EXPECT_TRUE(shot.save(ShotPath(QLatin1String(s.name)))) << s.name;
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  }
}

// On a real X server without a compositor (Xvfb, as a plain X desktop) the
// menu cannot blend its soft frame: it draws a plain one, and nothing of it is
// black on the screen. (Offscreen the pictures are blended by the test.)
TEST_F(LookMenus, WithoutACompositorTheFrameIsPlainAndNothingIsBlack) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  RecordingWindow window(*engine_);
  Open(window);
  window.move(0, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const char* layout : {"menu.xml", "menulist.xml"}) {
    SCOPED_TRACE(layout);
    Control* anchor = window.FindControl(QStringLiteral("menubtn"));
    QPointer<PopupMenu> menu =
        ShowPopupMenuAt(QLatin1String(layout), kMainMenu, &window, anchor, window.mapToGlobal(QPoint(300, 200)));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.data()));
    QTest::qWait(200);
    EXPECT_EQ(menu->HasSoftFrame(), TranslucentWindowsAreBlended());
    const QRect place = menu->frameGeometry();
    const QImage screen = menu->screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
    EXPECT_TRUE(screen.save(ShotPath(QStringLiteral("menu-on-screen-") + QString::fromLatin1(layout).chopped(4))));
    int black = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x) black += (screen.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_EQ(black, 0);
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  }
}

}  // namespace
}  // namespace rivadov
