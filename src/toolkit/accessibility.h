// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Assistive technology: every control is described to Qt's accessibility layer
// with a role from its toolkit class, its text as name, its tool tip as
// description, the checked state of options and check boxes, and a press action
// for buttons.

namespace rivadov {

// Installs the accessibility factory once (called by the first paint manager).
void InstallControlAccessibility();

}  // namespace rivadov
