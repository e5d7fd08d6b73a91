// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_job.h"

#include <algorithm>
#include <map>
#include <atomic>
#include <cstring>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/album_manifest.h"
#include "engine/album_run.h"
#include "engine/download_end.h"
#include "engine/download_journal.h"
#include "engine/download_naming.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "engine/picture_fetch.h"
#include "engine/picture_names.h"
#include "engine/picture_reasons.h"
#include "engine/progress_meter.h"
#include "engine/report.h"
#include "engine/run_journal.h"
#include "engine/transfer_pool.h"
#include "engine/transfers.h"
#include "engine/wall_parking.h"
#include "engine/write_failure.h"
#include "platform/web_client.h"
#include "platform/codepage.h"
#include "platform/event.h"
#include "platform/file_attributes.h"
#include "platform/files.h"
#include "platform/image_info.h"
#include "platform/local_time.h"
#include "platform/unique.h"

namespace rivadov {
namespace {

// A history that cannot record or look up is said once per opening (log and
// status line); the download goes on without it.
void ReportHistoryTrouble(Engine& engine, DownloadHistory& history) {
  if (!history.TakeFailureToReport()) return;
  const std::string format =
      engine.ScreenText("tip_history_not_recording",
                        "The download history %s cannot record pictures (%s); the download goes on without it.");
  ReportMessage(engine, FormatText(format, {history.Path(), engine.RefusalText(history.Problem())}), kReportStatus);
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

void RemoveFolderIfEmpty(const std::string& folder) { RemoveEmptyFolder(folder); }

// What a download looks at in an album folder that is there already: the
// manifest up to this size, the origin attributes and history records of up
// to this many of its files.
constexpr std::uint64_t kMaxManifestBytes = 64u << 20;
constexpr size_t kFilesLookedAt = 32;
// The origin attribute that names the page (the album) a file was found on.
constexpr char kReferrerAttribute[] = "user.xdg.referrer.url";

}  // namespace

std::string RunTotalsText(Engine& engine, const DownloadProgress& progress) {
  char bytes[32];
  std::snprintf(bytes, sizeof bytes, "%.1f MB", static_cast<double>(progress.bytes) / 1048576.0);
  if (engine.Control().Paused()) {
    // Nothing moves while paused: no speed and no time left, only what was done.
    const std::string format = engine.ScreenText("down_run_totals_paused", "paused: albums %s of %s, %s pictures, %s");
    return FormatText(format, {std::to_string(progress.albumsDone), std::to_string(progress.albumsTicked),
                               std::to_string(progress.stored), std::string(bytes)});
  }
  if (progress.waitingAtWalls) {
    // Every transfer waits for a person at a site's wall: no time can be told.
    const std::string format =
        engine.ScreenText("down_run_totals_waiting", "albums %s of %s, %s pictures, %s, waiting");
    return FormatText(format, {std::to_string(progress.albumsDone), std::to_string(progress.albumsTicked),
                               std::to_string(progress.stored), std::string(bytes)});
  }
  const std::string format = engine.ScreenText("down_run_totals", "albums %s of %s, %s pictures, %s, %s/s, %s left");
  char speed[32];
  std::snprintf(speed, sizeof speed, "%.0f KB", progress.BytesPerSecond() / 1024.0);
  const double left = progress.SecondsLeft();
  return FormatText(format, {std::to_string(progress.albumsDone), std::to_string(progress.albumsTicked),
                             std::to_string(progress.stored), std::string(bytes), std::string(speed),
                             left < 0 ? std::string("?") : ElapsedTimeText(static_cast<std::int64_t>(left + 0.5))});
}

namespace {

// Pause, continue and stop act on a download under way (or a batch, which
// downloads line by line); with none they change nothing, so a stray command
// cannot hold up or stop the next download.
bool DownloadUnderWay(const EngineState& state) { return state.downloadRunning || state.batchRunning; }

}  // namespace

void PauseDownload(Engine& engine) {
  if (!DownloadUnderWay(engine.State())) return;
  engine.Control().Pause();
  ReportMessage(engine, engine.GetLangText("pause"), kReportStatus);
}

void ContinueDownload(Engine& engine) {
  if (!DownloadUnderWay(engine.State())) return;
  engine.Control().Continue();
  ReportMessage(engine, engine.GetLangText("continue"), kReportStatus);
}

void StopDownload(Engine& engine) {
  if (!DownloadUnderWay(engine.State())) return;
  engine.Control().Stop();
  ReportMessage(engine, engine.GetLangText("stop"), kReportStatus);
}

void BeginImageDownload(Engine& engine) {
  EngineState& state = engine.State();
  engine.Control().ClearJobStop();
  engine.Scripts().ClearInterrupt();
  engine.Control().Run();
  state.downloadRunning = 1;  // at once, so that a script cannot start a second one meanwhile
  const bool started = engine.Jobs().Start([&engine] {
    AlbumPort& port = engine.AlbumView();
    port.DownloadStarted();
    RunImageDownload(engine);
    port.DownloadEnded();
  });
  if (!started) state.downloadRunning = 0;  // the engine is ending: no job starts
}

namespace {

// How many pictures of an album move at once: `maxtransfers` (within the range
// the settings table gives it), but one at a time when the user asked for a
// pause between pictures.
int TransfersAtOnce(const Settings& config) {
  if (config.PauseMilliseconds() > 0) return 1;
  return config.TransfersAtOnce();
}

}  // namespace

PictureOutcome DownloadPicture(Engine& engine, const std::string& url, const std::string& dateText,
                               const std::string& target) {
  if (url.empty()) return PictureOutcome::kFailed;
  Settings& config = engine.Config();
  EngineState& state = engine.State();
  if (!PassesFilter(config.OnlyNewPictures(), config.NewPictureDays(), dateText, state.pictureCutoff)) {
    ReportMessage(engine, engine.GetLangText("tip_image_skipped_by_time"), kReportStatus);
    return PictureOutcome::kSkipped;
  }
  return TransferPicture(engine, url, target);
}

namespace {

// One run of the download job: the albums of the view, one after the other,
// each with its pictures (several at once on transfer workers), and the run's
// end report.
class DownloadRun {
 public:
  explicit DownloadRun(Engine& engine)
      : engine_(engine),
        config_(engine.Config()),
        state_(engine.State()),
        control_(engine.Control()),
        frame_(engine.Frame()),
        albums_(engine.AlbumView()),
        host_(engine.Scripts()),
        batch_(state_.batchMode != 0),
        runStart_(std::chrono::steady_clock::now()) {}

