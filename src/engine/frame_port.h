// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's share of the window port: status line, boxes, balloons, title,
// promotion button and the window itself. The reports and the update check
// talk to it.
//
// Each call is one thing the window does for the engine (their numbers in
// traces: WindowMessage, window_port.h).
// "Sent" calls return after the window has handled them: the calling worker
// waits. "Posted" calls are queued and return at once. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>

namespace rivadov {

class FramePort {
 public:
  virtual ~FramePort() = default;

  // Sent: the promotion button shows `name` (text before the
  // first "|", tool tip after it) and keeps `address` to open on a click.
  virtual void SetPromotion(const std::string& name, const std::string& address) { (void)name, (void)address; }

  // Posted: the window starts its 3-second promotion timer (timer 2), which shows
  // NextPromotion() (app/app_info.h) on every tick. Started when the
  // promotion list holds two or more entries; it runs until the window ends.
  virtual void StartPromotionRotation() {}

  // Sent: ShowMessage with a message kind (message_kinds.h);
  // returns the box result (0 when no box is shown).
  virtual int ShowMessage(const std::string& text, int kind) = 0;

  // Sent: the status line shows the text.
  virtual void SetStatusText(const std::string& text) = 0;

  // Sent: the title label shows the text.
  virtual void SetTitleText(const std::string& text) { (void)text; }

  // Posted: show, restore and raise the window.
  virtual void ShowAndRaise() {}

  // Posted: the new-version label becomes visible.
  virtual void ShowNewVersionLabel() {}

  // The tray balloon (flag 2 of ReportMessage), titled with the product name.
  virtual void ShowTrayBalloon(const std::string& text) = 0;

  // Whether a main window exists (the desktop program). Without one, script
  // boxes only go to the log and browser requests answer at once.
  virtual bool HasMainWindow() const = 0;

  // Posted: `call` runs later on the window thread, unless the window has
  // closed by then. False when the port has no window thread to post to (the
  // caller then queues the call itself).
  virtual bool PostToWindow(const std::function<void()>& call) {
    (void)call;
    return false;
  }
};

}  // namespace rivadov
