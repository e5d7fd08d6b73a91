// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PopupMenu: the skinned popup menu. It is built from a menu layout ("menu.xml",
// "menushare.xml", "menulist.xml") with the owner window's creation callback,
// opens at the cursor, stays fully on the screen it opens on, and draws its
// translucent frame from "menu_bk.png" around the 8-pixel margin of the layout.
//
// It reports to the owner through the anchor control's paint manager:
//   "menuinit"  posted once when built (sender: the menu's root, menuKind: its
//               kind, menuManager: the menu's paint manager);
//   "menuitem"  posted for each pick (sender: the picked control of the menu).
// It closes on a pick, on Escape and when the focus goes to another window, and
// is deleted only after the owner has handled the "menuitem" it posted.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

#include "toolkit/window_base.h"

namespace rivadov {

class ListContainerElement;

class Control;

// Where a menu of `size` whose top left corner is wanted at `pos` is put inside
// `area` (the available geometry of its screen). A menu that reaches past the
// bottom is lifted so its bottom is on the area's bottom, or put at the area's
// top when it is as high as the area or higher; likewise for the right edge.
// A corner left of or above the area is brought onto it.
QPoint PlaceMenu(const QRect& area, const QPoint& pos, const QSize& size);

// Whether the window system blends translucent windows with what is behind
// them (on X only under a compositing manager; elsewhere always).
bool TranslucentWindowsAreBlended();

// Menu kinds, handed to the owner with "menuinit".
enum MenuKind { kMainMenu = 0, kShareMenu = 1, kAlbumListMenu = 2 };

class PopupMenu : public SkinWindow {
  Q_OBJECT

 public:
  // `owner` builds the owner's custom elements; `anchor` is the control the menu
  // is opened for (its paint manager is the owner's).
  PopupMenu(const QString& layout, int kind, BuilderCallback* owner, Control* anchor, QWidget* parent);
  ~PopupMenu() override;

  QString GetSkinFile() const override { return layout_; }
  QString GetWindowClassName() const override { return QStringLiteral("MenuWnd"); }
  Control* CreateControl(const QString& element) override;
  void Notify(const Notification& msg) override;

  int Kind() const { return kind_; }
  Control* Anchor() const { return anchor_; }
  // Builds the layout, tells the owner, places the menu with its top left corner
  // at `pos` (screen coordinates) and shows it. A layout whose content cannot be
  // built gives an empty menu of the layout's size; false (nothing shown) when
  // not even the size could be read.
  bool Popup(const QPoint& pos);
  // Closes the menu after the current event.
  void CloseMenu();

  // The frame around the menu: the soft frame of "menu_bk.png" in the 8-pixel
  // margin where translucent windows are blended, else a plain line.
  static constexpr int kFrameMargin = 8;
  static const char kFrameImage[];
  bool HasSoftFrame() const { return blended_; }

  // The menu's keys: Up, Down, Home and End move over the enabled items,
  // Return, Enter or Space choose the one reached, Escape closes. False for
  // any other key.
  bool HandleKey(int key);
  // The enabled items shown, from top to bottom.
  std::vector<ListContainerElement*> Items() const;

 protected:
  void UpdateWindowShape() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PostToOwner(const Notification& msg);
  void PostToOwner(Control* sender, const QString& type);

  QString layout_;
  int kind_;
  BuilderCallback* owner_;
  QPointer<Control> anchor_;
  QRect PlainFrame() const;

  bool wasActive_ = false;
  bool closing_ = false;
  bool blended_ = true;
};

// Opens the menu `layout` of `kind` for `owner` at the cursor. Nothing is shown
// (null) when the anchor is missing or the layout has not even a size. The menu
// deletes itself once closed.
PopupMenu* ShowPopupMenu(const QString& layout, int kind, SkinWindow* owner, Control* anchor);
// The same at a given screen point.
PopupMenu* ShowPopupMenuAt(const QString& layout, int kind, SkinWindow* owner, Control* anchor,
                          const QPoint& pos);

}  // namespace rivadov