  void Run() {
    state_.runFailure.Set({});
    state_.nothingFound = false;
    journal_.TakeRun(batch_);
    if (!Prepare()) return;
    const std::vector<AlbumPtr> view = engine_.ShownAlbums().Snapshot();
    journal_.KeepTicks(view);
    for (const AlbumPtr& album : view) {
      if (!album->checked) continue;
      ++progress_.albumsTicked;
      ahead_[album->index + 1] = album->photoCount;
    }
    // A site's earlier wish to slow down lasts one job, and so does the time it
    // may keep this one waiting.
    engine_.Throttle().Reset(std::chrono::seconds(std::max(0, config_.MaxBackOffSeconds())));
    // Several pictures at once on workers that live as long as the job (so their
    // connections are reused); one at a time on this thread, as a pause between
    // pictures asks. A picture handed in begins only when the download is not
    // paused, and not at all once it is stopped.
    if (const int transfers = TransfersAtOnce(config_); transfers > 1 && !config_.ExportAddressesOnly())
      pool_.emplace(transfers, [this] { return !MustStop(); });
    for (const AlbumPtr& album : view) {
      if (MustStop()) break;
      // Between albums: the hosts whose wall was passed go on, the albums they
      // held back end.
      walls_.Serve();
      walls_.EndHeldBackAlbums(false);
      if (!album->checked) continue;
      albumChecked_ = true;
      if (!PassesFilter(config_.OnlyNewAlbums(), config_.NewAlbumDays(), album->dateText, state_.albumCutoff)) {
        ReportMessage(engine_, engine_.GetLangText("tip_album_skipped_by_time"), kReportStatus);
        ++progress_.albumsDone;  // nothing of it to fetch
        ahead_.erase(album->index + 1);
        continue;
      }
      albumTaken_ = true;
      if (album->fullSize) (*album->fullSize ? fullSizeAlbums_ : previewAlbums_) += 1;
      // An album a stopped run ended before is not visited again.
      if (const JournalAlbum* recorded = journal_.RecordedAlbum(album->index + 1);
          recorded && recorded->ended && journal_.AlbumStillWhole(recorded->number)) {
        // Its folder stays its own: a later album whose name gives the same
        // folder gets another, as in the run before the stop.
        if (!recorded->folder.empty())
          names_.With([&](RunNames& names) { return names.AlbumFolder(recorded->folder, album->name); });
        CountSettledAlbum(*album);
        ++progress_.albumsDone;
        ahead_.erase(album->index + 1);
        continue;
      }
      if (!Album(*album, view.size())) break;
    }
    // The run ends when the hosts that wait at a wall have been let through,
    // skipped, or the run was stopped.
    walls_.WaitAtWalls();
    pool_.reset();
    // Stopped for a quit, the run is left unfinished: nothing of it is lost.
    journal_.EndRun(control_.Stopped() || control_.JobStopped() || writeFailure_.Failed(), control_.Quitting());
    albums_.RunEnded(Now());
    Finish();
  }

 private:

  // Every picture's file name, in picture order, before the first transfer;
  // going on, the names the stopped run gave (its files are its own, never
  // collisions). The journal keeps the pictures and their names, committed
  // before any of them is asked for.
  void NameAlbumPictures(AlbumRun& a, bool listedBefore) {
    const bool numbered = config_.NumberFolders();
    a.targets.assign(a.photos.size(), std::string());
    // (The album's pictures are the journal's, in its order: the same place.)
    if (listedBefore)
      for (size_t i = 0; i < a.recorded.size() && i < a.targets.size(); ++i) {
        const JournalPicture& p = a.recorded[i];
        // A name outside the picture folder is refused with its picture.
        if (p.target.empty() || journal_.TargetOutside(p)) continue;
        a.targets[i] = p.target;
        names_.With([&](RunNames& names) { names.Claim(p.target); });
      }
    // No picture takes the manifest's name.
    if (config_.WriteManifest() && !a.folder.empty()) {
      names_.With([&](RunNames& names) { names.Claim(a.folder + kManifestName); });
    }
    // In a folder made just now only the names this run gave can be taken,
    // and the run knows those: the disk is not asked picture by picture.
    const std::string newFolder = a.newFolder ? a.folder : std::string();
    auto exists = [&newFolder](const std::string& path) {
      return (newFolder.empty() || path.compare(0, newFolder.size(), newFolder) != 0) && PathExists(path);
    };
    a.unrecorded.assign(a.photos.size(), false);
    names_.With([&](RunNames& names) {
      for (size_t i = 0; i < a.photos.size(); ++i) {
        if (!a.targets[i].empty()) continue;
        const PhotoRecord& p = *a.photos[i];
        a.targets[i] = names.Take(a.folder, static_cast<int>(i) + 1, p.name, p.url, p.fallbackUrl, numbered, exists,
                                   engine_.Scripts().Encoding());
        // A file is there under the name (an earlier run's, or anyone's): the
        // journal must not name it as this run's, or a run taken up after a
        // kill would adopt it.
        a.unrecorded[i] = exists(a.targets[i]);
      }
    });
    journal_.KeepPictures(a, listedBefore);
  }

