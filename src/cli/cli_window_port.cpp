// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_window_port.h"

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <istream>

#include "core/json_text.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/picture_reasons.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/job_events.h"
#include "engine/listing_job.h"
#include "engine/message_kinds.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/terminal.h"

namespace rivadov::cli {

void CliWindowPort::PrintLine(const std::string& text, bool keepLineBreaks) {
  // One write for the line and its end (the error stream is unbuffered). What
  // a page wrote in it (an album's name) reaches the terminal escaped.
  ctx_.err << ToTerminalEscaped(text, keepLineBreaks ? TerminalKeep::kTabsAndLineBreaks : TerminalKeep::kTabs) +
                  "\n"
           << std::flush;
  lastLine_ = text;
}

void CliWindowPort::PrintTrace(const std::string& line) {
  std::lock_guard lock(mutex_);
  // Below the progress lines, which the next picture draws anew.
  if (progressDrawn_) ctx_.err << "\n";
  progressDrawn_ = false;
  ctx_.err << ToTerminalEscaped(line, TerminalKeep::kTabs) + "\n" << std::flush;
}

void CliWindowPort::EndProgressLine() {
  if (progressDrawn_) ctx_.err << "\n";
  progressAlbum_ = 0;
  progressDrawn_ = false;
}

void CliWindowPort::DrawProgress() {
  if (!ShowsProgress() || progressAlbum_ == 0) return;
  const double left = run_.SecondsLeft();
  // While every transfer waits at a site's wall no time can be told.
  const std::string leftText =
      run_.waitingAtWalls ? engine_.ScreenText("down_time_left_waiting", "waiting")
                          : (left < 0 ? std::string("?") : ElapsedTimeText(static_cast<std::int64_t>(left + 0.5))) +
                                " left";
  char line[200];
  std::snprintf(line, sizeof line, "run: %d of %d albums, %d pictures, %.1f MB, %.0f KB/s, ", run_.albumsDone,
                run_.albumsTicked, run_.stored, static_cast<double>(run_.bytes) / 1048576.0,
                run_.BytesPerSecond() / 1024.0);
  // Up to the album line when both are drawn already, then both anew.
  ctx_.err << (progressDrawn_ ? "\033[1A" : "") << "\r\033[K" << albumLine_ << "\n\033[K"
           << ToTerminalEscaped(line + leftText, TerminalKeep::kTabs) << std::flush;
  progressDrawn_ = true;
}

namespace {

// The keys of an album downloaded before (or a run's such albums added up):
// pictures new since the last time, already there, gone from the site. An
// album never downloaded before has none of them.
std::string ChangesJson(const std::optional<PictureChanges>& changes) {
  if (!changes) return {};
  return ",\"new\":" + std::to_string(changes->added) + ",\"there\":" + std::to_string(changes->there) +
         ",\"gone\":" + std::to_string(changes->gone);
}

}  // namespace

void CliWindowPort::WriteJson(const std::string& object) {
  // A watch's run: each event names the watch first.
  if (ctx_.watchNumber > 0 && !object.empty() && object[0] == '{')
    ctx_.out << "{\"watch\":" << ctx_.watchNumber << "," << object.substr(1) << "\n" << std::flush;
  else
    ctx_.out << object << "\n" << std::flush;
}

void CliWindowPort::AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  run_ = progress;
  albumCounts_[album] = {0, 0};
  // The album line's speed is the album's own, from its start.
  albumMeter_.Start();
  meterAlbum_ = album;
  albumBytes_ = 0;
  if (ctx_.jsonProgress)
    WriteJson("{\"event\":\"album-started\",\"album\":" + std::to_string(album) +
              ",\"name\":" + JsonString(name) + ",\"pictures\":" + std::to_string(pictures) + "}");
}

