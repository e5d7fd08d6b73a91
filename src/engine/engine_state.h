// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run values of the jobs: their texts and counters, shared by the engine's
// jobs and its window. One per engine. How the jobs are steered is the
// download control's (download_control.h), how a journal run passes from the
// listing to the download the hand-off's (journal_hand_off.h), and the
// browser's answers the bridge's (browser_bridge.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/synced_text.h"

namespace rivadov {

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
  // While a watch runs: its listing and download are the watch's, and the
  // download's end opens no folder (the watch's result says what came).
  std::atomic<int> watchRunning{0};
  // The pictures being transferred at this moment (their fetch has begun and
  // not ended), on the download job's thread or its transfer workers.
  std::atomic<int> picturesUnderWay{0};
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
  std::atomic<int> transferMode{kTransferSystem};  // taken from the settings at the download's start
  // Date cut-offs of the album and picture filters, computed when first needed.
  SyncedText albumCutoff;
  SyncedText pictureCutoff;
};

}  // namespace rivadov