  // A waiting picture of a stopped run whose file is there under the name the
  // run gave it: the run stored it and was stopped before the journal's next
  // commit said so. A file is given its name only when it is whole, and no
  // other file takes a name the run gave, so it is adopted as stored (checked
  // against the size filter as a new one is) instead of being fetched again.
  bool Adopt(AlbumRun& a, int k) {
    const JournalPicture& recorded = a.recorded[static_cast<size_t>(k - 1)];
    if (!journal_.MayAdopt(recorded)) return false;
    const std::optional<std::uint64_t> size = FileSize(recorded.target);
    if (!size || *size == 0) return false;
    const PhotoRecord& p = *a.photos[static_cast<size_t>(k - 1)];
    const std::string base = PictureBaseName(p.name, PictureExtension(p.url, p.fallbackUrl));
    PictureResult result;
    result.outcome = KeepsMinimumSize(engine_, recorded.target, base) ? PictureOutcome::kDownloaded
                                                                      : PictureOutcome::kTooSmall;
    result.reason = ReasonOf(result.outcome, nullptr);
    PictureEnded(a, k, p, result, recorded.target);
    return true;
  }

  // A picture the stopped part of the run settled counts in this part's
  // closing counts as what became of it then: the run's counts add up over
  // the whole run. True when it was stored.
  bool CountSettled(const JournalPicture& p) {
    const bool stored = p.state == JournalState::kStored;
    progress_.counts.Add(stored, stored ? std::string() : p.reason);
    ++(stored ? progress_.stored : progress_.notStored);
    return stored;
  }

  // An album the stopped part of the run ended is not visited again; its
  // pictures and how they changed since an earlier run count all the same.
  void CountSettledAlbum(const AlbumRecord& album) {
    if (!journal_.Kept()) return;
    AlbumRun a;
    a.number = album.index + 1;
    a.address = album.address;
    a.recorded = journal_.Pictures(a.number);
    for (const JournalPicture& p : a.recorded) {
      auto photo = std::make_shared<PhotoRecord>();
      photo->url = p.url;
      a.photos.push_back(std::move(photo));
      CountSettled(p);
    }
    LookBack(a);
    if (const std::optional<PictureChanges> changes = ChangesSinceLastTime(a)) {
      if (!progress_.counts.changes) progress_.counts.changes.emplace();
      *progress_.counts.changes += *changes;
    }
  }

  // What an earlier run that listed alike (the same script, encoding,
  // parameters and filters) listed of an album of this address, and which of
  // the album's pictures were there before this run began: the history or
  // that run names a file for its address that is there, and not this run's.
  void LookBack(AlbumRun& a) {
    a.thereBefore.assign(a.photos.size(), false);
    a.listedBefore = journal_.ListedBefore(a.address);
    if (!a.listedBefore) return;
    for (size_t i = 0; i < a.photos.size(); ++i) {
      const PhotoRecord& p = *a.photos[i];
      if (p.url.empty() || writtenUrls_.count(p.url)) continue;
      // Going on after a stop: what the stopped part stored is this run's.
      if (i < a.recorded.size() && a.recorded[i].state == JournalState::kStored) continue;
      std::optional<std::string> file = History().FileFor(p.url);
      ReportHistoryTrouble(engine_, History());
      if (!file || !FileExists(*file)) {
        const auto listed = a.listedBefore->find(p.url);
        file.reset();
        if (listed != a.listedBefore->end() && !listed->second.empty()) file = listed->second;
      }
      a.thereBefore[i] = file && FileExists(*file);
    }
  }

  // How the album's pictures changed since that run: listed now and there
  // before this run began, listed now and not there (new), listed then and
  // not now (gone from the site). None when no such run listed it.
  static std::optional<PictureChanges> ChangesSinceLastTime(const AlbumRun& a) {
    if (!a.listedBefore) return std::nullopt;
    std::set<std::string> now;
    PictureChanges changes;
    for (size_t i = 0; i < a.photos.size(); ++i) {
      const std::string& url = a.photos[i]->url;
      if (url.empty() || !now.insert(url).second) continue;
      ++(a.thereBefore[i] ? changes.there : changes.added);
    }
    for (const auto& [url, file] : *a.listedBefore) changes.gone += now.count(url) ? 0 : 1;
    return changes;
  }

  // The album's end line (log and status line) says what changed since the
  // last time; the run's closing counts add it up.
  void SayChanges(const AlbumRun& a, const std::optional<PictureChanges>& changes) {
    if (!changes) return;
    if (!progress_.counts.changes) progress_.counts.changes.emplace();
    *progress_.counts.changes += *changes;
    const std::string format = engine_.ScreenText("down_album_changes", "Album %s (%s) since the last time: %s.");
    ReportMessage(engine_,
                  FormatText(format, {std::to_string(a.number), a.name, ChangesText(engine_.Lang(), *changes)}),
                  kReportStatus);
  }

  // With `manifest` on, the album folder gets "album.json": the album and what
  // became of each of its pictures, written whole or not at all.
  void WriteManifest(const AlbumRun& a) {
    if (!config_.WriteManifest() || config_.ExportAddressesOnly() || a.folder.empty() || !DirectoryExists(a.folder)) return;
    ManifestAlbum manifest{a.name, a.address, a.dateText, {}, {}};
    manifest.written = LocalTimeText(std::time(nullptr));
    for (size_t i = 0; i < a.photos.size(); ++i) {
      const PictureEnd& end = a.ends[i];
      const std::string& target = a.targets[i];
      manifest.pictures.push_back({target.substr(target.find_last_of(kPathSeparator) + 1), a.photos[i]->url,
                                   end.state, end.reason, end.bytes});
    }
    const std::string json = ManifestText(manifest);
    if (!WriteFileAtomic(a.folder + kManifestName, json)) writeFailure_.Record(a.folder + kManifestName, errno);
  }

