// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_reasons.h"

#include <iterator>

#include "core/language_packs.h"
#include "core/text_format.h"

namespace rivadov {
namespace {

// Row order matters: CommonestReason breaks ties in favour of the earlier row, and
// FindPictureReason falls back to index 3, the kReasonFailed row.
const PictureReason kReasons[] = {
    {kReasonDownloadedBefore, PictureCount::kSkipped, "reason_downloaded_before"},
    {kReasonTooOld, PictureCount::kFilteredDate, "reason_too_old"},
    {kReasonTooSmall, PictureCount::kFilteredSize, "reason_too_small"},
    {kReasonFailed, PictureCount::kFailed, "reason_failed"},
    {kReasonNotFound, PictureCount::kFailed, "reason_not_found"},
    {kReasonRefused, PictureCount::kFailed, "reason_refused"},
    {kReasonServerError, PictureCount::kFailed, "reason_server_error"},
    {kReasonTimedOut, PictureCount::kFailed, "reason_timed_out"},
    {kReasonNoConnection, PictureCount::kFailed, "reason_no_connection"},
    {kReasonBadAddress, PictureCount::kFailed, "reason_bad_address"},
    {kReasonNotAPicture, PictureCount::kFailed, "reason_not_a_picture"},
    {kReasonTooLarge, PictureCount::kFailed, "reason_too_large"},
    {kReasonSiteKeptRefusing, PictureCount::kFailed, "reason_site_kept_refusing"},
    {kReasonNotWritten, PictureCount::kFailed, "reason_not_written"},
    {kReasonOutside, PictureCount::kFailed, "reason_outside"},
    {kReasonJournalOutside, PictureCount::kFailed, "reason_journal_outside"},
    {kReasonBlockedByWall, PictureCount::kFailed, "reason_blocked_by_wall"},
    {kReasonNotAWebPage, PictureCount::kFailed, "reason_not_a_web_page"},
    {kReasonAlreadyThere, PictureCount::kSkipped, "reason_already_there"},
};

}  // namespace

const PictureReason* PictureReasonsBegin() { return std::begin(kReasons); }
const PictureReason* PictureReasonsEnd() { return std::end(kReasons); }

// Exact text match, first row wins; a reason not in the table gets the failed row, so
// RunCounts::Add counts it as failed.
const PictureReason& FindPictureReason(const std::string& reason) {
  for (const PictureReason& row : kReasons)
    if (reason == row.reason) return row;
  return kReasons[3];  // failed
}

// Checks run in order: bad address, then HTTP status classes, then timeout, then status 0. For
// example, 410 gives not found, 503 server error, 403 refused; status 0 with timedOut gives timed
// out, status 0 without it no connection, and 200 gives failed.
const char* TransferFailureReason(long status, bool timedOut, bool badAddress) {
  if (badAddress) return kReasonBadAddress;
  if (status == 404 || status == 410) return kReasonNotFound;
  if (status >= 500) return kReasonServerError;
  if (status >= 400) return kReasonRefused;
  if (timedOut) return kReasonTimedOut;
  if (status == 0) return kReasonNoConnection;
  return kReasonFailed;
}

void RunCounts::Add(bool wasStored, const std::string& reason) {
  if (wasStored) {
    ++stored;
    return;
  }
  // Checked before the table lookup, because kReasonNotFinished has no row and the lookup would
  // count it as failed.
  if (reason == kReasonNotFinished) {
    ++notFinished;
    return;
  }
  switch (FindPictureReason(reason).count) {
    case PictureCount::kSkipped: ++skipped; break;
    case PictureCount::kFilteredDate: ++filteredDate; break;
    case PictureCount::kFilteredSize: ++filteredSize; break;
    case PictureCount::kFailed:
      ++failed;
      // Only failures keep a tally per reason; an empty reason is filed under kReasonFailed.
      ++reasons[reason.empty() ? std::string(kReasonFailed) : reason];
      break;
  }
}

// Table reasons are scanned first in row order, and the strict comparison keeps the earliest on a
// tie. Reasons outside the table replace it only with a strictly higher count. Example: not_found
// 2, refused 2 and an unlisted reason 2 gives not_found. An empty tally returns an empty string.
std::string RunCounts::CommonestReason() const {
  std::string best;
  int most = 0;
  for (const PictureReason& row : kReasons) {
    auto found = reasons.find(row.reason);
    if (found != reasons.end() && found->second > most) {
      best = found->first;
      most = found->second;
    }
  }
  for (const auto& [reason, n] : reasons)  // reasons outside the table
    if (n > most) {
      best = reason;
      most = n;
    }
  return best;
}

std::string ChangesText(const LanguagePacks& lang, const PictureChanges& changes) {
  return FormatText(lang.ScreenText("count_changes", "%d new, %d already there, %d gone from the site"),
                    {std::int64_t{changes.added}, std::int64_t{changes.there}, std::int64_t{changes.gone}});
}

// Starts with the stored count and appends each nonzero count through the pack's join pattern in a
// fixed order: skipped, date filter, size filter, failed, not finished, changes. For example, 5
// stored, 2 skipped and 1 failed gives "5 stored, 2 downloaded before, 1 failed (mostly: …)".
std::string RunCountsText(const LanguagePacks& lang, const RunCounts& c) {
  std::string text = FormatText(lang.ScreenText("count_stored", "%d stored"), {std::int64_t{c.stored}});
  const std::string join = lang.ScreenText("count_join", "%s, %s");
  auto add = [&](const char* key, const char* fallback, int n) {
    if (n > 0) text = FormatText(join, {text, FormatText(lang.ScreenText(key, fallback), {std::int64_t{n}})});
  };
  add("count_skipped", "%d downloaded before", c.skipped);
  add("count_filtered_date", "%d older than the date filter", c.filteredDate);
  add("count_filtered_size", "%d below the size filter", c.filteredSize);
  if (c.failed > 0) {
    const std::string reason = c.CommonestReason();
    const PictureReason& row = FindPictureReason(reason);
    // A reason with a row is shown in the pack's words, with the reason itself as the fallback; an
    // unlisted reason would map to the failed row and not match, so it is shown as it is.
    const std::string reasonText = row.reason == reason ? lang.ScreenText(row.langKey, row.reason) : reason;
    text = FormatText(join, {text, FormatText(lang.ScreenText("count_failed", "%d failed (mostly: %s)"),
                                              {std::int64_t{c.failed}, reasonText})});
  }
  add("count_not_finished", "%d not finished", c.notFinished);
  // Changes are optional and are appended only when the run set them.
  if (c.changes)
    text = FormatText(join, {text, ChangesText(lang, *c.changes)});
  return text;
}

}  // namespace rivadov
