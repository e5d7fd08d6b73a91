// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_end.h"

#include <ctime>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "engine/report.h"

namespace rivadov {

// Chooses exactly one ending, tested in this order: a write failure, no ticked album, no taken
// album, a stop, then the finished text. Each return path calls end.removeEmptyRunFolder once.
void ReportDownloadEnd(Engine& engine, FramePort& frame, AlbumPort& albums, const DownloadEnd& end) {
  EngineState& state = engine.State();
  const Settings& config = engine.Config();
  if (end.writeFailure) {
    // Nothing was finished: one clear error instead of the final report, and
    // no folder is opened.
    const std::string& text = *end.writeFailure;
    state.runFailure.Set(text);
    ReportMessage(engine, text, kReportStatus);
    // Only outside a batch does the error also appear as a message box.
    if (end.batch) engine.Control().StopJob();  // the next lines would meet the same folder
    else frame.ShowMessage(text, kMessageError);
    end.removeEmptyRunFolder();
    return;
  }
  if (!end.albumChecked) {
    // Nothing was ticked: that one box says it all.
    const std::string text = engine.GetLangText("please_select_album_to_down");
    ReportMessage(engine, text, kReportStatus);
    if (!end.batch) frame.ShowMessage(text, kMessageError);
    end.removeEmptyRunFolder();
    return;
  }
  // Albums were ticked, but the date filter let none through. The text goes only to the log, plus
  // a warning box outside a batch.
  if (!end.albumTaken) {
    const std::string text = engine.GetLangText("tip_no_down_maybe_filtered");
    engine.WriteLog(text);
    if (!end.batch) frame.ShowMessage(text, kMessageWarning);
    end.removeEmptyRunFolder();
    return;
  }
  // Wall-clock seconds since state.jobStartTime. For example, a start of 1000 and a current time
  // of 1125 give 125, which ElapsedTimeText turns into the time shown.
  const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
  const RunCounts& counts = end.counts;
  const std::string countsText = RunCountsText(engine.Lang(), counts);
  if (end.stopped) {
    const std::string format = engine.ScreenText("tip_down_stopped", "Download stopped after %s: %s.");
    ReportMessage(engine, FormatText(format, {ElapsedTimeText(elapsed), countsText}), kReportBalloon | kReportStatus);
    end.removeEmptyRunFolder();
    return;
  }
  // The empty run folder is removed before the shutdown and batch check, so it goes even when no
  // end text is shown.
  end.removeEmptyRunFolder();
  // With shutdown-when-done set, or in a batch, nothing more is reported and no folder is opened.
  if (config.ShutDownWhenDone() || end.batch) return;
  // Export mode counts as empty when no address file was written. Otherwise the run is empty when
  // nothing was stored or skipped, so 5 failed and 0 stored is still empty.
  if (config.ExportAddressesOnly() ? end.exportFiles.empty() : counts.stored == 0 && counts.skipped == 0) {
    // Nothing is there to show: no folder is opened. When nothing was there
    // to store, the end says why.
    const std::string why = config.ExportAddressesOnly() ? std::string() : NothingFoundText(engine, end);
    if (!why.empty()) {
      // state.nothingFound is set only when a reason was found, not for the plain nothing-stored
      // ending.
      state.nothingFound = true;
      const std::string format =
          engine.ScreenText("tip_down_nothing_found", "Download ended in %s: nothing was stored (%s): %s.");
      ReportMessage(engine, FormatText(format, {ElapsedTimeText(elapsed), countsText, why}),
                    kReportBalloon | kReportStatus);
      return;
    }
    const std::string format =
        engine.ScreenText("tip_down_nothing_stored", "Download ended in %s: nothing was stored (%s).");
    ReportMessage(engine, FormatText(format, {ElapsedTimeText(elapsed), countsText}), kReportBalloon | kReportStatus);
    return;
  }
  // The elapsed time and folder text below is then either replaced in export mode or extended with
  // the counts.
  std::string text =
      FormatText(engine.GetLangText("tip_down_ok_image_at"), {ElapsedTimeText(elapsed), end.folderToOpen});
  if (config.ExportAddressesOnly()) {
    // Nothing was downloaded: the end names the address files written.
    const std::string where =
        end.exportFiles.size() == 1
            ? end.exportFiles.front()
            : FormatText(engine.ScreenText("tip_urls_in_each_album", "download urls.txt in each album folder of %s"),
                         {end.folderToOpen});
    text = FormatText(engine.ScreenText("tip_down_ok_urls_at", "Download finished in %s. The addresses are in: %s"),
                      {ElapsedTimeText(elapsed), where});
  } else {
    const std::string withCounts = engine.ScreenText("tip_down_counts", "%s (%s)");
    text = FormatText(withCounts, {text, countsText});
  }
  ReportMessage(engine, text, kReportBalloon | kReportStatus);
  // A watch's run reports like any other but never opens the folder.
  if (!end.watched) albums.OpenFolder(end.folderToOpen);
}

std::string NothingFoundText(const Engine& engine, const DownloadEnd& end) {
  const RunCounts& counts = end.counts;
  // Empty unless every ended picture was kept out by the size filter. Any stored, skipped,
  // date-filtered, failed or unfinished picture means the counts already say why.
  if (counts.stored != 0 || counts.skipped != 0 || counts.filteredDate != 0 || counts.failed != 0 ||
      counts.notFinished != 0 || counts.filteredSize != counts.Ended())
    return {};
  // Here filteredSize equals Ended(), so zero means no picture ended at all.
  if (counts.filteredSize == 0) return engine.ScreenText("tip_found_no_picture", "the albums hold no picture");
  const std::int64_t n = counts.filteredSize, w = end.small.width, h = end.small.height;
  // Preview albums only count when at least one album said preview and none said full size. Albums
  // whose script said nothing count toward neither.
  const bool previews = end.previewAlbums > 0 && end.fullSizeAlbums == 0;
  // SmallPictures::Add ignores non-positive sizes, so a zero size here means nothing was measured.
  // In that case only the count is named.
  if (w <= 0 || h <= 0)
    return FormatText(
        engine.ScreenText("tip_found_only_small", "the %d pictures found are all below the size settings"), {n});
  // allSame means every measured picture had the largest size, for example 12 previews that were
  // all 200 × 150.
  if (previews && end.small.allSame)
    return FormatText(
        engine.ScreenText("tip_found_previews_of",
                           "the page shows %d preview pictures of %d × %d only; no larger version was found"),
        {n, w, h});
  if (previews)
    return FormatText(
        engine.ScreenText("tip_found_previews_up_to",
                           "the page shows %d preview pictures of at most %d × %d; no larger version was found"),
        {n, w, h});
  return FormatText(engine.ScreenText("tip_found_small_up_to",
                                       "the %d pictures found are all below the size settings, the largest %d × %d"),
                    {n, w, h});
}

}  // namespace rivadov