  // The picture folder is there, and the run folder (a script's sub-folder)
  // is made and can take files.
  bool Prepare() {
    pictureFolder_ = config_.PictureFolder();
    journal_.SetPictureFolder(pictureFolder_);
    if (!config_.EnsurePictureFolder()) {
      frame_.ShowMessage({}, kMessageFolderMissing);
      return false;
    }
    // Without a sub-folder name the run folder is the picture folder itself; a
    // name that would leave it ("..") gives none.
    const std::string subFolder = RunSubFolderName(state_.subFolder.Get());
    state_.subFolder.Set(subFolder);
    runFolder_ = subFolder.empty() ? pictureFolder_ : pictureFolder_ + subFolder + kPathSeparator;
    madeRunFolder_ = !DirectoryExists(runFolder_);
    folderToOpen_ = runFolder_;
    // Before the first transfer: a folder that cannot take files stops the run
    // here, with one error, instead of failing every picture.
    if (!CreateFolder(runFolder_)) writeFailure_.Record(runFolder_, errno);
    else if (int error = 0; !CanWriteIn(runFolder_, &error)) writeFailure_.Record(runFolder_, error);
    return true;
  }

  // A stop, or a file that cannot be written: nothing more begins.
  bool MustStop() { return control_.WaitUnlessStopped() || writeFailure_.Failed(); }

  DownloadProgress Now() {
    progress_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
    progress_.speed = meter_.BytesPerSecond();
    const std::int64_t left = PicturesLeft();
    progress_.secondsLeft = progress_.waitingAtWalls || left < 0 ? -1 : meter_.SecondsLeft(left);
    return progress_;
  }

  // The pictures the run still has to fetch: those of the albums under way
  // (and held back at walls) not ended yet, and those of the ticked albums
  // not reached, by the count their listing gave (an album listed without a
  // count as many as the albums known have on average). Negative while that
  // cannot be told.
  std::int64_t PicturesLeft() const {
    std::int64_t left = 0, known = picturesListed_, knownAlbums = albumsListed_, unknown = 0;
    auto notEnded = [](const AlbumRun& a) {
      return std::max<std::int64_t>(0, static_cast<std::int64_t>(a.photos.size()) - a.ended);
    };
    if (current_) left += notEnded(*current_);
    for (const auto& heldBack : walls_.HeldBack()) left += notEnded(*heldBack);
    for (const auto& [number, count] : ahead_) {
      if (count < 0) {
        ++unknown;
        continue;
      }
      left += count;
      known += count;
      ++knownAlbums;
    }
    if (unknown > 0) {
      if (knownAlbums == 0) return -1;
      left += unknown * known / knownAlbums;
    }
    return left;
  }

  // What a transfer tells of the bytes it receives: the run's speed.
  std::function<void(std::uint64_t)> Bytes() {
    return [this](std::uint64_t bytes) { meter_.Received(bytes); };
  }

  DownloadHistory& History() {
    // Opened when first needed: with dupfilter off, when the first picture has
    // been stored, so that making a new history file does not hold up the
    // first transfers.
    if (!history_) history_ = &engine_.History();
    return *history_;
  }

  // One album: its pictures from the script, its folder, each picture, its
  // end hook. False when the run ends after it.
  bool Album(const AlbumRecord& album, size_t viewSize) {
    // Kept beyond this call when pictures of it wait at a wall.
    auto owned = std::make_unique<AlbumRun>();
    AlbumRun& a = *owned;
    current_ = &a;
    a.number = album.index + 1;
    a.name = album.name;
    a.address = album.address;
    a.dateText = album.dateText;
    ReportMessage(engine_,
                  FormatText(engine_.GetLangText("getting_image_of_album"),
                             {std::int64_t{a.number}, static_cast<std::int64_t>(viewSize), album.name}),
                  kReportStatus);
    ReportMessage(engine_, engine_.TextFor("tip_getting_pictures", "正在获取图片..."), kReportStatus);
    // Going on after a stop, an album whose pictures were listed is not listed again.
    const JournalAlbum* recordedAlbum = journal_.RecordedAlbum(a.number);
    const bool listedBefore = recordedAlbum && recordedAlbum->picturesListed;
    if (listedBefore) {
      a.recorded = journal_.Pictures(a.number);
      for (const JournalPicture& p : a.recorded) a.photos.push_back(PhotoOfJournalRow(p));
    } else {
      if (host_.HasState()) {
        engine_.Photos().Clear();
        host_.CallGetPhotos(a.number);
      }
      a.photos = engine_.Photos().Snapshot();
    }
    if (!a.photos.empty()) MakeAlbumFolder(album, a, viewSize);
    ahead_.erase(a.number);
    ++albumsListed_;
    picturesListed_ += static_cast<std::int64_t>(a.photos.size());
    // Before the names: their journal entries may still be under way after.
    LookBack(a);
    NameAlbumPictures(a, listedBefore);
    a.ends.assign(a.photos.size(), PictureEnd());
    progress_.albumPictures = static_cast<int>(a.photos.size());
    progress_.albumEnded = 0;
    albums_.AlbumStarted(a.number, album.name, progress_.albumPictures, Now());
    const bool allBegun = HandOutPictures(a, listedBefore);
    // The album ends when all of its pictures have: its end hook comes after them.
    if (pool_) pool_->WaitAll();
    a.allBegun = allBegun;
    if (a.parked > 0) {
      // Pictures of it wait at a wall: the run goes on with the next album, and
      // this one ends when they have (or, after a stop, when the run ends:
      // they stay waiting, and the album is not ended).
      current_ = nullptr;
      progress_.albumPictures = progress_.albumEnded = 0;
      walls_.HoldBack(std::move(owned));
      return true;
    }
    current_ = nullptr;
    return EndAlbum(a);
  }

