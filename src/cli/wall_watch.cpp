// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/wall_watch.h"

#include "engine/engine.h"
#include "engine/report.h"
#include "platform/cookie_jar.h"
#include "platform/files.h"

namespace rivadov::cli {

CliWallWatch::CliWallWatch(Engine& engine, std::chrono::seconds bound)
    : engine_(engine), bound_(bound), cookieFile_(web::CookieJarFilePath()) {
  web::InitCookieJar();
  // What the file and the jar are now, before any wall can be met: a change
  // that comes later, however soon, is a change.
  stamp_ = FileChangeStamp(cookieFile_);
  taken_ = web::CookiesTakenFromFile();
  engine_.Walls().SetPort(this);
  thread_ = std::thread([this] { Watch(); });
}

CliWallWatch::~CliWallWatch() {
  engine_.Walls().SetPort(nullptr);
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CliWallWatch::Say(const std::string& text) { ReportMessage(engine_, text, kReportStatus | kReportBalloon); }

void CliWallWatch::WallMet(const OpenWall& wall, bool first) {
  if (!first) return;
  std::string text = "A verification page of " + wall.host + " stands before its pictures; its work waits. Open " +
                     wall.address + " in the program's login page (or in a browser whose cookies you then save to " +
                     (cookieFile_.empty() ? std::string("the program folder's cookies.txt") : cookieFile_) +
                     "): the work goes on when that file changes";
  text += bound_.count() > 0 ? ", or fails after " + std::to_string(bound_.count()) + " s." : " (Ctrl-C stops).";
  Say(text);
}

void CliWallWatch::WallEnded(const std::string& host, WallVerdict verdict) {
  if (verdict == WallVerdict::kPassed) Say("The cookie file changed: the work for " + host + " goes on.");
}

void CliWallWatch::Watch() {
  std::optional<std::string> stamp = stamp_;
  std::uint64_t taken = taken_;
  std::unique_lock lock(mutex_);
  while (!ending_) {
    wake_.wait_for(lock, kPollInterval);
    if (ending_) break;
    lock.unlock();
    WallGate& gate = engine_.Walls();
    // The file's change time first: it is read only when it changed.
    if (std::optional<std::string> now = FileChangeStamp(cookieFile_); now != stamp) {
      stamp = now;
      if (!cookieFile_.empty()) web::ReloadCookieJarFile();
    }
    const std::vector<OpenWall> open = gate.Open();
    // Cookies someone else wrote came in (here, or when the jar saved itself
    // over the changed file): every wall is worth another try.
    if (const std::uint64_t now = web::CookiesTakenFromFile(); now != taken) {
      taken = now;
      if (!open.empty()) {
        engine_.LogText("log_cookie_file_gained", "the cookie file gained cookies: the waiting work goes on");
        gate.ContinueAll();
      }
    } else if (bound_.count() > 0) {
      const auto now = std::chrono::steady_clock::now();
      for (const OpenWall& wall : open)
        if (now - wall.since >= bound_ && gate.Skip(wall.host))
          Say("The verification page of " + wall.host + " was not passed within " + std::to_string(bound_.count()) +
              " s: its waiting pictures fail.");
    }
    lock.lock();
  }
}

}  // namespace rivadov::cli
