// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One album of a download run: its pictures, their files and their ends, as
// the run's steps (naming, transfers, walls, the journal, the manifest) keep
// them while the album is under way.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/album_records.h"
#include "engine/picture_reasons.h"
#include "engine/run_journal.h"
#include "platform/event.h"

namespace rivadov {

// What became of one picture, for the album's manifest.
struct PictureEnd {
  JournalState state = JournalState::kWaiting;
  std::string reason;
  std::uint64_t bytes = 0;
};

// The pictures of one album of the run, as the album's end hook sees them.
struct AlbumRun {
  int number = 0;
  std::string name, address, dateText;  // the album's, as listed
  std::string folder;         // empty until the album has pictures
  bool madeFolder = false;    // this run made it (and removes it when it stays empty)
  bool newFolder = false;     // made just now, for this album: no file in it but the run's own
  std::vector<PhotoPtr> photos;
  std::string exportText;
  std::uint64_t bytes = 0;
  int ended = 0;              // pictures whose turn is over
  std::vector<std::string> targets;         // each picture's file, decided when its pictures are known
  // Pictures whose name was another file's when it was given: the journal
  // names no file for them until one is this run's.
  std::vector<bool> unrecorded;
  std::vector<JournalPicture> recorded;     // what a stopped run did with them (going on)
  std::vector<PictureEnd> ends;             // each picture's end so far (waiting until it ends)
  std::optional<PictureChanges> changes;  // since an earlier run listed the album
  // What that run listed (address -> the file it stored, if any); none when
  // no run that listed alike listed the album.
  std::optional<std::map<std::string, std::string>> listedBefore;
  std::vector<bool> thereBefore;  // each picture's file was there before the run began
  int notFinished = 0;            // pictures under way when the run was stopped
  // Pictures the stopped part of the run settled (going on after a stop).
  int settledStored = 0, settledNotStored = 0;
  // Set once the journal holds the album's pictures and their names: no
  // file is given its name before (null: nothing to wait for).
  std::shared_ptr<ManualResetEvent> namesKept;
  std::future<void> picturesKept;  // the helper that writes them there
  int parked = 0;             // pictures that wait at a wall
  bool allBegun = true;       // no picture was held back by a stop
  bool unfinished = false;    // a picture was under way when the run was stopped
};

}  // namespace rivadov