  // Each picture of the album has its turn (here or on a worker), in order;
  // going on after a stop, what the stopped part settled keeps its end.
  // False when a stop or a write failure kept some from beginning.
  bool HandOutPictures(AlbumRun& a, bool listedBefore) {
    bool allBegun = true;
    for (size_t i = 0; i < a.photos.size(); ++i) {
      // A file the journal names outside the picture folder: the picture is
      // refused before anything looks at that file.
      if (listedBefore && i < a.recorded.size() && journal_.TargetOutside(a.recorded[i])) {
        engine_.LogText("log_journal_file_outside", "refused, the run journal names a file outside the picture folder: %s",
                         {a.recorded[i].target});
        PictureResult result;
        result.outcome = PictureOutcome::kSkipped;
        result.reason = kReasonJournalOutside;
        PictureEnded(a, static_cast<int>(i) + 1, *a.photos[i], result, a.recorded[i].target);
        continue;
      }
      // A picture the stopped run settled keeps its turn's end.
      if (listedBefore && i < a.recorded.size() && journal_.Settled(a.recorded[i])) {
        a.ends[i] = {a.recorded[i].state, a.recorded[i].reason, a.recorded[i].bytes};
        progress_.albumEnded = ++a.ended;
        ++(CountSettled(a.recorded[i]) ? a.settledStored : a.settledNotStored);
        continue;
      }
      if (listedBefore && i < a.recorded.size() && Adopt(a, static_cast<int>(i) + 1)) continue;
      // A free transfer first, then the pause check: a pause holds every picture
      // not yet begun, while those under way finish.
      if (pool_) pool_->WaitForSlot();
      if (MustStop()) {
        allBegun = false;
        break;
      }
      // A host whose wall was passed meanwhile goes on at once.
      walls_.Serve();
      Picture(a, static_cast<int>(i) + 1);
    }
    return allBegun;
  }

  // The end of an album whose pictures have all had their turn (or a stop
  // held some back): the journal, the counts, the end hook, the folder.
  // False when the run ends after it.
  bool EndAlbum(AlbumRun& a) {
    const bool allBegun = a.allBegun && a.parked == 0 && !a.unfinished;
    // An album cut short by a stop is not ended: its waiting pictures go on later.
    if (journal_.Kept()) journal_.AlbumEnded(a.number, allBegun && !MustStop());
    ++progress_.albumsDone;
    progress_.albumPictures = progress_.albumEnded = 0;
    // Pictures whose turn never came (a stop held them back, or they still
    // wait at a wall) are not finished either: the album's counts add up.
    const int notBegun = std::max(0, static_cast<int>(a.photos.size()) - a.ended);
    progress_.counts.notFinished += notBegun;
    progress_.albumNotFinished = a.notFinished + notBegun;
    progress_.albumSettledStored = a.settledStored;
    progress_.albumSettledNotStored = a.settledNotStored;
    a.changes = ChangesSinceLastTime(a);
    progress_.albumChanges = a.changes;
    SayChanges(a, a.changes);
    albums_.AlbumEnded(a.number, Now());
    progress_.albumChanges.reset();
    progress_.albumNotFinished = progress_.albumSettledStored = progress_.albumSettledNotStored = 0;
    if (history_ && !history_->Flush()) ReportHistoryTrouble(engine_, *history_);
    const bool stopAfter = host_.HasState() && host_.CallOneAlbumFetchEnd(a.number, a.folder);
    engine_.Photos().Clear();
    if (config_.ExportAddressesOnly() && !a.folder.empty() && DirectoryExists(a.folder)) {
      if (!WriteFileAtomic(a.folder + "download urls.txt", a.exportText))
        writeFailure_.Record(a.folder + "download urls.txt", errno);
      else
        exportFiles_.push_back(a.folder + "download urls.txt");
    }
    // A folder this run made and left empty (every picture skipped, filtered,
    // failed or not begun) goes; one that was there before stays.
    if (a.madeFolder) RemoveFolderIfEmpty(a.folder);
    WriteManifest(a);
    return !stopAfter;
  }

  // Whether the folder (there already) holds what was downloaded from
  // another album's address: its manifest names another address, or the
  // page its pictures' origin attributes name is another (a shortened one
  // that matches ours proves nothing), or the history says its files came
  // from addresses none of which this album has. False when nothing tells:
  // the files are then kept one by one (TakenNamer).
  bool FolderOfAnotherAlbum(const std::string& folder, const AlbumRun& a) {
    if (a.address.empty() || !DirectoryExists(folder)) return false;
    std::string manifest;
    if (ReadFileOfFolder(folder, kManifestName, kMaxManifestBytes, manifest)) {
      if (const std::optional<std::string> address = ManifestAddress(manifest); address && !address->empty())
        return *address != a.address;
    }
    std::vector<std::string> files;
    for (const std::string& name : FolderEntries(folder)) {
      if (name == kManifestName || name.empty() || name[0] == '.' || !FileExists(folder + name)) continue;
      files.push_back(folder + name);
      if (files.size() >= kFilesLookedAt) break;
    }
    std::string ours;
    for (const auto& [key, value] : OriginAttributes(std::string(), a.address))
      if (key == kReferrerAttribute) ours = value;
    for (const std::string& file : files) {
      const std::optional<std::string> page = ReadFileAttribute(file, kReferrerAttribute);
      if (!page || page->empty()) continue;
      if (*page != ours) return true;
      if (page->find("\u2026") == std::string::npos) return false;  // the whole address: this album's
    }
    std::set<std::string> addresses;
    for (const PhotoPtr& p : a.photos) {
      if (!p->url.empty()) addresses.insert(p->url);
      if (!p->fallbackUrl.empty()) addresses.insert(p->fallbackUrl);
    }
    bool other = false;
    for (const std::string& file : files) {
      const std::optional<std::string> address = History().AddressOf(file);
      if (!address) continue;
      if (addresses.count(*address)) return false;
      other = true;
    }
    return other;
  }

