// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album window's share of the window port: the listing and download jobs'
// notices, the album tiles, and the jobs scripts start or the user answers.
//
// Each call is one thing the window does for the engine (their numbers in
// traces: WindowMessage, window_port.h).
// "Sent" calls return after the window has handled them: the calling worker
// waits. The engine's own share of a handler (what every window does, such as
// clearing the Album list at a listing start) lives in the engine; a port calls
// it from its handler (see job_events.h). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/picture_reasons.h"

namespace rivadov {

struct AlbumRecord;

// The download run's totals so far.
struct DownloadProgress {
  int albumsTicked = 0;   // checked albums of the view
  int albumsDone = 0;     // albums whose pictures have all ended
  int albumPictures = 0;  // pictures of the album under way
  int albumEnded = 0;     // of them, those that have ended
  int stored = 0;         // pictures stored in this run
  int notStored = 0;      // pictures that ended without a file (failed, refused, filtered, skipped)
  RunCounts counts;       // the pictures that ended, by what became of them
  // The album under way (until its end is told): how its pictures changed since
  // it was last downloaded; none when it never was (or the run journal is off).
  std::optional<PictureChanges> albumChanges;
  // The album whose end is told: its pictures that did not finish (under way
  // when the run was stopped, not begun, or still waiting at a wall).
  int albumNotFinished = 0;
  // The album whose end is told: its pictures that the stopped part of a run
  // taken up again had settled, stored and not stored (counted as what they
  // were then; no picture event tells them again).
  int albumSettledStored = 0;
  int albumSettledNotStored = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;  // since the run began
  // The speed of the last seconds (bytes a second; 0 until a second has
  // passed) and the seconds left at that speed for the pictures still to
  // fetch (negative while that cannot be told yet): see ProgressMeter.
  double speed = 0;
  double secondsLeft = -1;
  // Every transfer waits at a site's wall: no time can be told, only that it waits.
  bool waitingAtWalls = false;

  double BytesPerSecond() const { return speed; }
  double SecondsLeft() const { return secondsLeft; }
};

// What became of one picture of the download.
struct PictureReport {
  int album = 0;    // the album's number
  int picture = 0;  // the picture's number in its album
  std::string name;
  bool stored = false;
  std::string reason;  // why not stored: a reason of the reasons table (picture_reasons.h)
  std::string file;    // the stored file
  std::uint64_t bytes = 0;
};

class AlbumPort {
 public:
  virtual ~AlbumPort() = default;

  // Sent: a listing starts. Calls HandleListingStarted().
  virtual void ListingStarted() = 0;
  // Sent: a listing ended. Calls HandleListingEnded().
  virtual void ListingEnded() = 0;
  // Sent: a download starts. Calls HandleDownloadStarted().
  virtual void DownloadStarted() {}
  // Sent: a download ended. Calls HandleDownloadEnded().
  virtual void DownloadEnded() {}

  // Sent: an album is added or shown again; the view makes its tile.
  virtual void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) { (void)album; }
  // Direct call on the window thread: the view drops every tile (sort, search).
  virtual void AlbumViewCleared() {}
  // Sent: the album's cover picture is stored (coverFile).
  virtual void CoverReady(const std::shared_ptr<AlbumRecord>& album) { (void)album; }

  // Direct call from the download worker after each picture it stored: the album's
  // number, the picture's number, the album's picture count, the bytes stored for
  // the album so far. The desktop window shows it in the status line already; the
  // command line draws its progress line from it.
  virtual void PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
    (void)album, (void)picture, (void)pictures, (void)albumBytes;
  }
  // Direct calls from the download worker, for a run's progress: an album's
  // pictures are about to be fetched; one of them ended (in the order the
  // transfers end, not in picture order); all of an album's pictures ended;
  // the run ended (before its final report).
  virtual void AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) {
    (void)album, (void)name, (void)pictures, (void)progress;
  }
  virtual void PictureEnded(const PictureReport& picture, const DownloadProgress& progress) {
    (void)picture, (void)progress;
  }
  virtual void AlbumEnded(int album, const DownloadProgress& progress) { (void)album, (void)progress; }
  virtual void RunEnded(const DownloadProgress& progress) { (void)progress; }
  // Direct call from the download worker: the run's progress changed with no
  // picture ending (every transfer waits at a site's wall, or goes on again).
  virtual void ProgressChanged(const DownloadProgress& progress) { (void)progress; }

  // The download job's last step: show the folder the pictures went to (the
  // desktop opens it in the file browser).
  virtual void OpenFolder(const std::string& folder) { (void)folder; }

  // Posted: the input becomes the guide input and a listing starts.
  virtual void StartGuide() {}

  // The script functions StartGetAlbum and StartDownAlbum: start the job as the
  // window's buttons do; false when the button is disabled (a job runs).
  virtual bool StartListingFromScript() { return false; }
  virtual bool StartDownloadFromScript() { return false; }

  // The answer dialog of answerquestion: shows the question; false when it could
  // not be asked. Fills the answer and the verification code.
  virtual bool AskAnswer(const std::string& question, std::string& answer, std::string& code) {
    (void)question, (void)answer, (void)code;
    return false;
  }
};

}  // namespace rivadov
