// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a download run parks the pictures that meet a site's wall a person
// can pass: each waits at its host's wall (and the host's further pictures
// with it), and its album, once the rest of it has ended, is held back until
// they have. When a wall ends, its pictures are tried again (passed), fail
// (skipped), or stay waiting for a later run (a stop). After the last album
// the run waits here until no wall is left or it is stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "engine/album_run.h"
#include "engine/wall_waits.h"

namespace rivadov {

class Engine;
struct PictureResult;

class WallParking {
 public:
  // What the parking asks of its run.
  struct RunSteps {
    std::function<void(AlbumRun&, int k)> retry;                           // picture k's turn again
    std::function<void(AlbumRun&, int k, const PictureResult&)> endPicture;  // picture k ends so
    std::function<void(AlbumRun&)> endAlbum;                               // a held-back album ends
    std::function<bool()> stopAsked;  // a stop or a write failure: the waits end at once
    std::function<void()> waitForSlot, waitAll;  // the run's transfers: a free one, all of them ended
    std::function<void(bool waiting)> waitingChanged;  // nothing moves but the person at a wall
  };
  WallParking(Engine& engine, bool batch, RunSteps steps);

  // Picture k met a wall at `address`: when a person can pass it (a front end
  // waits for walls), it waits at its host's wall. False when nobody can pass
  // it: the picture fails.
  bool Park(AlbumRun& a, int k, const std::string& address);
  // Picture k's host waits at a wall that still stands: the picture joins it.
  bool ParkBehindWall(AlbumRun& a, int k);
  // The hosts whose wall ended: their pictures are tried again, fail, or stay
  // waiting (the run journal keeps them so).
  void Serve();
  // An album with pictures at a wall: it ends when they have.
  void HoldBack(std::unique_ptr<AlbumRun> album) { heldBack_.push_back(std::move(album)); }
  // Held-back albums whose pictures have all ended now end; `all`: every one
  // of them ends now (the run ends; what still waits stays waiting).
  void EndHeldBackAlbums(bool all);
  // After the last album: until every host that waits at a wall has been let
  // through (and its pictures have ended) or skipped, or the run is stopped.
  void WaitAtWalls();
  // A site's wall is named once a run, with the address where a person passes it.
  void SayWall(const std::string& address);

  const std::list<std::unique_ptr<AlbumRun>>& HeldBack() const { return heldBack_; }

 private:
  void SayWaitingAtWalls();

  Engine& engine_;
  const bool batch_;
  const RunSteps steps_;
  WallWaits<AlbumRun> waits_;                        // pictures that wait at a wall, by host
  std::list<std::unique_ptr<AlbumRun>> heldBack_;   // albums that end when their walls have
  std::set<std::string> wallsSaid_;                  // hosts whose wall this run has named
  std::string lastWallLine_;                         // what the status line last said of the walls
};

}  // namespace rivadov
