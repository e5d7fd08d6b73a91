// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/job_events.h"

#include <ctime>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/report.h"

namespace rivadov {

void HandleListingStarted(Engine& engine) {
  EngineState& state = engine.State();
  engine.Scripts().TakeLastPageFailure();  // a listing names only its own
  ClearAlbumList(engine);
  state.listingRunning = 1;
  InputHistory& history = engine.Inputs();
  history.AddToInputHistory(state.jobInput.Get());
  history.SaveInputHistory(engine.Config().UserStore());
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

void HandleListingEnded(Engine& engine) {
  EngineState& state = engine.State();
  const size_t count = engine.Albums().Size();
  const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
  if (state.jobStopped) {
    // Stopped by the user: what was found before the stop, never "none found".
    // The log keeps its own words, the screen shows the pack's.
    const ReportText stopped = engine.TextFor("tip_listing_stopped", "listing stopped: %d albums found in %s");
    const std::int64_t found = static_cast<std::int64_t>(count);
    ReportMessage(engine,
                  ReportText{FormatText(stopped.log, {found, ElapsedTimeText(elapsed)}),
                             FormatText(stopped.screen, {found, ElapsedTimeText(elapsed)})},
                  kReportStatus);
  } else if (count >= 1) {
    ReportMessage(engine,
                  FormatText(engine.GetLangText("tip_get_how_many_albums"),
                             {static_cast<std::int64_t>(count), ElapsedTimeText(elapsed)}),
                  kReportStatus);
  } else if (std::string failure = engine.Scripts().TakeLastPageFailure(); !failure.empty()) {
    // The page the script read did not come: that is why nothing was found.
    const ReportText because = engine.TextFor("tip_no_album_because", "%s (%s)");
    const std::string none = engine.GetLangText("tip_when_not_got_album");
    ReportMessage(engine,
                  ReportText{FormatText(because.log, {none, failure}), FormatText(because.screen, {none, failure})},
                  kReportStatus);
  } else {
    ReportMessage(engine, engine.GetLangText("tip_when_not_got_album"), kReportStatus);
  }
  state.listingRunning = 0;
  ScriptHost& host = engine.Scripts();
  if (host.HasState()) host.CallGetAlbumEnd();
}

void HandleDownloadStarted(Engine& engine) {
  EngineState& state = engine.State();
  state.downloadRunning = 1;
  engine.Photos().Clear();
  state.resume.Set();
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  state.transferMode = engine.Config().downmode == 1 ? kTransferDirect : kTransferSystem;
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

void HandleDownloadEnded(Engine& engine) {
  EngineState& state = engine.State();
  state.downloadState = kDownloadRunning;
  state.resume.Set();
  state.downloadRunning = 0;
  ScriptHost& host = engine.Scripts();
  if (host.HasState()) host.CallAlbumsDownEnd();
}

bool ScriptMayStartJob(Engine& engine) {
  const EngineState& state = engine.State();
  return !state.listingRunning && !state.downloadRunning && !state.batchRunning && !state.jobStopped;
}

bool StartListingForScript(Engine& engine) {
  if (!ScriptMayStartJob(engine)) return false;
  EngineState& state = engine.State();
  ScriptHost& host = engine.Scripts();
  return BeginAlbumListing(engine, {state.jobInput.Get(), host.ParamText(), std::to_string(state.albumLimit.load())});
}

bool StartDownloadForScript(Engine& engine) {
  if (!ScriptMayStartJob(engine) || engine.Albums().Size() == 0) return false;
  BeginImageDownload(engine);
  return true;
}

}  // namespace rivadov
