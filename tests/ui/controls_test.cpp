// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Controls as the windows use them: notifications, states, combo, edit, list,
// tab and tile layouts, positions and size handlers.

#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/list.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window_base.h"
#include "ui_support.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// The layout every test builds. It has a row marked `menu="true"` holding a button, two options in
// group g, a check box, a plain label, an edit and a combo. Below it come a list with one header
// item and two elements, a tab layout starting on page 1 of three, and an empty tile layout with
// 150-wide items and a 5-pixel inset at left and right.
const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VerticalLayout name="root">
  <HorizontalLayout name="row" height="30" menu="true">
    <Button name="btnA" width="60" text="A"/>
    <Option name="opt1" width="40" group="g" selected="true"/>
    <Option name="opt2" width="40" group="g"/>
    <CheckBox name="chk" width="40"/>
    <Label name="lblPlain" width="40" text="plain"/>
    <Edit name="edt" width="100"/>
    <Combo name="cmb" width="100"/>
  </HorizontalLayout>
  <List name="lst" height="90">
    <ListHeader height="20"><ListHeaderItem name="hdr" width="80"/></ListHeader>
    <ListContainerElement name="item0" height="20"><Label text="zero"/></ListContainerElement>
    <ListContainerElement name="item1" height="20"><Label name="lblItem1" text="one"/></ListContainerElement>
  </List>
  <TabLayout name="tabs" height="40" selectedid="1">
    <Control name="page0"/><Control name="page1"/><Control name="page2"/>
  </TabLayout>
  <TileLayout name="tiles" itemsize="150,0" inset="5,0,5,0"/>
</VerticalLayout>)";

// One record per Notify call. It copies the notification's fields so that tests can inspect them
// after the sender has changed, been renamed or been removed.
struct Seen {
  QString type;
  QString sender;
  int index;
  int previousIndex;
  QPoint screenPoint;
  bool checked;  // state of a check box or option when the notification arrived
};

// Records every notification in `seen`, in arrival order. The skin file is empty because the
// fixture builds the layout from kLayout itself.
class TestWindow : public SkinWindow {
 public:
  QString GetSkinFile() const override { return QString(); }
  // `checked` is filled only when qobject_cast finds an Option, so it stays false for any other
  // sender. A null sender is recorded with an empty name.
  void Notify(const Notification& msg) override {
    bool checked = false;
    if (auto* o = qobject_cast<Option*>(msg.sender)) checked = o->IsSelected();
    seen.push_back({msg.type, msg.sender ? msg.sender->Name() : QString(), msg.index, msg.previousIndex, msg.screenPoint, checked});
  }
  std::vector<Seen> seen;
};

// Builds kLayout into the window's paint manager, makes it the root, shows the window at 800x600
// and places the root over the whole window rect.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = LayoutBuilder::BuildXml(QByteArray(kLayout), QStringLiteral("controls"), &window_.GetPaintManager(),
                                    nullptr, &window_);
    ASSERT_TRUE(root_);
    window_.GetPaintManager().SetRoot(root_);
    window_.resize(800, 600);
    window_.show();
    root_->PlaceAt(window_.rect());
    Pump();
    // Cleared after the Pump so that notifications caused by showing and placing the layout do not
    // count in any test.
    window_.seen.clear();
  }
  // Returns null when no control has that name or when the control is not a T.
  template <class T>
  T* Find(const char* name) {
    return qobject_cast<T*>(window_.FindControl(QLatin1String(name)));
  }
  // Gives "type:sender" strings and skips setfocus and killfocus. Focus notifications come along
  // with clicks, and including them would make the expected sequences depend on focus handling.
  std::vector<QString> Types() const {
    std::vector<QString> t;
    for (const Seen& s : window_.seen) {
      if (s.type != QLatin1String("setfocus") && s.type != QLatin1String("killfocus")) {
        t.push_back(s.type + QLatin1Char(':') + s.sender);
      }
    }
    return t;
  }
  TestWindow window_;
  Control* root_ = nullptr;
};

