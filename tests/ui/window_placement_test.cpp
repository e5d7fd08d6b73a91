// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens: never larger than the screen's available area
// (a scale of 2 on a 1920 x 1080 screen leaves 960 x 540), with its caption
// buttons and status line on the screen; where it was closed last when that
// still fits on a screen. The Xvfb run (ui_window_fit_xvfb) has that screen
// and scale; offscreen the same rules hold on the offscreen screen.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings.h"
#include "frame_support.h"
#include "toolkit/control.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace rivadov {
namespace {

class WindowPlacementTest : public test::FrameTest {
 protected:
  void TearDown() override {
    engine_->SetWindowPort(nullptr);
    FrameTest::TearDown();
  }

  // As the program opens its window: built, placed, shown.
  std::unique_ptr<MainWindow> OpenAsTheProgramDoes() {
    auto window = std::make_unique<MainWindow>(*engine_);
    window->SetUpdateCheckStarter([](bool) {});
    EXPECT_TRUE(window->CreateMainWindow());
    window->PlaceOnScreen();
    window->show();
    Pump();
    return window;
  }

  static QRect Area(const QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
  }

  // The control's rectangle on the screen.
  static QRect OnScreen(const QWidget* c) { return QRect(c->mapToGlobal(QPoint(0, 0)), c->size()); }
};

TEST_F(WindowPlacementTest, ItNeverOpensLargerThanTheScreen) {
  const struct {
    const char* pack;
    const char* shot;
  } packs[] = {{"English", "en"}, {"简体中文", "zh_CN"}};
  for (const auto& p : packs) {
    LoadBundledPacks(p.pack);
    std::unique_ptr<MainWindow> window = OpenAsTheProgramDoes();
    const QRect area = Area(*window);
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << area.width() << "x"
        << area.height();
    for (const char* name : {"closebtn", "maxbtn", "minbtn", "menubtn", "txtStatus", "mBtnCheckUpdate"}) {
      Control* c = window->FindControl(QLatin1String(name));
      ASSERT_NE(c, nullptr) << name;
      if (!c->isVisible()) continue;
      EXPECT_TRUE(area.contains(OnScreen(c))) << name;
    }
    if (const char* shots = std::getenv("RIVADOV_CONTROLS_SHOTS")) {
      // The whole screen, as a person sees the window on it.
      QPixmap screen = window->screen()->grabWindow(0);
      if (screen.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        screen = QPixmap::fromImage(GrabAsShown(window.get()));
      EXPECT_TRUE(screen.save(QString::fromUtf8(shots) + QStringLiteral("/controls-18-%1.png").arg(QLatin1String(p.shot))));
    }
    window.reset();
    engine_->SetWindowPort(nullptr);
  }
}

TEST_F(WindowPlacementTest, ItOpensWhereItWasClosedWhenThatStillFits) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize smallest(620, 420);
  ASSERT_TRUE(area.width() >= smallest.width() + 40 && area.height() >= smallest.height() + 30)
      << "the screen is too small for this test";
  const QRect where(area.x() + 30, area.y() + 20, smallest.width() + 10, smallest.height() + 5);
  {
    std::unique_ptr<MainWindow> window = OpenAsTheProgramDoes();
    window->setGeometry(where);
    Pump();
    const QRect placed = window->geometry();
    window->close();
    Pump();
    EXPECT_EQ(engine_->Config().WindowLeft(), placed.x());
    EXPECT_EQ(engine_->Config().WindowTop(), placed.y());
    EXPECT_EQ(engine_->Config().WindowWidth(), placed.width());
    EXPECT_EQ(engine_->Config().WindowHeight(), placed.height());
    engine_->SetWindowPort(nullptr);
  }
  // Read back from the store, as at the next start.
  engine_->Config().Load();
  {
    std::unique_ptr<MainWindow> window = OpenAsTheProgramDoes();
    EXPECT_EQ(window->geometry().topLeft(),
              QPoint(engine_->Config().WindowLeft(), engine_->Config().WindowTop()));
    EXPECT_EQ(window->size(), QSize(engine_->Config().WindowWidth(), engine_->Config().WindowHeight()));
    window.reset();
    engine_->SetWindowPort(nullptr);
  }
  // A place on a screen that is gone: the window opens on this one, whole.
  EXPECT_TRUE(engine_->Config().SetNumber("left", area.right() + 500));
  EXPECT_TRUE(engine_->Config().SetNumber("top", 10));
  {
    std::unique_ptr<MainWindow> window = OpenAsTheProgramDoes();
    EXPECT_TRUE(Area(*window).contains(window->frameGeometry()));
  }
}

}  // namespace
}  // namespace rivadov
