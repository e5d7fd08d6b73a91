// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/report.h"

#include "engine/engine.h"
#include "platform/message_box.h"

namespace rivadov {

// The log and the screen get the same text.
int ReportMessage(Engine& engine, const std::string& text, int flags, int kind) {
  return ReportMessage(engine, ReportText{text, text}, flags, kind);
}

int ReportMessage(Engine& engine, const ReportText& text, int flags, int kind) {
  engine.WriteLog(text.log);
  FramePort& port = engine.Frame();
  if (flags & kReportStatus) port.SetStatusText(text.screen);
  if (flags & kReportBalloon) port.ShowTrayBalloon(text.screen);
  if (flags & kReportBox) {
    // With a window port, the box is the port's, of `kind`. Otherwise it is the engine's own OK
    // box, where `kind` plays no part.
    if (engine.HasWindowPort()) return port.ShowMessage(text.screen, kind);
    return engine.ShowBox(text.screen, "", kBoxOk);
  }
  return 0;
}

}  // namespace rivadov