void CliWindowPort::PictureEnded(const PictureReport& picture, const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  run_ = progress;
  // An album held back by a site's wall ends after later ones: each keeps its own counts.
  std::pair<int, int>& counts = albumCounts_[picture.album];
  // A picture that did not finish is counted apart, in the album's end.
  if (picture.stored) ++counts.first;
  else if (picture.reason != kReasonNotFinished) ++counts.second;
  if (ctx_.jsonProgress) {
    std::string object = "{\"event\":\"picture\",\"album\":" + std::to_string(picture.album) +
                         ",\"picture\":" + std::to_string(picture.picture) +
                         ",\"name\":" + JsonString(picture.name) +
                         ",\"stored\":" + (picture.stored ? "true" : "false");
    if (picture.stored)
      object += ",\"file\":" + JsonString(picture.file) + ",\"bytes\":" + std::to_string(picture.bytes);
    else
      object += ",\"reason\":" + JsonString(picture.reason);
    WriteJson(object + "}");
  }
  DrawProgress();
}

void CliWindowPort::AlbumEnded(int album, const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  run_ = progress;
  if (ctx_.jsonProgress)
    WriteJson("{\"event\":\"album-ended\",\"album\":" + std::to_string(album) + ",\"stored\":" +
              std::to_string(albumCounts_[album].first + progress.albumSettledStored) +
              ",\"not_stored\":" + std::to_string(albumCounts_[album].second + progress.albumSettledNotStored) +
              ",\"not_finished\":" + std::to_string(progress.albumNotFinished) + ChangesJson(progress.albumChanges) +
              "}");
  DrawProgress();
}

void CliWindowPort::RunEnded(const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  run_ = progress;
  if (ctx_.jsonProgress) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", progress.seconds);
    const RunCounts& c = progress.counts;
    std::string reasons;
    for (const auto& [reason, n] : c.reasons)
      reasons += (reasons.empty() ? "" : ",") + JsonString(reason) + ":" + std::to_string(n);
    WriteJson("{\"event\":\"run-ended\",\"albums\":" + std::to_string(progress.albumsDone) +
              ",\"ticked\":" + std::to_string(progress.albumsTicked) + ",\"stored\":" +
              std::to_string(progress.stored) + ",\"not_stored\":" + std::to_string(progress.notStored) +
              ",\"skipped\":" + std::to_string(c.skipped) + ",\"filtered_date\":" + std::to_string(c.filteredDate) +
              ",\"filtered_size\":" + std::to_string(c.filteredSize) + ",\"failed\":" + std::to_string(c.failed) +
              ",\"not_finished\":" + std::to_string(c.notFinished) +
              ",\"reasons\":{" + reasons + "}" ",\"bytes\":" + std::to_string(progress.bytes) +
              ",\"seconds\":" + seconds + ChangesJson(c.changes) + "}");
  }
  DrawProgress();
}

void CliWindowPort::ProgressChanged(const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  run_ = progress;
  DrawProgress();
}

void CliWindowPort::SetStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (ShowsProgress()) return;  // logged already; the progress line speaks for it
  PrintLine(text);
}

void CliWindowPort::ShowTrayBalloon(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (text == lastLine_) return;
  EndProgressLine();
  PrintLine(text);
}

void CliWindowPort::PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
  std::lock_guard lock(mutex_);
  if (!ShowsProgress()) return;
  if (album != progressAlbum_) {
    EndProgressLine();
    progressAlbum_ = album;
  }
  // Averaged over the last seconds, and over a second at least: a first
  // picture that came in a millisecond is not a speed. (An album a wall held
  // back stores its pictures after later albums started: measured anew.)
  if (album != meterAlbum_) {
    albumMeter_.Start();
    meterAlbum_ = album;
    albumBytes_ = 0;
  }
  if (albumBytes > albumBytes_) albumMeter_.Received(albumBytes - albumBytes_);
  albumBytes_ = albumBytes;
  char line[160];
  std::snprintf(line, sizeof line, "album %d: %d of %d pictures, %.1f MB, %.0f KB/s", album, picture, pictures,
                static_cast<double>(albumBytes) / 1048576.0, albumMeter_.BytesPerSecond() / 1024.0);
  albumLine_ = line;
  DrawProgress();
}

