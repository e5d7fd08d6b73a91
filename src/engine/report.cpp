// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/report.h"

#include "core/log.h"
#include "engine/window_port.h"
#include "platform/message_box.h"

namespace rivadov {

int ReportMessage(const std::string& text, int flags, int kind) { return ReportMessage(ReportText{text, text}, flags, kind); }

int ReportMessage(const ReportText& text, int flags, int kind) {
  WriteLog(text.log);
  FramePort& port = GetFramePort();
  if (flags & kReportStatus) port.SetStatusText(text.screen);
  if (flags & kReportBalloon) port.ShowTrayBalloon(text.screen);
  if (flags & kReportBox) {
    if (HasWindowPort()) return port.ShowMessage(text.screen, kind);
    return ShowMessageBox(text.screen, "", kBoxOk);
  }
  return 0;
}

}  // namespace rivadov
