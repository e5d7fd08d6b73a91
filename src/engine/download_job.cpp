#include "engine/download_job.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/app_config.h"
#include "app/lang_text.h"
#include "app/log.h"
#include "app/text_format.h"
#include "app/text_helpers.h"
#include "engine/download_history.h"
#include "engine/download_naming.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/message_kinds.h"
#include "engine/report.h"
#include "engine/transfers.h"
#include "engine/album_port.h"
#include "engine/frame_port.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/image_info.h"
#include "platform/unique.h"

namespace rivadov {
namespace {

// Waits while paused; true when the job must stop.
bool PauseOrStop() {
  EngineState& state = GetEngineState();
  if (state.downloadState == kDownloadPaused) state.resume.Wait();
  return state.downloadState == kDownloadStopped;
}

// A history that cannot record or look up is said once per opening (log and
// status line); the download goes on without it.
void ReportHistoryTrouble(DownloadHistory& history) {
  if (!history.TakeFailureToReport()) return;
  std::string format = GetLangText("tip_history_not_recording");
  // A pack installed before this text existed lacks it.
  if (format.empty()) format = "The download history %s cannot record pictures (%s); the download goes on without it.";
  ReportMessage(FormatText(format, {history.Path(), history.Problem()}), kReportStatus);
}

// The date filter of one run: the cut-off is computed from the first date text
// met and kept for the rest of the run.
bool PassesFilter(int on, int days, const std::string& dateText, SyncedText& cutoffText) {
  if (on != 1 || days <= 0 || dateText.empty()) return true;
  std::string cutoff = cutoffText.Get();
  if (cutoff.empty()) {
    cutoff = DateCutoff(static_cast<std::int64_t>(std::time(nullptr)), days, dateText);
    cutoffText.Set(cutoff);
  }
  return PassesDateFilter(cutoff, dateText);
}

void RemoveFolderIfEmpty(const std::string& folder) {
  std::string native = NativePath(folder);
  if (!native.empty() && native.back() == '/') native.pop_back();
  ::rmdir(native.c_str());  // fails, and keeps the folder, when anything is in it
}

// The size filter after a download: pictures smaller than the minimum are deleted.
// Returns false when the picture was deleted.
bool KeepsMinimumSize(const std::string& target, const std::string& base) {
  APPCONFIG& config = GetAppConfig();
  const int minWidth = config.minwidth, minHeight = config.minheight;
  if (minWidth <= 0 && minHeight <= 0) return true;
  std::optional<std::pair<int, int>> size = ReadImageSize(target);
  if (!size) {
    WriteLog(Utf8ToAnsi("获取图片尺寸失败：") + base);
    return true;
  }
  if (size->first < minWidth || size->second < minHeight) {
    char dims[64];
    std::snprintf(dims, sizeof dims, "%d x %d", size->first, size->second);
    WriteLog(Utf8ToAnsi("图片尺寸不符合设置已被过滤：") + base + Utf8ToAnsi(" 尺寸：") + dims);
    RemoveFile(target);
    return false;
  }
  return true;
}

}  // namespace

void PauseDownload() {
  EngineState& state = GetEngineState();
  state.downloadState = kDownloadPaused;
  state.resume.Reset();
  ReportMessage(GetLangText("pause"), kReportStatus);
}

void ContinueDownload() {
  EngineState& state = GetEngineState();
  state.downloadState = kDownloadRunning;
  state.resume.Set();
  ReportMessage(GetLangText("continue"), kReportStatus);
}

void StopDownload() {
  EngineState& state = GetEngineState();
  state.downloadState = kDownloadStopped;
  state.resume.Set();
  state.resume.Reset();
  ReportMessage(GetLangText("stop"), kReportStatus);
}

void BeginImageDownload() {
  EngineState& state = GetEngineState();
  state.jobStopped = false;
  GetScriptHost().ClearInterrupt();
  state.downloadRunning = 1;  // at once, so that a script cannot start a second one meanwhile
  StartWorker([] {
    AlbumPort& port = GetAlbumPort();
    port.DownloadStarted();
    RunImageDownload();
    port.DownloadEnded();
  });
}

PictureOutcome DownloadPicture(const std::string& url, const std::string& dateText, const std::string& target) {
  if (url.empty()) return PictureOutcome::kFailed;
  APPCONFIG& config = GetAppConfig();
  EngineState& state = GetEngineState();
  if (!PassesFilter(config.onlynewphoto, config.newphotodays, dateText, state.pictureCutoff)) {
    ReportMessage(GetLangText("tip_image_skipped_by_time"), kReportStatus);
    return PictureOutcome::kSkipped;
  }
  if (const int pause = config.downsleep; pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  const std::int32_t code = TransferFile(url, target);
  if (code == web::kTooLarge) return PictureOutcome::kRefused;
  if (code == web::kTransferFailure) return PictureOutcome::kFailed;
  return FileExists(target) && code == web::kOk ? PictureOutcome::kDownloaded : PictureOutcome::kFailed;
}

void RunImageDownload() {
  APPCONFIG& config = GetAppConfig();
  EngineState& state = GetEngineState();
  FramePort& frame = GetFramePort();
  AlbumPort& albums = GetAlbumPort();
  ScriptHost& host = GetScriptHost();
  const bool batch = state.batchMode != 0;
  const std::string pictureFolder = config.savepath.Get();
  if (!DirectoryExists(pictureFolder)) {
    frame.ShowMessage({}, kMessageFolderMissing);
    return;
  }
  // Without a sub-folder name the run folder is the picture folder itself.
  const std::string subFolder = FilterInvalidFileName(state.subFolder.Get());
  state.subFolder.Set(subFolder);
  const std::string runFolder = subFolder.empty() ? pictureFolder : pictureFolder + subFolder + kPathSeparator;
  CreateFolder(runFolder);
  std::string folderToOpen = runFolder;
  bool albumChecked = false, albumTaken = false;
  // Every stored picture enters the history; with dupfilter on, pictures found
  // there whose files still exist are not fetched again.
  DownloadHistory& history = GetDownloadHistory();
  const bool skipDownloadedBefore = config.dupfilter == 1;

  const std::vector<AlbumPtr> view = GetAlbumView().Snapshot();
  bool stopAfterAlbum = false;
  for (const AlbumPtr& album : view) {
    if (PauseOrStop()) break;
    if (!album->checked) continue;
    albumChecked = true;
    if (!PassesFilter(config.onlynewalbum, config.newalbumdays, album->dateText, state.albumCutoff)) {
      ReportMessage(GetLangText("tip_album_skipped_by_time"), kReportStatus);
      continue;
    }
    albumTaken = true;
    const int number = album->index + 1;
    ReportMessage(FormatText(GetLangText("getting_image_of_album"),
                             {std::int64_t{number}, static_cast<std::int64_t>(view.size()), album->name}),
                  kReportStatus);
    ReportMessage(Utf8ToAnsi("正在获取图片..."), kReportStatus);
    if (host.HasState()) {
      ClearPhotoList();
      host.CallGetPhotos(number);
    }
    const std::vector<PhotoPtr> photos = GetPhotoList().Snapshot();
    std::string albumFolder;
    if (!photos.empty()) {
      albumFolder = AlbumFolderPath(runFolder, number, album->name, config.needno == 1);
      if (!CreateFolder(albumFolder)) WriteLog("cannot create the album folder " + albumFolder);
      if (view.size() == 1 && DirectoryExists(albumFolder)) folderToOpen = albumFolder;
    }
    std::string exportText;
    const bool exportOnly = config.exporturl == 1;
    const bool numbered = config.needno == 1;
    std::uint64_t albumBytes = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
      if (PauseOrStop()) break;
      const PhotoRecord& p = *photos[i];
      const int k = static_cast<int>(i) + 1;
      ReportMessage(FormatText(GetLangText("down_image_of_album"), {std::int64_t{number}, std::int64_t{k},
                                                                    static_cast<std::int64_t>(photos.size()), p.name}),
                    kReportStatus);
      WriteLog(p.url);
      // The size filter's log lines name the picture as the naming step left it.
      const std::string base = PictureBaseName(p.name, PictureExtension(p.url, p.fallbackUrl));
      const std::string target = PictureTargetPath(albumFolder, k, p.name, p.url, p.fallbackUrl, numbered,
                                                   [](const std::string& path) { return PathExists(path); });
      if (exportOnly) {
        exportText += p.url + "\r\n";
        continue;
      }
      if (skipDownloadedBefore) {
        std::optional<std::string> before = history.FileFor(p.url);
        ReportHistoryTrouble(history);
        if (before && FileExists(*before)) {
          ReportMessage(GetLangText("tip_image_skipped_downloaded_before"), kReportStatus);
          continue;
        }
      }
      PictureOutcome outcome = DownloadPicture(p.url, p.dateText, target);
      if (outcome == PictureOutcome::kSkipped || outcome == PictureOutcome::kRefused) continue;
      if (outcome == PictureOutcome::kFailed) {
        ReportMessage(GetLangText("down_origin_failed") + p.url, kReportStatus);
        outcome = DownloadPicture(p.fallbackUrl, p.dateText, target);
        if (outcome == PictureOutcome::kRefused) continue;  // logged as such
        if (outcome != PictureOutcome::kDownloaded) {
          ReportMessage(GetLangText("down_image_failed_twice"), kReportStatus);
          continue;
        }
      }
      if (!KeepsMinimumSize(target, base)) continue;
      const std::uint64_t size = FileSize(target).value_or(0);
      albumBytes += size;
      if (!history.Record(p.url, target, size)) ReportHistoryTrouble(history);
      albums.PictureStored(number, k, static_cast<int>(photos.size()), albumBytes);
    }
    if (!history.Flush()) ReportHistoryTrouble(history);
    if (host.HasState()) stopAfterAlbum = host.CallOneAlbumFetchEnd(number, albumFolder);
    ClearPhotoList();
    if (exportOnly && !albumFolder.empty() && DirectoryExists(albumFolder))
      WriteFileAtomic(albumFolder + "download urls.txt", exportText);
    if (stopAfterAlbum) break;
  }

  if (!albumChecked) {
    const std::string text = GetLangText("please_select_album_to_down");
    ReportMessage(text, kReportStatus);
    if (!batch) frame.ShowMessage(text, kMessageError);
  }
  if (!albumTaken) {
    const std::string text = GetLangText("tip_no_down_maybe_filtered");
    WriteLog(text);
    if (!batch) frame.ShowMessage(text, kMessageWarning);
    // Only a sub-folder of this run is removed, never the picture folder itself.
    if (runFolder != pictureFolder) RemoveFolderIfEmpty(runFolder);
  } else if (config.autoshutpc == 0 && !batch) {
    const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
    ReportMessage(FormatText(GetLangText("tip_down_ok_image_at"), {ElapsedTimeText(elapsed), folderToOpen}),
                  kReportBalloon | kReportStatus);
    albums.OpenFolder(folderToOpen);
  }
}

void FetchAlbumCover(const AlbumPtr& album) {
  StartWorker([album] {
    const std::string file = CreateTempFile();
    if (file.empty()) return;
    if (TransferFile(album->coverUrl, file) == web::kOk) {
      album->coverFile = file;
      GetAlbumPort().CoverReady(album);
    } else {
      RemoveFile(file);
    }
  });
}

}  // namespace rivadov
