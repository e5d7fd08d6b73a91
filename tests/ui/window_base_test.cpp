// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/window_base.h"

#include "toolkit/button.h"
#include "ui_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace rivadov {
namespace {

// Dialog takes its layout from qdlg.xml and records which hooks the base window calls. It counts
// calls to InitWindow and "windowinit" notifications. A click on btnOK closes it with code 7,
// which ShowModal must hand back.
class Dialog : public SkinWindow {
 public:
  using SkinWindow::SkinWindow;
  QString GetSkinFile() const override { return QStringLiteral("qdlg.xml"); }
  void InitWindow() override { ++inits; }
  void Notify(const Notification& msg) override {
    if (msg.type == QLatin1String("windowinit")) ++window_inits;
    if (msg.type == QLatin1String("click") && msg.sender->Name() == QLatin1String("btnOK")) Close(7);
  }
  int inits = 0;
  int window_inits = 0;
};

TEST(WindowBase, SizeCaptionAndCornersComeFromTheLayout) {
  Dialog dialog;
  // Create loads the layout and calls InitWindow exactly once; the size, caption strip and corner
  // values checked next all come from qdlg.xml.
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.inits, 1);
  EXPECT_EQ(dialog.size(), QSize(400, 340));
  EXPECT_EQ(dialog.CaptionRect(), QRect(0, 0, 400, 36));
  EXPECT_EQ(dialog.RoundCorner(), QSize(4, 4));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);

  // The window is shown, hidden and shown again, but the "windowinit" count must stay at one.
  dialog.show();
  Pump();
  dialog.hide();
  dialog.show();
  Pump();
  EXPECT_EQ(dialog.window_inits, 1);  // "windowinit" once, at the first showing

  // Caption: the title strip counts, its buttons do not, nothing below it does.
  Control* close = dialog.FindControl(QStringLiteral("btnCancel"));
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(dialog.IsCaptionPoint(close->GetPos().center()));
  // (200, 18) lies inside the caption rectangle 0,0,400,36; (200, 100) lies below its bottom edge
  // at 36.
  EXPECT_TRUE(dialog.IsCaptionPoint(QPoint(200, 18)));
  EXPECT_FALSE(dialog.IsCaptionPoint(QPoint(200, 100)));
}

TEST(WindowBase, ModalLoopEndsWithTheCloseCode) {
  QWidget owner;
  owner.setGeometry(100, 100, 800, 600);
  Dialog dialog(&owner);
  ASSERT_TRUE(dialog.Create());
  dialog.CenterWindow();
  EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - owner.frameGeometry().center().x()), 1);
  EXPECT_LE(std::abs(dialog.frameGeometry().center().y() - owner.frameGeometry().center().y()), 1);
  // A zero-delay timer fires only once the event loop runs, so the button is pressed from inside
  // ShowModal. That click reaches Notify, which calls Close(7) and ends the loop.
  QTimer::singleShot(0, [&dialog]() {
    static_cast<Button*>(dialog.FindControl(QStringLiteral("btnOK")))->Activate();
  });
  EXPECT_EQ(dialog.ShowModal(), 7);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace rivadov
