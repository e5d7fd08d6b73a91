#include "engine/job_events.h"

#include <ctime>

#include "app/app_config.h"
#include "app/lang_text.h"
#include "app/text_format.h"
#include "app/text_helpers.h"
#include "engine/album_records.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/input_history.h"
#include "engine/report.h"

namespace rivadov {

void HandleListingStarted() {
  EngineState& state = GetEngineState();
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
  if (count >= 1) {
    const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
    ReportMessage(FormatText(GetLangText("tip_get_how_many_albums"),
                             {static_cast<std::int64_t>(count), ElapsedTimeText(elapsed)}),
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
  ScriptHost& host = GetScriptHost();
  if (host.HasState()) host.CallAlbumsDownEnd();
}

}  // namespace rivadov
