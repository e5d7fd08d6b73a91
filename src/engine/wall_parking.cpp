// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/wall_parking.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/picture_fetch.h"
#include "engine/report.h"
#include "engine/wall_gate.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

// The host a picture's work is kept under at a wall: its address's (the
// fallback's when it has none).
std::string PictureHost(const PhotoRecord& p) { return WallHostOf(p.url.empty() ? p.fallbackUrl : p.url); }

}  // namespace

WallParking::WallParking(Engine& engine, bool batch, RunSteps steps)
    : engine_(engine), batch_(batch), steps_(std::move(steps)), waits_(engine.Walls()) {}

bool WallParking::Park(AlbumRun& a, int k, const std::string& address) {
  WallGate& gate = engine_.Walls();
  if (!gate.CanWait(batch_)) return false;
  const std::string host = PictureHost(*a.photos[static_cast<size_t>(k - 1)]);
  // A wall that ended and met again is a new wall of the host.
  if (waits_.WallEnded(host)) {
    Serve();
    return Park(a, k, address);
  }
  waits_.Join(host, address, &a, k);
  ++a.parked;
  engine_.LogText("log_waiting_for_wall", "waiting for the wall of %s to be passed: %s",
                  {host, a.photos[static_cast<size_t>(k - 1)]->url});
  return true;
}

bool WallParking::ParkBehindWall(AlbumRun& a, int k) {
  if (waits_.Empty()) return false;
  const std::optional<std::string> wall = waits_.StandingWall(PictureHost(*a.photos[static_cast<size_t>(k - 1)]));
  return wall && Park(a, k, *wall);
}

void WallParking::Serve() {
  if (waits_.Empty()) return;
  for (auto& [verdict, wait] : waits_.TakeEnded()) {
    if (verdict == WallVerdict::kPassed)
      engine_.LogText("log_wall_passed_going_on", "the wall was passed, going on: %s", {wait.address});
    for (const auto& [album, k] : wait.pictures) {
      AlbumRun& a = *album;
      --a.parked;
      if (verdict == WallVerdict::kPassed) {
        steps_.waitForSlot();
        if (steps_.stopAsked()) {
          a.allBegun = false;
          continue;
        }
        steps_.retry(a, k);
      } else if (verdict == WallVerdict::kSkipped) {
        PictureResult result;
        result.outcome = PictureOutcome::kBlocked;
        result.reason = kReasonBlockedByWall;
        steps_.endPicture(a, k, result);
      } else {
        a.allBegun = false;  // still waiting: a later run goes on with it
      }
    }
  }
}

void WallParking::EndHeldBackAlbums(bool all) {
  for (auto it = heldBack_.begin(); it != heldBack_.end();) {
    AlbumRun& a = **it;
    const bool done = a.parked == 0 && a.ended >= static_cast<int>(a.photos.size());
    if (!all && !done) {
      ++it;
      continue;
    }
    steps_.endAlbum(a);
    it = heldBack_.erase(it);
  }
}

// Nothing but walls is left: the status line says what waits for which
// site, instead of the last transfer's line.
void WallParking::SayWaitingAtWalls() {
  const auto [pictures, hosts] = waits_.Waiting();
  const std::string format =
      engine_.ScreenCountText("wall_run_waiting", pictures, "Waiting for a verification page: %d pictures of %s");
  const std::string line = FormatText(format, {pictures, hosts});
  if (line == lastWallLine_) return;
  lastWallLine_ = line;
  ReportMessage(engine_, line, kReportStatus);
}

void WallParking::WaitAtWalls() {
  WallGate& gate = engine_.Walls();
  for (;;) {
    Serve();
    steps_.waitAll();
    EndHeldBackAlbums(false);
    if (waits_.Empty() || steps_.stopAsked()) break;
    SayWaitingAtWalls();
    const std::vector<std::uint64_t> tickets = waits_.Tickets();
    // Nothing moves but the person at the wall: the time left says so.
    steps_.waitingChanged(true);
    const WallVerdict verdict = gate.WaitAny(tickets, [this] { return steps_.stopAsked(); });
    steps_.waitingChanged(false);
    if (verdict == WallVerdict::kStopped && steps_.stopAsked()) break;
  }
  // What still waits stays waiting in the journal; its walls no longer stand.
  waits_.AbandonAll();
  EndHeldBackAlbums(true);
}

void WallParking::SayWall(const std::string& address) {
  const std::optional<web::UrlParts> parts = web::SplitUrl(address);
  const std::string host = parts ? parts->host : address;
  if (!wallsSaid_.insert(host).second) return;
  const std::string format = engine_.ScreenText("tip_wall_blocked",
                                                "A verification page of %s stands before its pictures: open %s in "
                                                "the login page, pass it, then download again.");
  ReportMessage(engine_, FormatText(format, {host, address}), kReportStatus | kReportBalloon);
}

}  // namespace rivadov
