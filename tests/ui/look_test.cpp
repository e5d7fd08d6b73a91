// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the real layouts at their sizes, saves a picture of each into
// build/screenshots/ (look at them after a change of the skin or the toolkit),
// and checks the colours and places the layouts describe.

#include "ui_support.h"

#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/list.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window_base.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace rivadov {
namespace {

class MainWindowUnderTest : public SkinWindow {
 public:
  MainWindowUnderTest() : pages_(&GetPaintManager()) {}
  QString GetSkinFile() const override { return QStringLiteral("main.xml"); }
  Control* CreateControl(const QString& element) override { return pages_.CreateControl(element); }

 private:
  PageFactory pages_;
};

class LayoutWindow : public SkinWindow {
 public:
  explicit LayoutWindow(QString file) : file_(std::move(file)) {}
  QString GetSkinFile() const override { return file_; }

 private:
  QString file_;
};

bool Near(QRgb a, QRgb b, int tolerance = 6) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(Look, MainWindowWithEachPage) {
  CapturedLog log;
  MainWindowUnderTest window;
  ASSERT_TRUE(window.Create());
  window.show();
  Pump();
  EXPECT_EQ(window.size(), QSize(800, 590));

  auto* tabs = qobject_cast<TabLayout*>(window.FindControl(QStringLiteral("tabSwitch")));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  const char* const names[] = {"main-login", "main-albums", "main-settings", "main-help", "main-watched"};
  const char* const tab_buttons[] = {"btnLoginPage", "btnDownPage", "btnSettingPage", "btnHelpPage", "btnWatchPage"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(tabs->SelectItem(i));
    static_cast<Option*>(window.FindControl(QLatin1String(tab_buttons[i])))->Selected(true);
    const QImage shot = Grab(&window);
    ASSERT_EQ(shot.size(), QSize(800, 590));
    EXPECT_TRUE(shot.save(ShotPath(QLatin1String(names[i]))));

    // Header strip, page body and status bar in their colours.
    EXPECT_TRUE(Near(shot.pixel(560, 40), qRgb(0x40, 0x5F, 0x7C))) << names[i];
    EXPECT_TRUE(Near(shot.pixel(400, 577), qRgb(0x29, 0x30, 0x3D))) << names[i];
    // The selected tab's marker sits at the bottom of its button.
    const QRect tab = window.FindControl(QLatin1String(tab_buttons[i]))->GetPos();
    EXPECT_TRUE(Near(shot.pixel(tab.left() + 32, tab.top() + 78), qRgb(255, 255, 255), 30)) << names[i];
  }
  // The album page's input row: the edit lies over the combo's text area.
  const QRect combo = window.FindControl(QStringLiteral("cmbInput"))->GetPos();
  const QRect edit = window.FindControl(QStringLiteral("edtInput"))->GetPos();
  // It takes the row's width that the label and the two buttons leave.
  EXPECT_EQ(combo.size(), QSize(560, 30));
  EXPECT_TRUE(combo.contains(edit));
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST(Look, AlbumTilesMenusAndDialog) {
  CapturedLog log;
  MainWindowUnderTest window;
  ASSERT_TRUE(window.Create());
  window.show();
  auto* tiles = qobject_cast<TileLayout*>(window.FindControl(QStringLiteral("tileLay")));
  ASSERT_NE(tiles, nullptr);
  for (int i = 0; i < 7; ++i) {
    Control* tile = LayoutBuilder::Build(QStringLiteral("item.xml"), &window.GetPaintManager());
    ASSERT_NE(tile, nullptr);
    auto* tree = qobject_cast<Container*>(tile);
    tree->FindSubControl(QStringLiteral("itemNum"))->SetText(QStringLiteral("Count: %1").arg(12 * (i + 1)));
    tree->FindSubControl(QStringLiteral("itemDate"))->SetText(QStringLiteral("2018-09-01 10:0%1:00").arg(i));
    tree->FindSubControl(QStringLiteral("itemName"))->SetText(QStringLiteral("%1.春天的相册 spring album").arg(i + 1));
    static_cast<CheckBox*>(tree->FindSubControl(QStringLiteral("itemCheck")))->SetCheck(i % 3 != 1);
    tiles->Add(tile);
  }
  Pump();
  const QImage shot = Grab(&window);
  EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("main-album-tiles"))));
  EXPECT_EQ(tiles->Columns(), 5);

  for (const char* file : {"menu.xml", "menulist.xml", "menushare.xml", "qdlg.xml"}) {
    LayoutWindow popup{QLatin1String(file)};
    ASSERT_TRUE(popup.Create()) << file;
    popup.show();
    const QImage image = Grab(&popup);
    EXPECT_EQ(image.size(), popup.GetPaintManager().window_size) << file;
    EXPECT_TRUE(image.save(ShotPath(QString::fromLatin1(file).replace(QLatin1String(".xml"), QString()))));
  }
  EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace rivadov
