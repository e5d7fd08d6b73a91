// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run values of the jobs: what the main window holds for the listing and
// download jobs, shared by the engine's jobs and its window. One per engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/event.h"
#include "platform/synced_text.h"

namespace rivadov {

enum DownloadState : int { kDownloadRunning = 0, kDownloadPaused = 1, kDownloadStopped = 2 };
enum TransferMode : int { kTransferSystem = 0, kTransferDirect = 1 };

struct EngineState {
  // The job's texts, taken when a listing starts.
  SyncedText jobInput;        // the typed input (a batch: the list file's path)
  // The listing walk under way or last ended: the input it lists (a list
  // file's line in a batch) and the script that recognised it (empty: none did).
  SyncedText walkInput;
  SyncedText walkScript;
  SyncedText subFolder;       // set by scripts with setsavepath; cleared at listing start
  std::atomic<std::int32_t> albumLimit{0};
  std::atomic<int> batchMode{0};
  std::atomic<int> listingRunning{0};
  std::atomic<int> downloadRunning{0};  // between the download's start and end notices
  std::atomic<int> batchRunning{0};     // while a list file's lines are listed and downloaded
  // The pictures being transferred at this moment (their fetch has begun and
  // not ended), on the download job's thread or its transfer workers.
  std::atomic<int> picturesUnderWay{0};
  // The user stopped the job (Ctrl-C): the listing walk, the batch loop and the
  // jobs a script would start see it. Cleared when a listing begins.
  std::atomic<bool> jobStopped{false};
  // Pictures and page fetches that failed at a wall nobody passed (a command
  // line that was not asked to wait ends with status 1 for them).
  std::atomic<int> wallFailures{0};
  std::atomic<std::int64_t> jobStartTime{0};  // seconds since 1970
  // Why the last download could not finish (a folder it could not write to),
  // in the language of the packs; empty when it could. Set by the job.
  SyncedText runFailure;
  // The last download stored nothing because nothing was there to store: its
  // albums held no picture, or only pictures below the size settings. Set by
  // the job (a command line ends with status 1 for it).
  std::atomic<bool> nothingFound{false};
  // The run journal's run of the listing and download under way (0: none is
  // kept); the run a listing goes on with (`download --resume`: 0 for a new
  // one); whether a listing begins a run at all (a listing only, `list`, keeps
  // none: there is nothing of it to go on with).
  std::atomic<std::int64_t> journalRun{0};
  std::atomic<std::int64_t> resumeRun{0};
  std::atomic<bool> journalResumed{false};  // journalRun is a stopped run that goes on
  // The journal's run whose listing the albums in view came from (0: none
  // kept): a download of them after the first begins a run of its own from it.
  std::atomic<std::int64_t> listedRun{0};
  std::atomic<bool> journalListing{true};
  // The program is quitting (its window closed, or the system closing it):
  // a download it stops stays "unfinished" in the journal, to be offered
  // again at the next start, rather than "stopped" as a person's Stop leaves it.
  std::atomic<bool> quitting{false};
  // The albums the next listing's run is to download, by number ("2,4,5");
  // empty: those ticked. Taken (and cleared) when the listing begins.
  SyncedText albumChoice;

  // Download control: state, and the resume event (set at start).
  std::atomic<int> downloadState{kDownloadRunning};
  ManualResetEvent resume{true};
  std::atomic<int> transferMode{kTransferSystem};
  // Date cut-offs of the album and picture filters, computed when first needed.
  SyncedText albumCutoff;
  SyncedText pictureCutoff;

  // Browser results: the three events and the source text the browser host stores.
  ManualResetEvent navigationEvent;
  ManualResetEvent sourceEvent;
  ManualResetEvent scriptEvent;
  SyncedText browserSource;
  // The number of the latest source and page-script request. A worker that gave
  // up on an answer asks again under a new number; the late answer of the old
  // request then sees a number other than its own and is dropped, instead of
  // answering the new request with an older page.
  std::atomic<unsigned> sourceRequest{0};
  std::atomic<unsigned> scriptRequest{0};
  // The longest a script waits for an answer of the browser, so that a lost
  // answer cannot hang a job (tests shorten it).
  static constexpr int kDefaultBrowserWaitMs = 30000;
  std::atomic<int> browserWaitMs{kDefaultBrowserWaitMs};
};

}  // namespace rivadov
