// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine_state.h"

#include "engine/album_records.h"
#include "engine/download_history.h"
#include "engine/host_globals.h"
#include "engine/transfers.h"

namespace rivadov {

// Hands out one EngineState shared by the whole process, built on the first call; a function-local
// static is constructed only once even when threads race to it.
EngineState& GetEngineState() {
  // Never deleted, so no destructor runs at exit while a worker thread may still be reading it.
  static EngineState* state = new EngineState();  // workers may outlive main()
  return *state;
}

// Puts the shared state back to its start values. Texts are emptied, counters and flags zeroed,
// the resume event is set so nothing stays paused, and the browser wait returns to its default. It
// then clears the album, photo and web picture lists and the sort, closes the script state and the
// download history, and clears the transfer cancel flag.
void ResetEngineState() {
  EngineState& s = GetEngineState();
  s.jobInput.Set({});
  s.subFolder.Set({});
  s.albumLimit = 0;
  s.batchMode = 0;
  s.listingRunning = 0;
  s.downloadRunning = 0;
  s.batchRunning = 0;
  s.jobStopped = false;
  s.jobStartTime = 0;
  s.runFailure.Set({});
  s.downloadState = kDownloadRunning;
  s.resume.Set();
  s.transferMode = kTransferSystem;
  s.albumCutoff.Set({});
  s.pictureCutoff.Set({});
  s.navigationEvent.Reset();
  s.sourceEvent.Reset();
  s.scriptEvent.Reset();
  s.browserSource.Set({});
  s.browserWaitMs = EngineState::kDefaultBrowserWaitMs;
  ClearAlbumList();
  ClearPhotoList();
  ClearWebPictureList();
  ResetSortState();
  ScriptHost& host = GetScriptHost();
  host.CloseState();
  host.ClearInterrupt();
  host.SetInputText({});
  host.SetParamText({});
  host.SetNextPageUrl({});
  host.SetPageSource({});
  CloseDownloadHistory();
  TransferCancelFlag() = false;
}

}  // namespace rivadov
