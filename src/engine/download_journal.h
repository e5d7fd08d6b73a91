// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a download run keeps in the run journal: the run it takes over from
// the listing (or a new one for albums downloaded again), the ticks, each
// album's pictures and names, each picture's end, the date filters' cut-offs
// and the run's end; going on after a stop, what the stopped part recorded.
// Without a usable journal every call is a no-op and nothing is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/album_records.h"
#include "engine/album_run.h"
#include "engine/run_journal.h"

namespace rivadov {

class Engine;
struct PictureResult;

// The journal's state of a picture with this end.
JournalState JournalStateOf(const PictureResult& result);

class DownloadJournal {
 public:
  explicit DownloadJournal(Engine& engine) : engine_(engine) {}
  DownloadJournal(const DownloadJournal&) = delete;
  DownloadJournal& operator=(const DownloadJournal&) = delete;

  // Takes the run the listing began (or a stopped one it took up, whose ticks
  // and album ends the journal holds); albums in view downloaded before get a
  // run of their own (not in a batch). Going on, the date filters get the
  // cut-offs the run began with.
  void TakeRun(bool batch);
  // Whether the journal keeps this run.
  bool Kept() const { return journal_ != nullptr; }
  // The picture folder the recorded files must be inside (set before any
  // recorded picture is looked at).
  void SetPictureFolder(const std::string& folder) { pictureFolder_ = folder; }

  // New: the ticks as chosen; going on: the ticks as they were.
  void KeepTicks(const std::vector<AlbumPtr>& view);
  // The date filters' cut-offs join the run's settings once computed.
  void KeepCutoffs();
  // An album ended (`whole`: every picture had its turn and no stop came; an
  // album cut short is not ended, its waiting pictures go on later).
  void AlbumEnded(int album, bool whole);
  // Before the album's folder is made: a kill in between leaves it the run's.
  void FolderMade(int album, const std::string& folder);
  // The run's end: "stopped" or "finished"; stopped for a quit, it is left
  // unfinished, so nothing of it is lost.
  void EndRun(bool stopped, bool quitting);

  // What the stopped part of the run recorded of an album (null: nothing).
  const JournalAlbum* RecordedAlbum(int number) const;
  // The pictures recorded for an album, in its order.
  std::vector<JournalPicture> Pictures(int album) const;
  // Every picture of an album the stopped run ended is as it left it (a
  // stored one's file is there and whole).
  bool AlbumStillWhole(int number) const;
  // Whether the file the journal names for a picture of a stopped run is
  // outside the picture folder (an edited journal): the picture is refused
  // and the file is never looked at, adopted, filtered or removed.
  bool TargetOutside(const JournalPicture& p) const;
  // A picture a stopped run settled: stored (and its file is still whole),
  // skipped as downloaded before, or filtered. Failed and waiting ones go
  // again, and so does none whose file is outside the picture folder.
  bool Settled(const JournalPicture& p) const;
  // A waiting picture of a stopped run whose file may be there under the
  // name the run gave it (see DownloadRun's adoption).
  bool MayAdopt(const JournalPicture& p) const;

  // What an earlier run that listed alike listed of an album of this address
  // (address → file); none when no such run did.
  std::optional<std::map<std::string, std::string>> ListedBefore(const std::string& address) const;

  // The album's pictures and their names, committed on a helper while the
  // first transfers begin (AlbumRun::namesKept is set once they are); a new
  // album only (`listedBefore`: the journal has them already).
  void KeepPictures(AlbumRun& a, bool listedBefore);
  // A name given to a picture on a worker, on record before the file has it.
  void KeepTarget(int album, int k, const std::string& name);
  // What the journal keeps of a picture's end, once its file has its name:
  // committed with the journal's next batch (a second at most, and at the
  // album's end). A stored picture a kill caught before that commit is
  // adopted when the run goes on, not fetched again.
  void PictureEnded(const AlbumRun& a, int k, const PictureResult& result, std::uint64_t size,
                    const std::string& target);

 private:
  std::int64_t RunOfTheSameListing();

  Engine& engine_;
  RunJournal* journal_ = nullptr;  // null: the run is not kept
  std::int64_t run_ = 0;
  bool resumed_ = false;  // a stopped run goes on
  std::map<int, JournalAlbum> recordedAlbums_;
  std::map<std::string, std::string> settings_;  // the run's, as the journal keeps them
  std::optional<JournalRun> thisRun_;            // the journal's record of this run
  std::string pictureFolder_;
};

}  // namespace rivadov
