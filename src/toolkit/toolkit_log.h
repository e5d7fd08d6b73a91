// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fault reports of the toolkit (bad layout, missing image, broken archive).
// The toolkit does not depend on the program's log: the program installs a hook
// (usually forwarding to WriteLog); without one, reports go to qWarning.

#include <QString>

#include <functional>

namespace rivadov {

using ToolkitLogHook = std::function<void(const QString& text)>;

// Replaces the hook; an empty hook restores the default (qWarning). Returns the old one.
ToolkitLogHook SetToolkitLogHook(ToolkitLogHook hook);

// Reports one fault. Called on the window thread.
void ToolkitLog(const QString& text);

}  // namespace rivadov
