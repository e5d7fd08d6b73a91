// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notifications: what a control tells its window ("click", "itemselect", ...).
// Every notification of a window's controls reaches the one Notify of that window.

#include <QPoint>
#include <QString>

namespace rivadov {

class Control;
class PaintManager;

// Type names in use.
namespace notify_type {
inline constexpr const char kClick[] = "click";
inline constexpr const char kWindowInit[] = "windowinit";
inline constexpr const char kItemSelect[] = "itemselect";    // index, previousIndex
inline constexpr const char kSelectChanged[] = "selectchanged";
inline constexpr const char kTextChanged[] = "textchanged";  // only for changes the user makes
inline constexpr const char kReturn[] = "return";
inline constexpr const char kMenu[] = "menu";                // right click on a control with `menu`: screenPoint
inline constexpr const char kHeaderClick[] = "headerclick";
inline constexpr const char kItemClick[] = "itemclick";      // before "itemselect"
inline constexpr const char kSetFocus[] = "setfocus";
inline constexpr const char kKillFocus[] = "killfocus";
inline constexpr const char kMenuInit[] = "menuinit";        // posted by menus: menuKind, menuManager
inline constexpr const char kMenuItem[] = "menuitem";        // posted by menus
}  // namespace notify_type

// One notification. Besides its type and sender it carries what its kind
// tells; the other fields keep their defaults.
struct Notification {
  QString type;
  Control* sender = nullptr;
  // "itemselect": the item selected now, and the one selected before (-1 when
  // nothing was).
  int index = -1;
  int previousIndex = -1;
  // "menu": where the right click was, in screen coordinates.
  QPoint screenPoint;
  // "menuinit": the kind the menu was opened with (the owner's own numbers),
  // and the paint manager of the menu's controls.
  int menuKind = 0;
  PaintManager* menuManager = nullptr;
};

// Receives the notifications of a paint manager (a window, a menu).
class INotify {
 public:
  virtual ~INotify() = default;
  virtual void Notify(const Notification& msg) = 0;
};

}  // namespace rivadov
