// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the program's main window on each of its four pages, as it starts
// (the Chinese pack, the start-up status text), saved as PNG files into
// build/screenshots/ ("frame-*.png"; "-xvfb" under a real X server). Look at them
// after a change of the frame, the skin or the toolkit. The checks below hold the
// colours, places and texts the layouts describe.

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include "frame_support.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "ui/main_window.h"
#include "ui_support.h"

namespace rivadov {
namespace {

bool Near(QRgb a, QRgb b, int tolerance = 6) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels in a rectangle that are close to a colour (text drawn there).
int CountNear(const QImage& image, const QRect& area, QRgb colour, int tolerance) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += Near(image.pixel(x, y), colour, tolerance);
  return n;
}

class LookMainWindow : public test::FrameTest {};

TEST_F(LookMainWindow, EachOfTheFourPages) {
  LoadBundledPacks("简体中文");
  // As the program starts with an update site: the status line says it checks.
  engine_->Info().updateUrl = "http://127.0.0.1:9/update2019/zizezidaz.xml";
  MainWindow window(*engine_);
  window.SetUpdateCheckStarter([](bool) {});
  ASSERT_TRUE(window.CreateMainWindow());
  window.CenterWindow();
  window.show();
  Pump();
  ASSERT_EQ(window.size(), QSize(800, 590));

  const char* const names[] = {"frame-login", "frame-albums", "frame-settings", "frame-help", "frame-watched"};
  const char* const tabs[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage", "btnWatchPage"};
  const QRect status = window.FindControl(QStringLiteral("txtStatus"))->GetPos();
  const QRect title = window.FindControl(QStringLiteral("lblTitle"))->GetPos();
  for (int i = 0; i < 5; ++i) {
    // As the user does it: a click on the tab.
    static_cast<Button*>(window.FindControl(QLatin1String(tabs[i])))->Activate();
    const QImage shot = Grab(&window);
    ASSERT_EQ(shot.size(), QSize(800, 590));
    EXPECT_TRUE(shot.save(ShotPath(QLatin1String(names[i]))));
    EXPECT_EQ(window.CurrentPage(), i);

    // Header, body and status bar in their colours.
    EXPECT_TRUE(Near(shot.pixel(620, 40), qRgb(0x40, 0x5F, 0x7C))) << names[i];
    EXPECT_TRUE(Near(shot.pixel(400, 300), qRgb(0xFF, 0xFF, 0xFF), 12)) << names[i];
    EXPECT_TRUE(Near(shot.pixel(560, 578), qRgb(0x29, 0x30, 0x3D))) << names[i];
    // The selected tab's marker sits at the bottom of its button.
    const QRect tab = window.FindControl(QLatin1String(tabs[i]))->GetPos();
    EXPECT_TRUE(Near(shot.pixel(tab.left() + 32, tab.top() + 78), qRgb(255, 255, 255), 30)) << names[i];
    // The title and the start-up status text are drawn in white.
    EXPECT_GT(CountNear(shot, title, qRgb(255, 255, 255), 40), 20) << names[i];
    EXPECT_GT(CountNear(shot, status.intersected(QRect(0, 0, 400, 590)), qRgb(255, 255, 255), 40), 40)
        << names[i];
  }
  // The settings page scrolled to its end: the advanced section with the
  // transfers-at-once row under the pause row.
  static_cast<Button*>(window.FindControl(QStringLiteral("btnSettingPage")))->Activate();
  Control* transfers = window.FindControl(QStringLiteral("cmbMaxTransfers"));
  ASSERT_NE(transfers, nullptr);
  Container* scrolled = nullptr;
  for (QWidget* w = transfers->parentWidget(); w && !scrolled; w = w->parentWidget())
    if (auto* c = qobject_cast<Container*>(w); c && c->VerticalScrollBar()) scrolled = c;
  ASSERT_NE(scrolled, nullptr);
  scrolled->SetScrollPos(100000);
  Pump();
  const QImage advanced = Grab(&window);
  EXPECT_TRUE(advanced.save(ShotPath(QStringLiteral("frame-settings-advanced"))));
  EXPECT_TRUE(QRect(0, 80, 800, 480).contains(transfers->GetPos())) << transfers->GetPos().y();
  EXPECT_EQ(transfers->Text(), QStringLiteral("4"));
  EXPECT_EQ(window.FindControl(QStringLiteral("lblMaxTransfers1"))->Text(), test::Q("同时下载图片数："));

  // On a real X server, also what the screen shows: the window with its round
  // corners (the desktop behind shows through them).
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    static_cast<Button*>(window.FindControl(QStringLiteral("btnDownPage")))->Activate();
    window.move(40, 40);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    const QImage screen = window.screen()->grabWindow(0, 30, 30, 820, 610).toImage();
    EXPECT_TRUE(screen.save(ShotPath(QStringLiteral("frame-screen"))));
    const QRect frame = window.frameGeometry().translated(-30, -30);
    EXPECT_TRUE(Near(screen.pixel(frame.left() + 400, frame.top() + 40), qRgb(0x40, 0x5F, 0x7C)));
    EXPECT_FALSE(Near(screen.pixel(frame.left(), frame.top()), qRgb(0x40, 0x5F, 0x7C), 20));  // cut corner
  }
  EXPECT_EQ(window.FindControl(QStringLiteral("lblTitle"))->Text(), QStringLiteral("Rivadov"));
  EXPECT_EQ(window.StatusText(), test::Q("正在检查是否有最新版本..."));
  EXPECT_FALSE(window.FindControl(QStringLiteral("lblNewVersion"))->IsVisible());
  EXPECT_EQ(CountLogLines("正在检查是否有最新版本..."), 1);
  for (const std::string& line : LogLines())  // no fault of the skin
    EXPECT_EQ(line.find("layout"), std::string::npos) << line;
}

}  // namespace
}  // namespace rivadov