TEST_F(ControlsTest, ClickComesBeforeTheStateChanges) {
  QTest::mouseClick(Find<Button>("btnA"), Qt::LeftButton);
  auto* chk = Find<CheckBox>("chk");
  QTest::mouseClick(chk, Qt::LeftButton);
  EXPECT_TRUE(chk->GetCheck());
  QTest::mouseClick(Find<Option>("opt2"), Qt::LeftButton);
  EXPECT_TRUE(Find<Option>("opt2")->IsSelected());
  EXPECT_FALSE(Find<Option>("opt1")->IsSelected());  // one of the group at a time

  const std::vector<QString> expected = {
      "click:btnA", "click:chk", "selectchanged:chk", "click:opt2", "selectchanged:opt2"};
  ASSERT_EQ(Types(), expected);
  std::vector<Seen> clicks;
  for (const Seen& s : window_.seen) {
    if (s.type == QLatin1String("click") || s.type == QLatin1String("selectchanged")) clicks.push_back(s);
  }
  // The five entries follow `expected`: [1] is click:chk, [2] is selectchanged:chk and [3] is
  // click:opt2. So the state read at click time is still the old one.
  ASSERT_EQ(clicks.size(), 5u);
  EXPECT_FALSE(clicks[1].checked);  // the box was still unchecked at "click"
  EXPECT_TRUE(clicks[2].checked);
  EXPECT_FALSE(clicks[3].checked);
  // Buttons take the focus when pressed (the album preview keeps track of it).
  EXPECT_EQ(window_.seen.back().type, QStringLiteral("selectchanged"));
  // This scans the raw `seen` list, because Types() filters out setfocus.
  bool focus_seen = false;
  for (const Seen& s : window_.seen) focus_seen |= s.type == QLatin1String("setfocus") && s.sender == QLatin1String("opt2");
  EXPECT_TRUE(focus_seen);

  // A disabled button sends nothing; a press released outside is no click.
  window_.seen.clear();
  Find<Button>("btnA")->SetEnabled(false);
  QTest::mouseClick(Find<Button>("btnA"), Qt::LeftButton);
  Find<Button>("btnA")->SetEnabled(true);
  QTest::mousePress(Find<Button>("btnA"), Qt::LeftButton);
  // (-5,-5) lies outside the button's rect, so the release does not complete a click.
  QTest::mouseRelease(Find<Button>("btnA"), Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_TRUE(Types().empty());
}

// Text set by the program sends nothing, while each typed character sends its own textchanged and
// Return sends return.
TEST_F(ControlsTest, EditReportsOnlyTheUsersChanges) {
  auto* edit = Find<Edit>("edt");
  edit->SetText(QStringLiteral("set by the program"));
  EXPECT_TRUE(window_.seen.empty());
  // Emptied before focusing so that typing "ab" yields exactly two textchanged and a text of "ab".
  edit->SetText(QString());
  edit->LineEdit()->setFocus();
  window_.seen.clear();
  QTest::keyClicks(edit->LineEdit(), QStringLiteral("ab"));
  QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  const std::vector<QString> expected = {"textchanged:edt", "textchanged:edt", "return:edt"};
  EXPECT_EQ(Types(), expected);
  EXPECT_EQ(edit->Text(), QStringLiteral("ab"));

  // With a limit of 3, typing "cdef" after "ab" keeps only "c" and drops the rest, giving "abc".
  edit->SetMaxChar(3);
  QTest::keyClicks(edit->LineEdit(), QStringLiteral("cdef"));
  EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
  edit->SetReadOnly(true);
  window_.seen.clear();
  QTest::keyClicks(edit->LineEdit(), QStringLiteral("x"));
  EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
  EXPECT_TRUE(window_.seen.empty());
}

// InsertItem accepts index 0 with two items present but refuses 9, which is past the count.
// SelectItem clamps a too-large index to the last item: 7 with three items selects 2.
TEST_F(ControlsTest, ComboSelectionRules) {
  auto* combo = Find<Combo>("cmb");
  combo->AddItem(QStringLiteral("5"));
  combo->AddItem(QStringLiteral("10"));
  EXPECT_TRUE(combo->InsertItem(0, QStringLiteral("1")));
  EXPECT_FALSE(combo->InsertItem(9, QStringLiteral("x")));
  ASSERT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_FALSE(combo->SelectItem(-1));         // negative: nothing
  EXPECT_TRUE(combo->SelectItem(7));           // past the end: the last
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_EQ(combo->Text(), QStringLiteral("10"));
  EXPECT_TRUE(combo->SelectItem(2));           // unchanged: no notification
  EXPECT_TRUE(combo->SelectItem(0));
  // Exactly two itemselect notifications arrive, from SelectItem(7) and SelectItem(0). Repeating
  // SelectItem(2) sent nothing.
  ASSERT_EQ(window_.seen.size(), 2u);
  EXPECT_EQ(window_.seen[0].type, QStringLiteral("itemselect"));
  EXPECT_EQ(window_.seen[0].index, 2);
  EXPECT_EQ(window_.seen[0].previousIndex, -1);       // first selection: previous -1
  EXPECT_EQ(window_.seen[1].index, 0);
  EXPECT_EQ(window_.seen[1].previousIndex, 2);
  EXPECT_TRUE(combo->RemoveItem(0));           // the selected item goes: no selection
  EXPECT_EQ(combo->GetCurSel(), -1);
  // After index 0 goes, "5" and "10" remain, with "10" at index 1. An index past the end gives an
  // empty string.
  EXPECT_EQ(combo->GetItemText(1), QStringLiteral("10"));
  EXPECT_EQ(combo->GetItemText(5), QString());
}

TEST_F(ControlsTest, ListItemsHeaderAndContextMenu) {
  // The press alone yields itemclick from the element and then itemselect from the list, with
  // index 1 and previous index -1. The header click then adds headerclick.
  QTest::mousePress(Find<Control>("item1"), Qt::LeftButton);
  QTest::mouseClick(Find<Control>("hdr"), Qt::LeftButton);
  ASSERT_EQ(window_.seen.size(), 3u);
  EXPECT_EQ(window_.seen[0].type + window_.seen[0].sender, QStringLiteral("itemclickitem1"));
  EXPECT_EQ(window_.seen[1].type + window_.seen[1].sender, QStringLiteral("itemselectlst"));
  EXPECT_EQ(window_.seen[1].index, 1);
  EXPECT_EQ(window_.seen[1].previousIndex, -1);
  EXPECT_EQ(window_.seen[2].type + window_.seen[2].sender, QStringLiteral("headerclickhdr"));
  EXPECT_EQ(Find<List>("lst")->GetItemCount(), 2);
  EXPECT_EQ(Find<List>("lst")->GetItemAt(0)->Name(), QStringLiteral("item0"));

  // A right click on a control without `menu` reaches the nearest container with it.
  window_.seen.clear();
  // The event's local position is (2,2) and its global position is (12,34). The menu notification
  // must carry the global one.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(12, 34));
  QApplication::sendEvent(Find<Control>("lblPlain"), &event);
  ASSERT_EQ(window_.seen.size(), 1u);
  EXPECT_EQ(window_.seen[0].type + window_.seen[0].sender, QStringLiteral("menurow"));
  EXPECT_EQ(window_.seen[0].screenPoint, QPoint(12, 34));  // where the click was on the screen
}

// selectedid="1" shows only page1. Selecting moves visibility to the chosen page, and index 3 is
// refused because there are only three pages.
TEST_F(ControlsTest, TabAndTileLayouts) {
  auto* tabs = Find<TabLayout>("tabs");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(Find<Control>("page0")->IsVisible());
  EXPECT_TRUE(Find<Control>("page1")->IsVisible());
  EXPECT_TRUE(tabs->SelectItem(2));
  EXPECT_FALSE(Find<Control>("page1")->IsVisible());
  EXPECT_TRUE(Find<Control>("page2")->IsVisible());
  EXPECT_FALSE(tabs->SelectItem(3));

  auto* tiles = Find<TileLayout>("tiles");
  for (int i = 0; i < 7; ++i) {
    auto* tile = new Control;
    tile->SetFixedWidth(150);
    tile->SetFixedHeight(100);
    tiles->Add(tile);
  }
  Pump();
  EXPECT_EQ(tiles->Count(), 7);
  // The 800-wide window minus the 5+5 inset leaves 790, and 790/150 = 5 columns. So the sixth tile
  // (index 5) wraps to the second row, directly under the first. Its top is first.bottom()+1
  // because QRect::bottom is top+height-1.
  EXPECT_EQ(tiles->Columns(), 790 / 150);
  const QRect first = tiles->ItemAt(0)->geometry();
  const QRect sixth = tiles->ItemAt(5)->geometry();
  EXPECT_EQ(first.size(), QSize(150, 100));
  EXPECT_EQ(sixth.top(), first.bottom() + 1);  // second row
  EXPECT_EQ(sixth.left(), first.left());
  tiles->RemoveAll();
  Pump();
  EXPECT_EQ(tiles->Count(), 0);
}

TEST_F(ControlsTest, SizeHandlersAndWindowPositions) {
  auto* edit = Find<Edit>("edt");
  auto* combo = Find<Combo>("cmb");
  int calls = 0;
  // The handler runs each time the root is placed. It fits the edit inside the combo: 4 px in from
  // the left, 2 px in from the top and bottom, and stopping 30 px short of the right edge.
  edit->AddSizeHandler([&](Control& self) {
    ++calls;
    const QRect c = combo->GetPos();
    self.SetPos(QRect(QPoint(c.left() + 4, c.top() + 2), QPoint(c.right() - 30, c.bottom() - 2)));
  });
  root_->PlaceAt(QRect(0, 0, 700, 600));  // the container places everything again
  EXPECT_GT(calls, 0);
  const QRect c = combo->GetPos();
  EXPECT_EQ(edit->GetPos(), QRect(QPoint(c.left() + 4, c.top() + 2), QPoint(c.right() - 30, c.bottom() - 2)));
  // ControlAt hit-tests a point in window coordinates. A point at a control's centre must find
  // that control, reported by its class name.
  EXPECT_EQ(window_.ControlAt(Find<Button>("btnA")->GetPos().center())->ClassName(), QStringLiteral("ButtonUI"));
  EXPECT_EQ(window_.ControlAt(Find<Control>("lblPlain")->GetPos().center())->ClassName(), QStringLiteral("LabelUI"));
}

TEST_F(ControlsTest, NamesAttributesAndPostedNotifications) {
  PaintManager& pm = window_.GetPaintManager();
  auto* button = Find<Button>("btnA");
  // The attribute value is stored and read back as the same string.
  button->SetAttribute(QStringLiteral("bkimage"), QStringLiteral("https://rivadov.example/"));
  EXPECT_EQ(button->GetAttribute(QStringLiteral("bkimage")), QStringLiteral("https://rivadov.example/"));
  button->SetUserData(QStringLiteral("itemelement"));
  button->SetTag(42);
  EXPECT_EQ(button->UserData(), QStringLiteral("itemelement"));
  EXPECT_EQ(button->Tag(), 42);

  // Duplicate names: the first one is found; a renamed control moves to its new name.
  Find<Control>("opt2")->SetName(QStringLiteral("opt1"));
  EXPECT_EQ(pm.FindControl(QStringLiteral("opt1"))->ClassName(), QStringLiteral("OptionUI"));
  EXPECT_EQ(pm.FindControl(QStringLiteral("opt1")), qobject_cast<Container*>(root_)->FindSubControl(QStringLiteral("opt1")));
  button->SetName(QStringLiteral("albumpre"));
  EXPECT_EQ(pm.FindControl(QStringLiteral("btnA")), nullptr);
  EXPECT_EQ(pm.FindControl(QStringLiteral("albumpre")), button);

  // Posted: delivered after the current event; dropped when the sender was removed.
  auto* list = Find<List>("lst");
  Control* item = list->GetItemAt(0);
  Notification fromButton;
  fromButton.type = QStringLiteral("itemselect");
  fromButton.sender = button;
  fromButton.index = 1;
  fromButton.previousIndex = 2;
  Notification fromItem = fromButton;
  fromItem.sender = item;
  fromItem.index = 3;
  fromItem.previousIndex = 4;
  // With `true` the notification is posted, not sent, so nothing arrives until Pump. Removing the
  // item in the meantime also drops its name lookup and its pending notification. Only the
  // button's notification is delivered, with its index and previous index unchanged.
  pm.SendNotify(fromButton, true);
  pm.SendNotify(fromItem, true);
  EXPECT_TRUE(window_.seen.empty());
  list->Remove(item);
  EXPECT_EQ(pm.FindControl(QStringLiteral("item0")), nullptr);
  Pump();
  ASSERT_EQ(window_.seen.size(), 1u);
  EXPECT_EQ(window_.seen[0].sender, QStringLiteral("albumpre"));
  EXPECT_EQ(window_.seen[0].index, 1);
  EXPECT_EQ(window_.seen[0].previousIndex, 2);
}

// The accessible name comes from the button's text and the description from its tooltip. The press
// action must notify a click, just as a mouse click does.
TEST_F(ControlsTest, AssistiveTechnologySeesRolesNamesAndStates) {
  auto* button = Find<Button>("btnA");
  button->SetToolTip(QStringLiteral("does A"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("A"));
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("does A"));
  ASSERT_NE(a->actionInterface(), nullptr);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(Types(), std::vector<QString>{QStringLiteral("click:btnA")});

  auto* chk = Find<CheckBox>("chk");
  chk->SetCheck(true);
  QAccessibleInterface* c = QAccessible::queryAccessibleInterface(chk);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->role(), QAccessible::CheckBox);
  // After SetCheck(true), the check box reports itself both as checkable and as checked.
  EXPECT_TRUE(c->state().checkable);
  EXPECT_TRUE(c->state().checked);
}

}  // namespace
}  // namespace rivadov
