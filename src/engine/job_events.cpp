// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/job_events.h"

#include <ctime>

#include "core/app_config.h"
#include "core/lang_text.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/album_records.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/input_history.h"
#include "engine/listing_job.h"
#include "engine/report.h"

namespace rivadov {

void HandleListingStarted() {
  EngineState& state = GetEngineState();
  GetScriptHost().TakeLastPageFailure();  // a listing names only its own
  ClearAlbumList();
  state.listingRunning = 1;
  InputHistory& history = GetInputHistory();
  history.AddToInputHistory(state.jobInput.Get());
  history.SaveInputHistory(GetAppConfig().UserStore());
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

void HandleListingEnded() {
  EngineState& state = GetEngineState();
  const size_t count = GetAlbumList().Size();
  const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
  if (state.jobStopped) {
    // Stopped by the user: what was found before the stop, never "none found".
    // The log keeps its own words, the screen shows the pack's.
    const ReportText stopped = TextFor("tip_listing_stopped", "listing stopped: %d albums found in %s");
    const std::int64_t found = static_cast<std::int64_t>(count);
    ReportMessage(ReportText{FormatText(stopped.log, {found, ElapsedTimeText(elapsed)}),
                             FormatText(stopped.screen, {found, ElapsedTimeText(elapsed)})},
                  kReportStatus);
  } else if (count >= 1) {
    ReportMessage(FormatText(GetLangText("tip_get_how_many_albums"),
                             {static_cast<std::int64_t>(count), ElapsedTimeText(elapsed)}),
                  kReportStatus);
  } else if (std::string failure = GetScriptHost().TakeLastPageFailure(); !failure.empty()) {
    // The page the script read did not come: that is why nothing was found.
    const ReportText because = TextFor("tip_no_album_because", "%s (%s)");
    ReportMessage(ReportText{FormatText(because.log, {GetLangText("tip_when_not_got_album"), failure}),
                             FormatText(because.screen, {GetLangText("tip_when_not_got_album"), failure})},
                  kReportStatus);
  } else {
    ReportMessage(GetLangText("tip_when_not_got_album"), kReportStatus);
  }
  state.listingRunning = 0;
  ScriptHost& host = GetScriptHost();
  if (host.HasState()) host.CallGetAlbumEnd();
}

void HandleDownloadStarted() {
  EngineState& state = GetEngineState();
  state.downloadRunning = 1;
  ClearPhotoList();
  state.resume.Set();
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  state.transferMode = GetAppConfig().downmode == 1 ? kTransferDirect : kTransferSystem;
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

void HandleDownloadEnded() {
  EngineState& state = GetEngineState();
  state.downloadState = kDownloadRunning;
  state.resume.Set();
  state.downloadRunning = 0;
  ScriptHost& host = GetScriptHost();
  if (host.HasState()) host.CallAlbumsDownEnd();
}

bool ScriptMayStartJob() {
  const EngineState& state = GetEngineState();
  return !state.listingRunning && !state.downloadRunning && !state.batchRunning && !state.jobStopped;
}

bool StartListingForScript() {
  if (!ScriptMayStartJob()) return false;
  EngineState& state = GetEngineState();
  ScriptHost& host = GetScriptHost();
  return BeginAlbumListing({state.jobInput.Get(), host.ParamText(), std::to_string(state.albumLimit.load())});
}

bool StartDownloadForScript() {
  if (!ScriptMayStartJob() || GetAlbumList().Size() == 0) return false;
  BeginImageDownload();
  return true;
}

}  // namespace rivadov