  void MakeAlbumFolder(const AlbumRecord& album, AlbumRun& a, size_t viewSize) {
    const bool numbered = config_.NumberFolders();
    a.folder = AlbumFolderPath(runFolder_, a.number, album.name, numbered, engine_.Scripts().Encoding());
    // Two different names that the cut, the filter or (for a GBK script) the
    // characters GBK lacks made equal get folders of their own; so does an
    // album whose folder an earlier download of another album has.
    // Going on after a stop, the album keeps the folder the run gave it.
    const JournalAlbum* earlier = journal_.RecordedAlbum(a.number);
    if (earlier && !earlier->folder.empty() && IsPathInside(pictureFolder_, earlier->folder))
      a.folder = names_.With([&](RunNames& names) { return names.AlbumFolder(earlier->folder, album.name); });
    else
      a.folder = names_.With([&](RunNames& names) {
        return names.AlbumFolder(a.folder, album.name,
                                 [this, &a](const std::string& folder) { return FolderOfAnotherAlbum(folder, a); });
      });
    // Nothing is made outside the picture folder, whatever a page named its album.
    if (!IsPathInside(pictureFolder_, a.folder)) {
      engine_.LogText("log_outside_picture_folder", "refused, outside the picture folder: %s", {a.folder});
      a.folder = AlbumFolderPath(runFolder_, a.number, std::string(), numbered);
    }
    const bool existed = DirectoryExists(a.folder);
    a.madeFolder = !existed;
    // Written before the folder is made: a kill in between leaves it the run's.
    const JournalAlbum* recorded = journal_.RecordedAlbum(a.number);
    if (a.madeFolder) journal_.FolderMade(a.number, a.folder);
    else if (recorded && recorded->folderMade && recorded->folder == a.folder)
      a.madeFolder = true;  // an earlier part of this run made it
    if (!CreateFolder(a.folder)) {
      engine_.LogText("log_album_folder_not_created", "cannot create the album folder %s", {a.folder});
      writeFailure_.Record(a.folder, errno);
      a.madeFolder = false;
    } else if (int error = 0; !CanWriteIn(a.folder, &error)) {
      writeFailure_.Record(a.folder, error);
    } else {
      a.newFolder = !existed;
    }
    if (viewSize == 1 && DirectoryExists(a.folder)) folderToOpen_ = a.folder;
  }

  // Picture k of the album: its name, the filters that apply before a
  // transfer, then the transfer here or on a worker.
  void Picture(AlbumRun& a, int k) {
    const PhotoPtr photo = a.photos[static_cast<size_t>(k - 1)];
    const PhotoRecord& p = *photo;
    // The log says which picture begins; the status line says so when its
    // transfer begins (a picture a filter ends before that is not announced).
    const std::string announcement =
        FormatText(engine_.GetLangText("down_image_of_album"),
                   {std::int64_t{a.number}, std::int64_t{k}, static_cast<std::int64_t>(a.photos.size()), p.name});
    engine_.WriteLog(announcement);
    engine_.WriteLog(p.url);
    // The size filter's log lines name the picture as the naming step left it.
    const std::string base = PictureBaseName(p.name, PictureExtension(p.url, p.fallbackUrl));
    // The name is decided here, in picture order, so the same pictures get
    // the same names one at a time or several at once.
    const std::string target = a.targets[static_cast<size_t>(k - 1)];
    if (config_.ExportAddressesOnly()) {
      a.exportText += p.url + "\r\n";
      progress_.albumEnded = ++a.ended;
      return;
    }
    bool old = false;
    if (const char* reason = EndBeforeTransfer(a, k, target, old)) {
      PictureResult result;
      result.outcome = PictureOutcome::kSkipped;
      result.reason = reason;
      PictureEnded(a, k, p, result, target);
      return;
    }
    // The host waits at a wall: the picture waits with it, untried.
    if (walls_.ParkBehindWall(a, k)) return;
    Transfer(a, k, target, base, old, announcement);
  }

  // The filters that end picture k before any transfer, in their order: its
  // file outside the picture folder, downloaded before, too old, there
  // already from this very address. The reason it ends for, or null. `old`:
  // the date filter found it too old (one with only its fallback address goes
  // on, and its transfer skips it).
  const char* EndBeforeTransfer(AlbumRun& a, int k, const std::string& target, bool& old) {
    const PhotoRecord& p = *a.photos[static_cast<size_t>(k - 1)];
    if (!IsPathInside(pictureFolder_, target)) {
      engine_.LogText("log_outside_picture_folder", "refused, outside the picture folder: %s", {target});
      return kReasonOutside;
    }
    if (config_.SkipDuplicates()) {
      std::optional<std::string> before = History().FileFor(p.url);
      ReportHistoryTrouble(engine_, History());
      if (before && FileExists(*before)) {
        ReportMessage(engine_, engine_.GetLangText("tip_image_skipped_downloaded_before"), kReportStatus);
        return kReasonDownloadedBefore;
      }
    }
    // The date filter decides here, in picture order: its cut-off takes its
    // form from the first date it meets. An empty address fails before it.
    if (!p.url.empty() || !p.fallbackUrl.empty())
      old = !PassesFilter(config_.OnlyNewPictures(), config_.NewPictureDays(), p.dateText, state_.pictureCutoff);
    if (old && !p.url.empty()) {
      ReportMessage(engine_, engine_.GetLangText("tip_image_skipped_by_time"), kReportStatus);
      return kReasonTooOld;
    }
    // A file is there under the name, not this run's: when the history says
    // it came from this very address, it is the same picture, not fetched again.
    if (!OwnTarget(a, k) && InOldPlace(a, target) && PathExists(target)) {
      const std::optional<std::string> before = History().FileFor(p.url);
      ReportHistoryTrouble(engine_, History());
      if (before && *before == target && FileExists(target)) {
        ReportMessage(engine_, engine_.TextFor("tip_image_already_there", "The picture is there already: not stored again"),
                      kReportStatus);
        return kReasonAlreadyThere;
      }
    }
    return nullptr;
  }

