#include "engine/download_job.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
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
#include "engine/host_throttle.h"
#include "engine/message_kinds.h"
#include "engine/report.h"
#include "engine/transfer_pool.h"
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

void LogBelowMinimum(const std::string& base, int width, int height) {
  char dims[64];
  std::snprintf(dims, sizeof dims, "%d x %d", width, height);
  WriteLog(Utf8ToAnsi("图片尺寸不符合设置已被过滤：") + base + Utf8ToAnsi(" 尺寸：") + dims);
}

// The size filter after a download: pictures smaller than the minimum are deleted.
// Returns false when the picture was deleted.
bool KeepsMinimumSize(const std::string& target, const std::string& base) {
  APPCONFIG& config = GetAppConfig();
  const int minWidth = config.minwidth, minHeight = config.minheight;
  if (minWidth <= 0 && minHeight <= 0) return true;
  std::optional<std::pair<int, int>> size = ReadImageSize(target);
  if (!size) {
    // Said once: the module of image readers is missing or broken.
    static std::once_flag said;
    if (const std::string why = ImageReaderProblem(); !why.empty())
      std::call_once(said, [&why] { WriteLog("picture sizes cannot be read: " + why); });
    WriteLog(Utf8ToAnsi("获取图片尺寸失败：") + base);
    return true;
  }
  if (size->first < minWidth || size->second < minHeight) {
    LogBelowMinimum(base, size->first, size->second);
    RemoveFile(target);
    return false;
  }
  return true;
}

}  // namespace

double DownloadProgress::SecondsLeft() const {
  if (albumsTicked <= 0) return -1;
  double part = albumsDone;
  if (albumPictures > 0) part += static_cast<double>(albumEnded) / albumPictures;
  const double done = part / albumsTicked;
  if (done <= 0) return -1;
  return seconds * (1 - done) / done;
}

std::string RunTotalsText(const DownloadProgress& progress) {
  std::string format = GetLangText("down_run_totals");
  if (format.empty()) format = "albums %s of %s, %s pictures, %s, %s/s, %s left";  // a pack older than this text
  char bytes[32], speed[32];
  std::snprintf(bytes, sizeof bytes, "%.1f MB", static_cast<double>(progress.bytes) / 1048576.0);
  std::snprintf(speed, sizeof speed, "%.0f KB", progress.BytesPerSecond() / 1024.0);
  const double left = progress.SecondsLeft();
  return FormatText(format, {std::to_string(progress.albumsDone), std::to_string(progress.albumsTicked),
                             std::to_string(progress.stored), std::string(bytes), std::string(speed),
                             left < 0 ? std::string("?") : ElapsedTimeText(static_cast<std::int64_t>(left + 0.5))});
}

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

