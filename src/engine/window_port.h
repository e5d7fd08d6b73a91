// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window port: the one seam between the engine and a window.
//
// A window serves three concerns, each its own interface so that every job
// sees only what it calls: the frame (frame_port.h: status line, boxes,
// balloons, title, promotion), the album view (album_port.h: the jobs' notices
// and tiles) and the browser (browser_port.h: what scripts ask of the shown
// page). A front end implements all three in one object, the window port, and
// installs it in its engine (Engine::SetWindowPort). The desktop program runs
// each call on the window thread; the command line runs it on the calling
// thread and prints; tests record the calls.
#pragma once

#include "engine/album_port.h"
#include "engine/browser_port.h"
#include "engine/frame_port.h"

namespace rivadov {

class Engine;

class WindowPort : public FramePort, public AlbumPort, public BrowserPort {
 public:
  ~WindowPort() override = default;
};

// A port with no window: texts go nowhere, boxes answer 0, listings still keep
// the engine's state right.
class NullWindowPort : public WindowPort {
 public:
  explicit NullWindowPort(Engine& engine) : engine_(engine) {}
  int ShowMessage(const std::string&, int) override { return 0; }
  void SetStatusText(const std::string&) override {}
  void ShowTrayBalloon(const std::string&) override {}
  bool HasMainWindow() const override { return false; }
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;

 private:
  Engine& engine_;
};

}  // namespace rivadov