  // Picture k's transfer, here or on a worker; its end comes when it is over.
  void Transfer(AlbumRun& a, int k, const std::string& target, const std::string& base, bool old,
                const std::string& announcement) {
    const PhotoPtr photo = a.photos[static_cast<size_t>(k - 1)];
    const PhotoRecord& p = *photo;
    // Where the picture came from stays with the file (where the file system
    // keeps such attributes): given to it by the transfer, before its name.
    std::optional<std::string> referrer;
    if (config_.KeepOriginAttributes()) referrer = a.address;
    std::function<void()> beforeNaming;
    if (a.namesKept) beforeNaming = [kept = a.namesKept] { kept->Wait(); };
    FormatNaming nameForFormat = FormatNamer(a, k);
    TakenNaming nameTaken = TakenNamer(a, k);
    // Said on the thread that transfers, before anything the transfer reports
    // (its failure lines). An old picture here has only its fallback address,
    // which the date filter skips: it is not downloaded, so not announced.
    std::function<void()> announce = [this, announcement, old] {
      if (!old) frame_.SetStatusText(announcement);
    };
    if (!pool_) {
      announce();
      const PictureResult result =
          FetchPicture(engine_, p, target, base, old, referrer, beforeNaming, nameForFormat, nameTaken, Bytes());
      if (result.outcome == PictureOutcome::kWriteFailed) writeFailure_.Record(target, result.writeError);
      PictureEnded(a, k, p, result, StoredTarget(result, target));
      return;
    }
    auto result = std::make_shared<PictureResult>();
    pool_->Submit(
        target,
        [this, photo, target, base, old, referrer, result, beforeNaming, nameForFormat, nameTaken, announce] {
          announce();
          *result = FetchPicture(engine_, *photo, target, base, old, referrer, beforeNaming, nameForFormat, nameTaken,
                                 Bytes());
          if (result->outcome == PictureOutcome::kWriteFailed) writeFailure_.Record(target, result->writeError);
        },
        [this, &a, k, photo, target, result] { PictureEnded(a, k, *photo, *result, StoredTarget(*result, target)); });
  }

  static std::string StoredTarget(const PictureResult& result, const std::string& target) {
    return result.storedAs.empty() ? target : result.storedAs;
  }

  // The name picture k of the album takes when its bytes are of a format its
  // name does not say: taken among the run's names, and on record in the
  // journal before the file has it, so that a file a kill leaves under a name
  // is always the run's own.
  FormatNaming FormatNamer(const AlbumRun& a, int k) { return names_.ForFormat(a.folder, a.newFolder, a.number, k); }

  // Whether `path` may hold a file that is not this run's: a folder made
  // just now for the album holds none.
  static bool InOldPlace(const AlbumRun& a, const std::string& path) {
    return !a.newFolder || path.compare(0, a.folder.size(), a.folder) != 0;
  }

  // The file the stopped run named for picture k: the run's own (the name was
  // free when the run gave it), so its file is replaced by a new transfer.
  static bool OwnTargetIs(const AlbumRun& a, int k, const std::string& path) {
    const size_t i = static_cast<size_t>(k - 1);
    return i < a.recorded.size() && !a.recorded[i].target.empty() && a.recorded[i].target == path;
  }
  static bool OwnTarget(const AlbumRun& a, int k) { return OwnTargetIs(a, k, a.targets[static_cast<size_t>(k - 1)]); }

  // What becomes of picture k's stored file when its name is another file's
  // (on a transfer worker): the same bytes stay and nothing is written; the
  // run's own file of a stopped run is replaced; any other file is kept, and
  // the picture takes the next free name, on record in the journal before the
  // file has it.
  TakenNaming TakenNamer(const AlbumRun& a, int k) {
    const size_t i = static_cast<size_t>(k - 1);
    return names_.ForTaken(i < a.recorded.size() ? a.recorded[i].target : std::string(), a.number, k);
  }


  // The end of a picture's turn, on the job's thread, in any order: the
  // history, the counts, the window's progress.
  void PictureEnded(AlbumRun& a, int k, const PhotoRecord& p, const PictureResult& result, const std::string& target) {
    // A wall a person can pass: the picture waits for it instead of failing.
    if (result.outcome == PictureOutcome::kBlocked && walls_.Park(a, k, result.wallAddress)) return;
    EndPicture(a, k, p, result, target);
  }

  void EndPicture(AlbumRun& a, int k, const PhotoRecord& p, const PictureResult& result, const std::string& target) {
    ++a.ended;
    if (&a == current_) progress_.albumEnded = a.ended;
    if (result.outcome == PictureOutcome::kNotFinished) {
      // It stays waiting in the journal, and its album is not ended: the run
      // goes on with it.
      a.unfinished = true;
      ++a.notFinished;
      progress_.counts.Add(false, kReasonNotFinished);
      albums_.PictureEnded(PictureReport{a.number, k, p.name, false, kReasonNotFinished, {}, 0}, Now());
      return;
    }
    const bool stored = result.outcome == PictureOutcome::kDownloaded;
    // The file's name followed its bytes: the album's manifest names that one.
    if (stored) a.targets[static_cast<size_t>(k - 1)] = target;
    PictureReport report{a.number, k, p.name, stored, result.reason, {}, 0};
    const std::uint64_t size = stored ? FileSize(target).value_or(0) : 0;
    journal_.PictureEnded(a, k, result, size, target);
    a.ends[static_cast<size_t>(k - 1)] = {JournalStateOf(result), result.reason, size};
    if (stored) {
      // Where the picture came from stays with the file (skipped where the file
      // system keeps no such attributes): the transfer gave them already, but
      // a picture that ships with the program is copied, not transferred.
      int refused = result.originError;
      if (!result.originKept && config_.KeepOriginAttributes() && !SetOriginAttributes(target, result.address, a.address))
        refused = errno != 0 ? errno : EIO;
      if (refused != 0)
        engine_.LogText("log_origin_not_kept", "the picture's address could not be kept with %s: %s",
                        {target, std::string(std::strerror(refused))});
      a.bytes += size;
      if (!History().Record(p.url, target, size)) ReportHistoryTrouble(engine_, History());
      albums_.PictureStored(a.number, a.ended, static_cast<int>(a.photos.size()), a.bytes);
      ++progress_.stored;
      progress_.bytes += size;
      report.file = target;
      report.bytes = size;
    } else {
      ++progress_.notStored;
      // The same bytes were there under the name: the history learns where
      // this address's picture is, so the next run need not fetch it.
      if (result.reason == kReasonAlreadyThere && !result.storedAs.empty() &&
          !History().Record(p.url, result.storedAs, FileSize(result.storedAs).value_or(0)))
        ReportHistoryTrouble(engine_, History());
      if (result.reason == kReasonBlockedByWall) ++state_.wallFailures;
      if (result.outcome == PictureOutcome::kBlocked && !result.wallAddress.empty()) walls_.SayWall(result.wallAddress);
    }
    // A file that was there (the same picture under its name, or the history's
    // for its address) and not this run's was there before the run began.
    const size_t i = static_cast<size_t>(k - 1);
    if ((result.reason == kReasonAlreadyThere || result.reason == kReasonDownloadedBefore) && i < a.thereBefore.size() &&
        !p.url.empty() && !writtenUrls_.count(p.url))
      a.thereBefore[i] = true;
    if (stored && !p.url.empty()) writtenUrls_.insert(p.url);
    meter_.PictureEnded(stored, size);
    progress_.counts.Add(stored, result.reason);
    if (result.reason == kReasonTooSmall) small_.Add(result.width, result.height);
    albums_.PictureEnded(report, Now());
  }