void CliWindowPort::OpenFolder(const std::string& folder) {
  // No file browser here: the final report has named the folder already.
  engine_.WriteLog(FormatText(engine_.TextFor("log_pictures_stored_in", "pictures stored in %s").log, {folder}));
}

int CliWindowPort::ShowMessage(const std::string& text, int kind) {
  MessagePresentation p = PresentMessage(engine_.Lang(), text, kind, engine_.Scripts().InputText());
  // Status line, balloon and box are one terminal: a text just printed (a
  // report on every channel) is not printed again, nor asked as an OK box.
  bool said = false;
  {
    std::lock_guard lock(mutex_);
    said = !lastLine_.empty() && lastLine_ == p.text;
  }
  if (p.toStatusLine && !said) SetStatusText(p.text);
  if (p.toBalloon) ShowTrayBalloon(p.text);
  if (!p.showBox) return p.resultWithoutBox;
  if (said && p.boxText == p.text && (p.boxType & 0xFu) == kBoxOk) return DefaultBoxResult(p.boxType);  // OK alone
  if (kind == kMessageQuestion && !ctx_.interactive) {
    // A question no one can answer is not agreed to.
    std::lock_guard lock(mutex_);
    engine_.WriteLog(p.boxText);
    PrintLine(p.boxText, true);
    return kIdNo;
  }
  return ShowBox(p.boxText, p.boxCaption, p.boxType);
}

int CliWindowPort::ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard lock(mutex_);
  EndProgressLine();
  if (ctx_.interactive) return PromptMessageBox(text, caption, type, ctx_.in, ctx_.err);
  // No one to ask: the box becomes a log line (and a line on standard error).
  engine_.WriteLog(caption.empty() ? text : "[" + caption + "] " + text);
  PrintLine(caption.empty() ? text : "[" + caption + "] " + text, true);
  return DefaultBoxResult(type);
}

void CliWindowPort::ListingStarted() { HandleListingStarted(engine_); }
void CliWindowPort::ListingEnded() {
  HandleListingEnded(engine_, ListingWords::kCommandLine);
  ListedInput walk{engine_.State().walkInput.Get(), engine_.Albums().Snapshot(), {}};
  if (batchPictures_ && engine_.State().batchMode && !engine_.Control().JobStopped())
    walk.pictures = ListAlbumPictures(engine_, walk.albums);
  std::lock_guard lock(mutex_);
  listed_.push_back(std::move(walk));
}

std::vector<CliWindowPort::ListedInput> CliWindowPort::ListedInputs() {
  std::lock_guard lock(mutex_);
  return listed_;
}
void CliWindowPort::DownloadStarted() {
  HandleDownloadStarted(engine_);
  std::lock_guard lock(mutex_);
  downloading_ = true;
}

void CliWindowPort::DownloadEnded() {
  {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    downloading_ = false;
  }
  HandleDownloadEnded(engine_);
}

bool CliWindowPort::StartDownloadFromScript() { return StartDownloadForScript(engine_); }
bool CliWindowPort::StartListingFromScript() { return StartListingForScript(engine_); }

bool CliWindowPort::AskAnswer(const std::string& question, std::string& answer, std::string& code) {
  std::lock_guard lock(mutex_);
  if (!ctx_.interactive) return false;
  ctx_.err << ToTerminalEscaped(question, TerminalKeep::kTabsAndLineBreaks) << "\n" << "answer: " << std::flush;
  std::string line;
  if (!std::getline(ctx_.in, line)) return false;
  answer = FromTerminal(line);
  ctx_.err << "verification code (empty when none): " << std::flush;
  if (std::getline(ctx_.in, line)) code = FromTerminal(line);
  return true;
}

}  // namespace rivadov::cli
