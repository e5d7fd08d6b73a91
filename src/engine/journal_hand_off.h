// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How a run of the run journal passes from the listing to the download: the
// run a listing is to go on with (`download --resume`, the window's Continue),
// the albums it is to download, the run the listing leaves for the download,
// and the run the albums in view came from. One per engine; every call is one
// step under one lock, so no step sees half of another.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace rivadov {

class JournalHandOff {
 public:
  // --- before a listing ---

  // The next listing goes on with the stopped run `run` (0: begins a new one).
  void GoOnWith(std::int64_t run) {
    std::lock_guard lock(mutex_);
    resumeRun_ = run;
  }
  // The albums the next listing's run is to download, by number ("2,4,5");
  // empty: those ticked.
  void ChooseAlbums(const std::string& choice) {
    std::lock_guard lock(mutex_);
    albumChoice_ = choice;
  }
  // Listings keep no run at all (a listing only, `list`: there is nothing of it
  // to go on with).
  void KeepNoRuns() {
    std::lock_guard lock(mutex_);
    keepRuns_ = false;
  }

  // --- the listing ---

  // What a listing takes when it begins; the hand-off is empty afterwards.
  struct ListingStart {
    std::int64_t unused = 0;     // the run the listing before left and no download took
    bool unusedResumed = false;  // it was a stopped run that went on
    std::int64_t resume = 0;     // the run to go on with (0: a new one)
    std::string choice;          // the albums to download (empty: those ticked)
    bool keepRuns = true;        // whether the listing begins a run at all
  };
  ListingStart BeginListing() {
    std::lock_guard lock(mutex_);
    ListingStart start{pendingRun_, pendingResumed_, resumeRun_, albumChoice_, keepRuns_};
    pendingRun_ = 0;
    pendingResumed_ = false;
    resumeRun_ = 0;
    albumChoice_.clear();
    listedRun_ = 0;  // the albums in view go
    return start;
  }
  // The listing left run `run` for the download (`resumed`: a stopped run that
  // goes on); the albums in view came from it.
  void Listed(std::int64_t run, bool resumed) {
    std::lock_guard lock(mutex_);
    pendingRun_ = run;
    pendingResumed_ = resumed;
    listedRun_ = run;
  }
  // The run left for the download (0: none).
  std::int64_t PendingRun() const {
    std::lock_guard lock(mutex_);
    return pendingRun_;
  }
  // The run left for the download is dropped (it was not the one asked for).
  void DropPending() {
    std::lock_guard lock(mutex_);
    pendingRun_ = 0;
    pendingResumed_ = false;
  }
  // The run a listing left and no download took, unless it was a stopped run
  // that went on (0: none); the engine's end forgets it.
  std::int64_t UnusedNewRun() const {
    std::lock_guard lock(mutex_);
    return pendingResumed_ ? 0 : pendingRun_;
  }

  // --- the download ---

  struct DownloadRun {
    std::int64_t run = 0;  // 0: the listing left none
    bool resumed = false;  // a stopped run that goes on
  };
  // The download takes the run the listing left; the hand-off is empty afterwards.
  DownloadRun TakeForDownload() {
    std::lock_guard lock(mutex_);
    DownloadRun taken{pendingRun_, pendingResumed_ && pendingRun_ != 0};
    pendingRun_ = 0;
    pendingResumed_ = false;
    return taken;
  }
  // The run the albums in view came from (0: none kept); a download of them
  // after the first begins a run of its own from it, which they then come from.
  std::int64_t ListedRun() const {
    std::lock_guard lock(mutex_);
    return listedRun_;
  }
  void SetListedRun(std::int64_t run) {
    std::lock_guard lock(mutex_);
    listedRun_ = run;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t resumeRun_ = 0;
  std::string albumChoice_;
  bool keepRuns_ = true;
  std::int64_t pendingRun_ = 0;
  bool pendingResumed_ = false;
  std::int64_t listedRun_ = 0;
};

}  // namespace rivadov
