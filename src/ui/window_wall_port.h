// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's side of the wall gate (engine/wall_gate.h): a wall met by a
// download is handed to the main window, which opens the login page on the
// wall's address with a bar that says what waits for it (MainWindow::ShowWall).
// The gate calls on the job's threads; every call is posted to the window
// thread and never waits.
#pragma once

#include <QPointer>

#include <functional>
#include <string>

#include "engine/wall_gate.h"

namespace rivadov {

class MainWindow;
class Engine;

class WindowWallPort : public WallPort {
 public:
  // Hands a call to the window thread (the window port's Post: nothing runs
  // once the window has closed).
  using PostFunction = std::function<void(std::function<void()>)>;

  // Installs itself as `engine`'s wall port for `window`. Window thread.
  WindowWallPort(Engine& engine, MainWindow* window, PostFunction post);
  // Takes itself away if Detach was not called.
  ~WindowWallPort() override;
  WindowWallPort(const WindowWallPort&) = delete;
  WindowWallPort& operator=(const WindowWallPort&) = delete;

  // Takes itself away from the engine: walls met from now on are not waited
  // at. A job may still be inside a call the gate made before, so the object
  // itself stays until the engine's jobs have ended.
  void Detach();

  void WallMet(const OpenWall& wall, bool first) override;
  void WallEnded(const std::string& host, WallVerdict verdict) override;

 private:
  Engine& engine_;
  QPointer<MainWindow> window_;
  PostFunction post_;
  bool attached_ = true;
};

}  // namespace rivadov
