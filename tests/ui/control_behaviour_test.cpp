// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls behave as Qt users expect: drop-down lists close on
// Escape, on a click outside and on a second click; the input box stretches
// with the window; at its minimum size every page tab and caption button is
// whole; keyboard focus is visible and Tab follows the reading order; a job
// does not leave the focus on the select-all box.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "core/language_packs.h"
#include "engine/album_records.h"
#include "frame_support.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace rivadov {
namespace {

class ControlBehaviour : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    LoadBundledPacks("English");
    window_ = std::make_unique<MainWindow>(*engine_);
    port_ = test::ShowMainWindow(*window_);
    window_->resize(800, 590);
    window_->activateWindow();
    Pump();
  }
  void TearDown() override {
    if (window_) window_->Close(0);
    port_.reset();
    window_.reset();
    FrameTest::TearDown();
  }
  Control* C(const char* name) { return window_->FindControl(QLatin1String(name)); }
  // The widget that takes the keyboard for a control (an edit's line).
  static QWidget* Keyboard(Control* c) {
    auto* edit = qobject_cast<Edit*>(c);
    return edit ? edit->LineEdit() : static_cast<QWidget*>(c);
  }

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
};

TEST_F(ControlBehaviour, DropDownListsCloseOnEscapeAClickOutsideAndASecondClick) {
  window_->AlbumWindow::SelectPage(2);
  Pump();
  for (const char* name : {"cmbLang", "cmbDownMode", "cmbTimeoutSec", "cmbSleepMilliSec", "cmbInput"}) {
    SCOPED_TRACE(name);
    if (QLatin1String(name) == QLatin1String("cmbInput")) {
      window_->AlbumWindow::SelectPage(1);
      qobject_cast<Combo*>(C(name))->AddItem(QStringLiteral("http://shop.example/"));
      Pump();
    }
    auto* combo = qobject_cast<Combo*>(C(name));
    ASSERT_NE(combo, nullptr);
    const QPoint arrow(combo->width() - 10, combo->height() / 2);
    const int selected = combo->GetCurSel();

    // Escape.
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(combo->IsDropped());
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(combo->IsDropped());

    // A click outside (on the window's header).
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(combo->IsDropped());
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(600, 40), 50);
    Pump();
    EXPECT_FALSE(combo->IsDropped());

    // A second click on the arrow closes the list (it does not open anew).
    QTest::mouseClick(combo, Qt::LeftButton, {}, arrow);
    ASSERT_TRUE(combo->IsDropped());
    QWidget* list = QApplication::activePopupWidget();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->mapFromGlobal(combo->mapToGlobal(arrow)));
    Pump();
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), selected) << "closing picks nothing";
  }
}

TEST_F(ControlBehaviour, AltDownInTheInputBoxOpensTheHistory) {
  window_->AlbumWindow::SelectPage(1);
  auto* combo = qobject_cast<Combo*>(C("cmbInput"));
  combo->AddItem(QStringLiteral("http://shop.example/"));
  Keyboard(C("edtInput"))->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Keyboard(C("edtInput")), Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(combo->IsDropped());
  combo->CloseDropDown();
}

TEST_F(ControlBehaviour, TheInputBoxStretchesWithTheWindow) {
  window_->AlbumWindow::SelectPage(1);
  Pump();
  const int narrow = C("edtInput")->width();
  window_->resize(1200, 700);
  Pump();
  const int wide = C("edtInput")->width();
  EXPECT_EQ(wide - narrow, 400);
  // It stays over the history's text area, left of its arrow, and the buttons
  // keep their place at the right end.
  EXPECT_TRUE(C("cmbInput")->GetPos().contains(C("edtInput")->GetPos()));
  EXPECT_GE(C("btnViewAlbum")->GetPos().left(), C("cmbInput")->GetPos().right());
  EXPECT_LE(C("btnDownAlbum")->GetPos().right(), window_->width());
}

