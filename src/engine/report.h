// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// ReportMessage: the one reporting operation of the program.
#pragma once

#include <string>

#include "core/lang_text.h"

namespace rivadov {

class Engine;

enum ReportFlags : int {
  kReportBox = 1,      // a message box of the given kind (WindowPort::ShowMessage)
  kReportBalloon = 2,  // a tray balloon
  kReportStatus = 4,   // the status line
};

// Always writes a line to the engine's log; then status line, balloon and box
// as the flags say, through the engine's window port. With the box flag and no
// window port, a plain box with an empty caption shows the text. Returns the
// box result (0 without a box).
int ReportMessage(Engine& engine, const std::string& text, int flags, int kind = 0);
// The same with the log's own words and the screen's (language pack) text.
int ReportMessage(Engine& engine, const ReportText& text, int flags, int kind = 0);

}  // namespace rivadov