  // A stop or a file that cannot be written ends the wait at once; a pause does not.
  bool StopAsked() const {
    return control_.Stopped() || control_.JobStopped() || writeFailure_.Failed();
  }

  // The run's last word (download_end.h).
  void Finish() {
    DownloadEnd end;
    end.batch = batch_;
    end.watched = state_.watchRunning != 0;
    if (writeFailure_.Failed()) end.writeFailure = writeFailure_.Text(engine_.Lang());
    end.albumChecked = albumChecked_;
    end.albumTaken = albumTaken_;
    end.stopped = control_.Stopped() || control_.JobStopped();
    end.counts = progress_.counts;
    end.exportFiles = exportFiles_;
    end.folderToOpen = folderToOpen_;
    end.small = small_;
    end.fullSizeAlbums = fullSizeAlbums_;
    end.previewAlbums = previewAlbums_;
    end.removeEmptyRunFolder = [this] { RemoveEmptyRunFolder(); };
    ReportDownloadEnd(engine_, frame_, albums_, end);
  }

  // Only a sub-folder this run made is removed, never the picture folder itself.
  void RemoveEmptyRunFolder() {
    if (madeRunFolder_ && runFolder_ != pictureFolder_) RemoveFolderIfEmpty(runFolder_);
  }

  Engine& engine_;
  Settings& config_;
  EngineState& state_;
  DownloadControl& control_;
  FramePort& frame_;
  AlbumPort& albums_;
  ScriptHost& host_;
  const bool batch_;
  const std::chrono::steady_clock::time_point runStart_;
  std::string pictureFolder_, runFolder_, folderToOpen_;
  std::vector<std::string> exportFiles_;  // the address files written (exporturl)
  bool madeRunFolder_ = false;
  bool albumChecked_ = false, albumTaken_ = false;
  SmallPictures small_;  // the pictures kept out by the size settings
  int fullSizeAlbums_ = 0, previewAlbums_ = 0;  // taken albums whose script said what their pictures are
  DownloadJournal journal_{engine_};  // what the run journal keeps of this run
  DownloadHistory* history_ = nullptr;  // every stored picture enters it; with dupfilter on, it is asked first
  // The run's own names: two pictures never end under one name. A name given
  // on a worker is on record in the journal before the file has it.
  SharedRunNames names_{engine_, [this](int album, int k, const std::string& name) {
                          journal_.KeepTarget(album, k, name);
                        }};
  WriteFailure writeFailure_;
  // Pictures that wait at a wall, and the albums held back by them.
  WallParking walls_{engine_, batch_, WallParking::RunSteps{
      [this](AlbumRun& a, int k) { Picture(a, k); },
      [this](AlbumRun& a, int k, const PictureResult& result) {
        EndPicture(a, k, *a.photos[static_cast<size_t>(k - 1)], result, a.targets[static_cast<size_t>(k - 1)]);
      },
      [this](AlbumRun& a) { EndAlbum(a); },
      [this] { return StopAsked(); },
      [this] {
        if (pool_) pool_->WaitForSlot();
      },
      [this] {
        if (pool_) pool_->WaitAll();
      },
      [this](bool waiting) {
        progress_.waitingAtWalls = waiting;
        albums_.ProgressChanged(Now());
      }}};
  AlbumRun* current_ = nullptr;                     // the album whose pictures are being handed out
  DownloadProgress progress_;
  ProgressMeter meter_;  // the speed of the last seconds and the time left
  // Ticked albums not reached yet: their picture counts as listed (-1: none given).
  std::map<int, std::int32_t> ahead_;
  std::int64_t albumsListed_ = 0, picturesListed_ = 0;  // albums whose pictures are known, and those pictures
  std::set<std::string> writtenUrls_;   // addresses whose pictures this run stored
  std::optional<TransferPool> pool_;
};

}  // namespace

void RunImageDownload(Engine& engine) { DownloadRun(engine).Run(); }

void FetchAlbumCover(Engine& engine, const AlbumPtr& album) {
  engine.Jobs().Start([&engine, album] {
    const std::string file = CreateTempFile();
    if (file.empty()) return;
    if (TransferFile(engine, album->coverUrl, file) == web::kOk) {
      album->coverFile = file;
      engine.AlbumView().CoverReady(album);
    } else {
      RemoveFile(file);
    }
  });
}

}  // namespace rivadov