TEST_F(ControlBehaviour, AtItsMinimumSizeEveryTabAndCaptionButtonIsWhole) {
  EXPECT_EQ(window_->minimumSize(), QSize(620, 420));
  window_->resize(500, 350);  // as small as it goes
  Pump();
  EXPECT_EQ(window_->size(), window_->minimumSize());
  const char* const header[] = {"btnLogo",     "btnLoginPage", "btnDownPage", "btnWatchPage",
                                "btnSettingPage", "btnHelpPage", "btnShare",   "menubtn",
                                "minbtn",      "maxbtn",       "closebtn"};
  std::vector<QRect> places;
  for (const char* name : header) {
    const QRect r = C(name)->GetPos();
    EXPECT_TRUE(QRect(QPoint(), window_->size()).contains(r)) << name << " at " << r.x() << "," << r.width();
    EXPECT_LE(r.bottom(), 80) << name;
    for (const QRect& other : places) EXPECT_FALSE(other.intersects(r)) << name;
    places.push_back(r);
  }
  // The title still reads.
  EXPECT_GE(C("lblTitle")->width(), QFontMetrics(C("lblTitle")->ControlFont()).horizontalAdvance(QStringLiteral("Rivadov")));
}

int CountNear(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
           std::abs(qBlue(p) - qBlue(colour)) < 40;
    }
  return n;
}

TEST_F(ControlBehaviour, KeyboardFocusIsVisibleOnTheTabsAndButtons) {
  for (const char* name : {"btnSettingPage", "closebtn", "btnViewAlbum"}) {
    SCOPED_TRACE(name);
    Control* c = C(name);
    const QRect place = c->GetPos();
    // The frame is drawn at the control's edge, where the header is dark (or
    // the button's face light): count the frame's pixels in a 2-pixel ring.
    auto ring = [&](const QImage& shot) {
      QImage image = shot.copy(place);
      const QRgb frame = QString::fromLatin1(name).startsWith(QLatin1String("btnView")) ? qRgb(0x33, 0x66, 0x99)
                                                                                       : qRgb(255, 255, 255);
      QImage inner = image.copy(image.rect().adjusted(3, 3, -3, -3));
      return CountNear(image, frame) - CountNear(inner, frame);
    };
    window_->setFocus(Qt::OtherFocusReason);
    const int unfocused = ring(Grab(window_.get()));
    c->setFocus(Qt::TabFocusReason);
    const int focused = ring(Grab(window_.get()));
    EXPECT_GT(focused - unfocused, place.width() / 2);
  }
}

// Each control that Tab reaches comes after the one before it in reading
// order: on the same line further right, else further down.
TEST_F(ControlBehaviour, TabFollowsTheReadingOrderOfEachPage) {
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    window_->AlbumWindow::SelectPage(page);
    Pump();
    std::vector<std::pair<QRect, QString>> order;
    QWidget* w = window_.get();
    for (int guard = 0; guard < 2000; ++guard) {
      w = w->nextInFocusChain();
      if (w == window_.get()) break;
      if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
      if (w->window() != window_.get()) continue;
      if (w->visibleRegion().isEmpty()) continue;  // scrolled out of sight
      QWidget* named = w;
      while (named && !qobject_cast<Control*>(named)) named = named->parentWidget();
      order.emplace_back(QRect(w->mapTo(window_.get(), QPoint()), w->size()), named ? named->objectName() : QString());
    }
    ASSERT_GT(order.size(), 5u);
    for (size_t i = 1; i < order.size(); ++i) {
      const QRect a = order[i - 1].first, b = order[i].first;
      const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
      const bool after = sameLine ? b.left() > a.left() : b.top() >= a.top();
      EXPECT_TRUE(after) << order[i - 1].second.toStdString() << " then " << order[i].second.toStdString();
    }
  }
}

TEST_F(ControlBehaviour, AfterAJobTheFocusIsBackOnItsButtonNotOnSelectAll) {
  window_->AlbumWindow::SelectPage(1);
  AlbumValues album;
  album.name = "A1";
  ClearAlbumList(*engine_);
  ASSERT_TRUE(AddAlbumRecord(*engine_, album));
  window_->ListingEnded();  // the select-all box is shown and ticked
  Pump();
  auto* selall = qobject_cast<CheckBox*>(C("selall"));
  ASSERT_TRUE(selall->isVisible());
  for (const char* name : {"btnDownAlbum", "btnViewAlbum"}) {
    SCOPED_TRACE(name);
    Control* button = C(name);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    if (QLatin1String(name) == QLatin1String("btnDownAlbum")) window_->DownloadStarted();
    else window_->ListingStarted();
    EXPECT_FALSE(selall->hasFocus());
    QTest::keyClick(window_.get(), Qt::Key_Space);  // meant for the button: does nothing now
    if (QLatin1String(name) == QLatin1String("btnDownAlbum")) window_->DownloadEnded();
    else window_->ListingEnded();
    Pump();
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(selall->GetCheck());
  }
  ClearAlbumList(*engine_);
}

}  // namespace
}  // namespace rivadov
