// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_wall_port.h"

#include "engine/engine.h"
#include "ui/main_window.h"

namespace rivadov {

WindowWallPort::WindowWallPort(Engine& engine, MainWindow* window, PostFunction post)
    : engine_(engine), window_(window), post_(std::move(post)) {
  engine_.Walls().SetPort(this);
}

WindowWallPort::~WindowWallPort() { Detach(); }

void WindowWallPort::Detach() {
  // Only the first call clears the engine's port, so the destructor's later call does nothing
  // after an explicit Detach.
  if (!attached_) return;
  attached_ = false;
  engine_.Walls().SetPort(nullptr);
}

void WindowWallPort::WallMet(const OpenWall& wall, bool first) {
  // The wall is captured by value and runs later on the window thread; the QPointer turns null if
  // the window closed meanwhile.
  post_([window = window_, wall, first] {
    if (window) window->ShowWall(wall, first);
  });
}

void WindowWallPort::WallEnded(const std::string& host, WallVerdict) {
  // The verdict is dropped; the window only learns which host's wall ended.
  post_([window = window_, host] {
    if (window) window->EndWall(host);
  });
}

}  // namespace rivadov
