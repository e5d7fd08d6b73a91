// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// --wait-walls: the command line's way past a site's wall. It prints the
// address to open (in the program's login page, or in any browser whose
// cookies are then saved to the program folder's cookie file), watches that
// file, and when someone else's cookies arrive there takes them into the
// requests' jar and lets the waiting work go on. With a bound, a wall not
// passed within it is skipped: its waiting pictures fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/wall_gate.h"

namespace rivadov {
class Engine;
}

namespace rivadov::cli {

class CliWallWatch : public WallPort {
 public:
  // Installs itself as the engine's wall port; `bound` zero waits until Ctrl-C.
  explicit CliWallWatch(Engine& engine, std::chrono::seconds bound);
  // Takes itself away and ends its watch.
  ~CliWallWatch() override;
  CliWallWatch(const CliWallWatch&) = delete;
  CliWallWatch& operator=(const CliWallWatch&) = delete;

  void WallMet(const OpenWall& wall, bool first) override;
  void WallEnded(const std::string& host, WallVerdict verdict) override;
  // A list file's lines wait too: the person asked for it.
  bool WaitsInBatch() const override { return true; }

  // How often the cookie file is looked at.
  static constexpr std::chrono::milliseconds kPollInterval{200};

 private:
  void Watch();
  void Say(const std::string& text);

  Engine& engine_;
  const std::chrono::seconds bound_;
  std::string cookieFile_;
  std::optional<std::string> stamp_;  // the cookie file when the watch began
  std::uint64_t taken_ = 0;           // the jar's intake from the file then
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace rivadov::cli
