// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Why a picture of a download was not stored: one table of reasons, each with
// the count of the run it falls in and its text in the language packs. The
// reason itself (an English word group) is what the command line's JSON events
// and the log carry; scripts and people search for it, so it never changes.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace rivadov {

class LanguagePacks;

// The run's counts a picture that was not stored falls in.
enum class PictureCount { kSkipped, kFilteredDate, kFilteredSize, kFailed };

struct PictureReason {
  const char* reason;   // "downloaded before", "not found", ...
  PictureCount count;
  const char* langKey;  // its text in the packs ("reason_not_found")
};

// Reasons of the table (a reason not in the table is a failure).
inline constexpr const char kReasonDownloadedBefore[] = "downloaded before";
// The file the picture's name gives was there with the same picture: the
// history says it came from the same address, or it holds the same bytes.
inline constexpr const char kReasonAlreadyThere[] = "already there";
inline constexpr const char kReasonTooOld[] = "too old";
inline constexpr const char kReasonTooSmall[] = "too small";
inline constexpr const char kReasonFailed[] = "failed";
inline constexpr const char kReasonTooLarge[] = "too large";
inline constexpr const char kReasonNotAPicture[] = "not a picture";
inline constexpr const char kReasonNotFound[] = "not found";
inline constexpr const char kReasonRefused[] = "refused by the site";
inline constexpr const char kReasonServerError[] = "server error";
inline constexpr const char kReasonTimedOut[] = "timed out";
inline constexpr const char kReasonNoConnection[] = "no connection";
inline constexpr const char kReasonBadAddress[] = "bad address";
inline constexpr const char kReasonNotWritten[] = "not written";
inline constexpr const char kReasonSiteKeptRefusing[] = "the site kept refusing";
inline constexpr const char kReasonOutside[] = "outside the picture folder";
// A run taken up again: the file its journal names for the picture is not in
// the picture folder (an edited journal); the file is left alone.
inline constexpr const char kReasonJournalOutside[] = "the run journal names a file outside the picture folder";
// The site put a verification page or its login page before the picture.
inline constexpr const char kReasonBlockedByWall[] = "blocked by a verification page";
// The site redirected the picture to an address that is no web page.
inline constexpr const char kReasonNotAWebPage[] = "the site redirected to an address that is not a web page";
// The run was stopped for a quit (the window closed, Ctrl-C) while the
// picture was under way: it is neither stored nor failed, and waits for the
// run to go on. Not a row of the table: no count but its own.
inline constexpr const char kReasonNotFinished[] = "not finished";

// The row of a reason; a reason the table does not know counts as failed.
const PictureReason& FindPictureReason(const std::string& reason);
// Every row, in the table's order.
const PictureReason* PictureReasonsBegin();
const PictureReason* PictureReasonsEnd();

// The reason of a transfer that failed, from what came back: the HTTP status
// of the answer (0 when none came), whether it timed out, whether the address
// was refused before anything was sent.
const char* TransferFailureReason(long status, bool timedOut, bool badAddress);

// The run's counts of the pictures that ended: what was stored, what was
// skipped or filtered, what failed and why.
// How an album's pictures changed since it was last downloaded (the same album
// address, listed by an earlier run): listed now but not then, listed then
// and now, listed then but not now (by picture address).
struct PictureChanges {
  int added = 0;
  int there = 0;
  int gone = 0;

  PictureChanges& operator+=(const PictureChanges& o) {
    added += o.added, there += o.there, gone += o.gone;
    return *this;
  }
};

struct RunCounts {
  int stored = 0;
  int skipped = 0;
  int filteredDate = 0;
  int filteredSize = 0;
  int failed = 0;
  int notFinished = 0;  // under way when the run was stopped for a quit
  std::map<std::string, int> reasons;  // failure reason -> pictures
  // The changes of the run's albums that were downloaded before, added up;
  // none when no album of the run was.
  std::optional<PictureChanges> changes;

  void Add(bool stored, const std::string& reason);
  int Ended() const { return stored + skipped + filteredDate + filteredSize + failed; }
  // The failure reason met most often (the first in the table's order on a tie).
  std::string CommonestReason() const;
};

// "6 stored, 1 below the size filter, 2 failed (mostly: not found)" in the
// language of the packs: stored always, the others when there are any; then,
// when albums of the run were downloaded before, how many pictures are new,
// already there and gone from the site.
std::string RunCountsText(const LanguagePacks& lang, const RunCounts& counts);
// "2 new, 5 already there, 1 gone from the site" in the language of the packs.
std::string ChangesText(const LanguagePacks& lang, const PictureChanges& changes);

}  // namespace rivadov
