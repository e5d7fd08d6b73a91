// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the person (or the program's end) steers the jobs: pause, continue and
// stop a download, stop the whole job (Ctrl-C, a list file's next lines too),
// abandon the transfers under way, and whether the program is quitting. One
// per engine; the download job and its transfers ask it, the window and the
// command line act on it.
#pragma once

#include <atomic>

#include "platform/event.h"

namespace rivadov {

enum DownloadState : int { kDownloadRunning = 0, kDownloadPaused = 1, kDownloadStopped = 2 };

class DownloadControl {
 public:
  DownloadState State() const { return static_cast<DownloadState>(state_.load()); }
  bool Paused() const { return State() == kDownloadPaused; }
  bool Stopped() const { return State() == kDownloadStopped; }

  // The download waits at its next picture until Continue or Stop.
  void Pause() {
    state_ = kDownloadPaused;
    resume_.Reset();
  }
  void Continue() { Run(); }
  // The download ends at its next picture; one that waits paused goes on to end.
  void Stop() {
    state_ = kDownloadStopped;
    resume_.Set();
    resume_.Reset();
  }
  // A download begins or ended: it runs, nothing holds it.
  void Run() {
    state_ = kDownloadRunning;
    resume_.Set();
  }
  // Lets a wait at a picture through without changing the state (a
  // download's start notice).
  void Unblock() { resume_.Set(); }
  // Waits while paused; true when the download must stop.
  bool WaitUnlessStopped() {
    if (Paused()) resume_.Wait();
    return Stopped();
  }
  // Whether nothing holds the download, and how many wait for it (tests).
  bool Released() const { return resume_.IsSet(); }
  int PausedWaiters() const { return resume_.Waiting(); }

  // The person stopped the job (Ctrl-C, Stop): the listing walk, the batch loop
  // and the jobs a script would start see it. Cleared when a job begins.
  void StopJob() { jobStopped_ = true; }
  void ClearJobStop() { jobStopped_ = false; }
  bool JobStopped() const { return jobStopped_.load(); }

  // The program is quitting (its window closed, or the system closing it): a
  // download it stops stays "unfinished" in the journal, to be offered again
  // at the next start, rather than "stopped" as a person's Stop leaves it.
  void Quit() { quitting_ = true; }
  bool Quitting() const { return quitting_.load(); }

  // The picture transfers under way are abandoned (the command line's second
  // Ctrl-C, quitting, the engine's end); an abandoned transfer leaves no file.
  void CancelTransfers() { cancelTransfers_ = true; }
  void ClearTransferCancel() { cancelTransfers_ = false; }
  bool TransfersCancelled() const { return cancelTransfers_.load(); }
  // The flag a transfer request watches.
  const std::atomic<bool>* TransferCancelFlag() const { return &cancelTransfers_; }

  // The engine ends: the job stopped, the download released to end, the
  // transfers abandoned.
  void End() {
    jobStopped_ = true;
    state_ = kDownloadStopped;
    resume_.Set();
    cancelTransfers_ = true;
  }

 private:
  std::atomic<int> state_{kDownloadRunning};
  ManualResetEvent resume_{true};
  std::atomic<bool> jobStopped_{false};
  std::atomic<bool> quitting_{false};
  std::atomic<bool> cancelTransfers_{false};
};

}  // namespace rivadov
