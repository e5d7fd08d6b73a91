// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_journal.h"

#include <ctime>
#include <future>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/picture_fetch.h"
#include "engine/run_resume.h"
#include "platform/event.h"
#include "platform/files.h"

namespace rivadov {

JournalState JournalStateOf(const PictureResult& result) {
  if (result.outcome == PictureOutcome::kDownloaded) return JournalState::kStored;
  if (result.reason == kReasonDownloadedBefore || result.reason == kReasonAlreadyThere) return JournalState::kSkipped;
  if (result.reason == kReasonTooOld) return JournalState::kFilteredDate;
  if (result.reason == kReasonTooSmall) return JournalState::kFilteredSize;
  return JournalState::kFailed;
}

void DownloadJournal::TakeRun(bool batch) {
  const JournalHandOff::DownloadRun listed = engine_.RunHandOff().TakeForDownload();
  run_ = listed.run;
  // The albums in view were downloaded before (Download pressed again, with
  // or without a stop between): this download is a run of its own.
  if (run_ == 0 && !batch) run_ = RunOfTheSameListing();
  if (run_ == 0) return;
  journal_ = engine_.UsableJournal();
  if (!journal_) return;
  resumed_ = listed.resumed;
  if (std::optional<JournalRun> run = journal_->LoadRun(run_)) {
    settings_ = run->settings;
    thisRun_ = std::move(*run);
  }
  // The date filters keep the cut-offs the run began with, whatever day it goes on.
  EngineState& state = engine_.State();
  if (resumed_) {
    if (auto it = settings_.find(kAlbumCutoffKey); it != settings_.end()) state.albumCutoff.Set(it->second);
    if (auto it = settings_.find(kPictureCutoffKey); it != settings_.end()) state.pictureCutoff.Set(it->second);
  }
  if (resumed_)
    for (JournalAlbum& album : journal_->Albums(run_)) recordedAlbums_[album.number] = std::move(album);
}

// A new run of the journal for the listing of the albums in view, when a
// run of it was downloaded already: its input, script, albums and the
// listing's answers (so that it can be taken up after a kill as the first
// can), with the settings of now. 0 when nothing is kept.
std::int64_t DownloadJournal::RunOfTheSameListing() {
  const std::int64_t listed = engine_.RunHandOff().ListedRun();
  if (listed == 0) return 0;
  RunJournal* journal = engine_.UsableJournal();
  if (!journal) return 0;
  std::optional<JournalRun> before = journal->LoadRun(listed);
  if (!before) return 0;
  JournalRun run;
  run.started = static_cast<std::int64_t>(std::time(nullptr));
  run.input = before->input;
  run.params = before->params;
  run.albumLimit = before->albumLimit;
  for (const char* key : kRunShapingKeys)
    if (std::optional<std::string> value = engine_.Config().ValueText(key)) run.settings[key] = *value;
  // The same listing, by the same script.
  if (auto it = before->settings.find(kScriptEncodingKey); it != before->settings.end())
    run.settings[kScriptEncodingKey] = it->second;
  const std::int64_t id = journal->BeginRun(run);
  if (id == 0) return 0;
  journal->SetScript(id, before->script);
  journal->SetSubFolder(id, before->subFolder);
  for (JournalAlbum album : journal->Albums(listed)) {
    album.picturesListed = album.ended = album.folderMade = false;
    album.folder.clear();
    journal->AddAlbum(id, album);
  }
  for (const RecordedAnswer& answer : journal->Answers(listed)) journal->AddAnswer(id, answer.request, answer.answer);
  journal->Flush();
  engine_.RunHandOff().SetListedRun(id);
  engine_.LogText("log_downloaded_again_as_run", "the albums in view are downloaded again as run %d of the run journal",
                  {static_cast<std::int64_t>(id)});
  return id;
}

void DownloadJournal::KeepTicks(const std::vector<AlbumPtr>& view) {
  if (!journal_) return;
  for (const AlbumPtr& album : view) {
    if (resumed_) album->checked = recordedAlbums_.count(album->index + 1) && recordedAlbums_[album->index + 1].ticked;
    else journal_->SetTicked(run_, album->index + 1, album->checked);
  }
  journal_->Flush();
}

void DownloadJournal::KeepCutoffs() {
  if (!journal_) return;
  EngineState& state = engine_.State();
  bool changed = false;
  for (const auto& [key, text] :
       {std::pair{kAlbumCutoffKey, &state.albumCutoff}, std::pair{kPictureCutoffKey, &state.pictureCutoff}}) {
    const std::string value = text->Get();
    if (value.empty() || settings_[key] == value) continue;
    settings_[key] = value;
    changed = true;
  }
  if (changed) journal_->SetSettings(run_, settings_);
}

void DownloadJournal::AlbumEnded(int album, bool whole) {
  if (!journal_) return;
  KeepCutoffs();
  if (whole) journal_->EndAlbum(run_, album);
  journal_->Flush();
}

void DownloadJournal::FolderMade(int album, const std::string& folder) {
  if (!journal_) return;
  journal_->SetFolderMade(run_, album, folder);
  journal_->Flush();
}

void DownloadJournal::EndRun(bool stopped, bool quitting) {
  if (!journal_) return;
  KeepCutoffs();
  if (!stopped || !quitting) journal_->EndRun(run_, stopped ? "stopped" : "finished");
  journal_->Flush();
}

const JournalAlbum* DownloadJournal::RecordedAlbum(int number) const {
  auto it = recordedAlbums_.find(number);
  return it == recordedAlbums_.end() ? nullptr : &it->second;
}

std::vector<JournalPicture> DownloadJournal::Pictures(int album) const {
  return journal_ ? journal_->Pictures(run_, album) : std::vector<JournalPicture>{};
}

bool DownloadJournal::AlbumStillWhole(int number) const {
  for (const JournalPicture& p : Pictures(number))
    if (p.state == JournalState::kStored && !Settled(p)) return false;
  return true;
}

bool DownloadJournal::TargetOutside(const JournalPicture& p) const {
  return StepForRecordedPicture(p, pictureFolder_) == RecordedPictureStep::kRefuse;
}

bool DownloadJournal::Settled(const JournalPicture& p) const {
  switch (StepForRecordedPicture(p, pictureFolder_)) {
    case RecordedPictureStep::kSettled: return true;
    case RecordedPictureStep::kCheckStored: {
      // A power cut can lose what the page cache held: a missing or short
      // file is fetched again.
      const std::optional<std::uint64_t> size = FileSize(p.target);
      return size && *size >= p.bytes;
    }
    case RecordedPictureStep::kRefuse:
    case RecordedPictureStep::kAdoptOrFetch:
    case RecordedPictureStep::kFetch: break;
  }
  return false;
}

bool DownloadJournal::MayAdopt(const JournalPicture& p) const {
  return StepForRecordedPicture(p, pictureFolder_) == RecordedPictureStep::kAdoptOrFetch;
}

std::optional<std::map<std::string, std::string>> DownloadJournal::ListedBefore(const std::string& address) const {
  if (!journal_ || address.empty() || !thisRun_) return std::nullopt;
  return journal_->PicturesListedBefore(
      address, run_, [this](const JournalRun& before) { return SameListingShape(*thisRun_, before); });
}

void DownloadJournal::KeepPictures(AlbumRun& a, bool listedBefore) {
  if (!journal_ || listedBefore) return;
  std::vector<JournalPicture> pictures;
  pictures.reserve(a.photos.size());
  for (size_t i = 0; i < a.photos.size(); ++i) {
    const PhotoRecord& p = *a.photos[i];
    JournalPicture j = JournalRowOf(p, a.number, static_cast<int>(i) + 1);
    if (!a.unrecorded[i]) j.target = a.targets[i];
    pictures.push_back(std::move(j));
  }
  // They are committed on a helper while the first transfers begin: a file
  // is given its name only once they are (namesKept), so a file a kill leaves
  // under a name is always the run's own. The helper holds the journal before
  // this thread goes on, so whatever the run writes there next comes after.
  auto kept = std::make_shared<ManualResetEvent>();
  auto held = std::make_shared<ManualResetEvent>();
  auto rows = std::make_shared<const std::vector<JournalPicture>>(std::move(pictures));
  try {
    a.picturesKept = std::async(std::launch::async, [journal = journal_, run = run_, number = a.number,
                                                     folder = a.folder, rows, kept, held] {
      // Whatever happens here, nobody is left waiting.
      struct Release {
        ManualResetEvent& held;
        ManualResetEvent& kept;
        ~Release() {
          held.Set();
          kept.Set();
        }
      } release{*held, *kept};
      journal->SetPicturesCommitted(run, number, folder, *rows, [&held] { held->Set(); });
    });
  } catch (const std::system_error&) {  // no thread to be had: here, then
    journal_->SetPictures(run_, a.number, a.folder, *rows);
    journal_->Flush();
    return;
  }
  held->Wait();
  a.namesKept = std::move(kept);
}

void DownloadJournal::KeepTarget(int album, int k, const std::string& name) {
  if (!journal_) return;
  journal_->SetTarget(run_, album, k, name);
  journal_->Flush();
}

void DownloadJournal::PictureEnded(const AlbumRun& a, int k, const PictureResult& result, std::uint64_t size,
                                   const std::string& target) {
  if (!journal_) return;
  if (result.outcome == PictureOutcome::kDownloaded) {
    // A name that was another file's when the pictures were named is on
    // record only now that the file is this run's.
    if (a.unrecorded[static_cast<size_t>(k - 1)] ||
        (k <= static_cast<int>(a.recorded.size()) && a.recorded[static_cast<size_t>(k - 1)].target.empty()))
      journal_->SetTarget(run_, a.number, k, target);
    journal_->SetPictureState(run_, a.number, k, JournalState::kStored, {}, size);
    return;
  }
  journal_->SetPictureState(run_, a.number, k, JournalStateOf(result), result.reason, 0);
}

}  // namespace rivadov
