// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notifications: what a control tells its window ("click", "itemselect", ...).
// Every notification of a window's controls reaches the one Notify of that window.

#include <QString>

#include <cstdint>

namespace rivadov {

class Control;

// Type names in use.
namespace notify_type {
inline constexpr const char kClick[] = "click";
inline constexpr const char kWindowInit[] = "windowinit";
inline constexpr const char kItemSelect[] = "itemselect";    // wParam new index, lParam previous
inline constexpr const char kSelectChanged[] = "selectchanged";
inline constexpr const char kTextChanged[] = "textchanged";  // only for changes the user makes
inline constexpr const char kReturn[] = "return";
inline constexpr const char kMenu[] = "menu";                // right click on a control with `menu`
inline constexpr const char kHeaderClick[] = "headerclick";
inline constexpr const char kItemClick[] = "itemclick";      // before "itemselect"
inline constexpr const char kSetFocus[] = "setfocus";
inline constexpr const char kKillFocus[] = "killfocus";
inline constexpr const char kMenuInit[] = "menuinit";        // posted by menus
inline constexpr const char kMenuItem[] = "menuitem";        // posted by menus
}  // namespace notify_type

struct TNotify {
  QString type;
  Control* sender = nullptr;
  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// Receives the notifications of a paint manager (a window, a menu).
class INotify {
 public:
  virtual ~INotify() = default;
  virtual void Notify(const TNotify& msg) = 0;
};

}  // namespace rivadov