namespace {

// The pause between pictures and the transfer ladder (no date filter). With a
// minimum size set, a picture whose header shows it smaller is abandoned at
// once (kTooSmall, its size in `check`).
PictureOutcome TransferPicture(const std::string& url, const std::string& target, PictureCheck* check = nullptr) {
  APPCONFIG& config = GetAppConfig();
  if (const int pause = config.downsleep; pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  PictureCheck ownCheck;
  if (!check) check = &ownCheck;
  check->minWidth = std::max(0, static_cast<int>(config.minwidth.load()));
  check->minHeight = std::max(0, static_cast<int>(config.minheight.load()));
  check->sizeKnown = false;
  const std::int32_t code = TransferFile(url, target, check);
  if (code == web::kTooLarge) return PictureOutcome::kRefused;
  if (code == kBelowMinimum) return PictureOutcome::kTooSmall;
  if (code == web::kTransferFailure) return PictureOutcome::kFailed;
  return code == web::kOk && FileExists(target) ? PictureOutcome::kDownloaded : PictureOutcome::kFailed;
}

// One picture whose date filter the job has applied already (`old`: the
// picture is older than the filter allows; only its fallback address, tried
// when the first address is empty, still meets the filter). Runs on the job's
// thread or on a transfer worker: it reports and logs, but never calls a script.
// kDownloaded only when the file is stored and kept by the size filter.
PictureOutcome FetchPicture(const PhotoRecord& p, const std::string& target, const std::string& base, bool old) {
  PictureCheck check;
  // A picture below the minimum size is filtered as if it had been stored and
  // measured: the same log line, no fallback.
  auto filtered = [&] {
    LogBelowMinimum(base, check.width, check.height);
    return PictureOutcome::kTooSmall;
  };
  PictureOutcome outcome = p.url.empty() ? PictureOutcome::kFailed : TransferPicture(p.url, target, &check);
  if (outcome == PictureOutcome::kRefused) return outcome;
  if (outcome == PictureOutcome::kTooSmall) return filtered();
  if (outcome == PictureOutcome::kFailed) {
    ReportMessage(GetLangText("down_origin_failed") + p.url, kReportStatus);
    if (p.fallbackUrl.empty()) {
      outcome = PictureOutcome::kFailed;
    } else if (old) {
      ReportMessage(GetLangText("tip_image_skipped_by_time"), kReportStatus);
      outcome = PictureOutcome::kSkipped;
    } else {
      outcome = TransferPicture(p.fallbackUrl, target, &check);
    }
    if (outcome == PictureOutcome::kRefused) return outcome;  // logged as such
    if (outcome == PictureOutcome::kTooSmall) return filtered();
    if (outcome != PictureOutcome::kDownloaded) {
      ReportMessage(GetLangText("down_image_failed_twice"), kReportStatus);
      return PictureOutcome::kFailed;
    }
  }
  // A picture whose header told its size was measured as it arrived.
  if (check.sizeKnown) return PictureOutcome::kDownloaded;
  return KeepsMinimumSize(target, base) ? PictureOutcome::kDownloaded : PictureOutcome::kTooSmall;
}

const char* ReasonText(PictureOutcome outcome) {
  switch (outcome) {
    case PictureOutcome::kDownloaded: return "";
    case PictureOutcome::kSkipped: return "too old";
    case PictureOutcome::kRefused: return "too large";
    case PictureOutcome::kTooSmall: return "too small";
    case PictureOutcome::kFailed: break;
  }
  return "failed";
}

// How many pictures of an album move at once: `maxtransfers`, but one at a time
// when the user asked for a pause between pictures.
int TransfersAtOnce() {
  APPCONFIG& config = GetAppConfig();
  if (config.downsleep > 0) return 1;
  return std::clamp<int>(config.maxtransfers.load(), APPCONFIG::kMinTransfers, APPCONFIG::kMaxTransfers);
}

}  // namespace

PictureOutcome DownloadPicture(const std::string& url, const std::string& dateText, const std::string& target) {
  if (url.empty()) return PictureOutcome::kFailed;
  APPCONFIG& config = GetAppConfig();
  EngineState& state = GetEngineState();
  if (!PassesFilter(config.onlynewphoto, config.newphotodays, dateText, state.pictureCutoff)) {
    ReportMessage(GetLangText("tip_image_skipped_by_time"), kReportStatus);
    return PictureOutcome::kSkipped;
  }
  return TransferPicture(url, target);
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
  // Opened when first needed: with dupfilter off, when the first picture has
  // been stored, so that making a new history file does not hold up the
  // first transfers.
  DownloadHistory* historyOpened = nullptr;
  auto history = [&historyOpened]() -> DownloadHistory& {
    if (!historyOpened) historyOpened = &GetDownloadHistory();
    return *historyOpened;
  };
  const bool skipDownloadedBefore = config.dupfilter == 1;

  const std::vector<AlbumPtr> view = GetAlbumView().Snapshot();
  bool stopAfterAlbum = false;
  DownloadProgress progress;
  for (const AlbumPtr& album : view) progress.albumsTicked += album->checked ? 1 : 0;
  const auto runStart = std::chrono::steady_clock::now();
  auto now = [&progress, runStart] {
    progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    return progress;
  };
  // Several pictures at once on workers that live as long as the job (so their
  // connections are reused); one at a time on this thread, as a pause between
  // pictures asks.
  std::optional<TransferPool> pool;
  GetHostThrottle().Reset();  // a site's earlier wish to slow down lasts one job
  // A picture handed in begins only when the download is not paused, and not
  // at all once it is stopped.
  if (const int transfers = TransfersAtOnce(); transfers > 1 && config.exporturl != 1)
    pool.emplace(transfers, [] { return !PauseOrStop(); });
  for (const AlbumPtr& album : view) {
    if (PauseOrStop()) break;
    if (!album->checked) continue;
    albumChecked = true;
    if (!PassesFilter(config.onlynewalbum, config.newalbumdays, album->dateText, state.albumCutoff)) {
      ReportMessage(GetLangText("tip_album_skipped_by_time"), kReportStatus);
      ++progress.albumsDone;  // nothing of it to fetch
      continue;
    }
    albumTaken = true;
    const int number = album->index + 1;
    ReportMessage(FormatText(GetLangText("getting_image_of_album"),
                             {std::int64_t{number}, static_cast<std::int64_t>(view.size()), album->name}),
                  kReportStatus);
    ReportMessage(TextFor("tip_getting_pictures", "正在获取图片..."), kReportStatus);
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
    int ended = 0;  // pictures of this album whose turn is over
    const int albumPictures = static_cast<int>(photos.size());
    progress.albumPictures = albumPictures;
    progress.albumEnded = 0;
    albums.AlbumStarted(number, album->name, albumPictures, now());
    // What the job's thread does when a picture's turn is over, in any order.
    auto pictureEnded = [&](int k, const std::string& name, PictureOutcome outcome, const char* reason,
                            const std::string& url, const std::string& target) {
      progress.albumEnded = ++ended;
      PictureReport report{number, k, name, outcome == PictureOutcome::kDownloaded, reason, {}, 0};
      if (outcome == PictureOutcome::kDownloaded) {
        const std::uint64_t size = FileSize(target).value_or(0);
        albumBytes += size;
        if (!history().Record(url, target, size)) ReportHistoryTrouble(history());
        albums.PictureStored(number, ended, albumPictures, albumBytes);
        ++progress.stored;
        progress.bytes += size;
        report.file = target;
        report.bytes = size;
      } else {
        ++progress.notStored;
      }
      albums.PictureEnded(report, now());
    };
    for (size_t i = 0; i < photos.size(); ++i) {
      // A free transfer first, then the pause check: a pause holds every picture
      // not yet begun, while those under way finish.
      if (pool) pool->WaitForSlot();
      if (PauseOrStop()) break;
      const PhotoPtr photo = photos[i];
      const PhotoRecord& p = *photo;
      const int k = static_cast<int>(i) + 1;
      ReportMessage(FormatText(GetLangText("down_image_of_album"), {std::int64_t{number}, std::int64_t{k},
                                                                    static_cast<std::int64_t>(photos.size()), p.name}),
                    kReportStatus);
      WriteLog(p.url);
      // The size filter's log lines name the picture as the naming step left it.
      const std::string base = PictureBaseName(p.name, PictureExtension(p.url, p.fallbackUrl));
      // A name held by a picture still under way is taken only if that picture
      // fails, exactly as when the pictures go one at a time.
      const std::string target =
          PictureTargetPath(albumFolder, k, p.name, p.url, p.fallbackUrl, numbered, [&pool](const std::string& path) {
            if (pool && pool->Holds(path)) pool->WaitForKey(path);
            return PathExists(path);
          });
      if (exportOnly) {
        exportText += p.url + "\r\n";
        progress.albumEnded = ++ended;
        continue;
      }
      if (skipDownloadedBefore) {
        std::optional<std::string> before = history().FileFor(p.url);
        ReportHistoryTrouble(history());
        if (before && FileExists(*before)) {
          ReportMessage(GetLangText("tip_image_skipped_downloaded_before"), kReportStatus);
          pictureEnded(k, p.name, PictureOutcome::kSkipped, "downloaded before", p.url, target);
          continue;
        }
      }
      // The date filter decides here, in picture order: its cut-off takes its
      // form from the first date it meets. An empty address fails before it.
      bool old = false;
      if (!p.url.empty() || !p.fallbackUrl.empty())
        old = !PassesFilter(config.onlynewphoto, config.newphotodays, p.dateText, state.pictureCutoff);
      if (old && !p.url.empty()) {
        ReportMessage(GetLangText("tip_image_skipped_by_time"), kReportStatus);
        pictureEnded(k, p.name, PictureOutcome::kSkipped, ReasonText(PictureOutcome::kSkipped), p.url, target);
        continue;
      }
      // An overwritten target (numbered names) waits for the picture that writes it.
      if (pool && pool->Holds(target)) pool->WaitForKey(target);
      if (!pool) {
        const PictureOutcome outcome = FetchPicture(p, target, base, old);
        pictureEnded(k, p.name, outcome, ReasonText(outcome), p.url, target);
        continue;
      }
      auto outcome = std::make_shared<PictureOutcome>(PictureOutcome::kFailed);
      pool->Submit(
          target, [photo, target, base, old, outcome] { *outcome = FetchPicture(*photo, target, base, old); },
          [&pictureEnded, outcome, k, photo, target] {
            pictureEnded(k, photo->name, *outcome, ReasonText(*outcome), photo->url, target);
          });
    }
    // The album ends when all of its pictures have: its end hook comes after them.
    if (pool) pool->WaitAll();
    ++progress.albumsDone;
    progress.albumPictures = progress.albumEnded = 0;
    albums.AlbumEnded(number, now());
    if (historyOpened && !historyOpened->Flush()) ReportHistoryTrouble(*historyOpened);
    if (host.HasState()) stopAfterAlbum = host.CallOneAlbumFetchEnd(number, albumFolder);
    ClearPhotoList();
    if (exportOnly && !albumFolder.empty() && DirectoryExists(albumFolder))
      WriteFileAtomic(albumFolder + "download urls.txt", exportText);
    if (stopAfterAlbum) break;
  }

  albums.RunEnded(now());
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
