// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One picture of a download: its transfer, the fallback address when the
// first fails, the size filter, and what became of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/album_records.h"
#include "engine/download_job.h"
#include "engine/transfers.h"

namespace rivadov {

class DownloadControl;
class Engine;

// What became of one picture: its outcome and, when it was not stored, why
// (a reason of the reasons table); for a file that could not be written, the
// system's error number.
struct PictureResult {
  PictureOutcome outcome = PictureOutcome::kFailed;
  std::string reason;
  int writeError = 0;
  std::string wallAddress;  // with kBlocked: the address to open in the login page
  std::string address;      // with kDownloaded: the address the file came from (the fallback's when it stood in)
  std::string storedAs;     // with kDownloaded: the file (its name follows its bytes' format)
  // With kDownloaded: the transfer gave the file its origin attributes (see
  // PictureCheck); originError: the system's refusal, 0 when none.
  bool originKept = false;
  int originError = 0;
  int width = 0, height = 0;  // with kTooSmall: the size it was measured at (0 when not known)
};

// The size filter after a download: pictures smaller than the minimum are deleted.
// Returns false when the picture was deleted.
bool KeepsMinimumSize(Engine& engine, const std::string& target, const std::string& base,
                      std::pair<int, int>* measured = nullptr);

// The pause between pictures and the transfer ladder (no date filter). With a
// minimum size set, a picture whose header shows it smaller is abandoned at
// once (kTooSmall, its size in `check`).
PictureOutcome TransferPicture(Engine& engine, const std::string& url, const std::string& target,
                               PictureCheck* check = nullptr);

// The run was stopped (a quit abandons the transfers under way, Ctrl-C, a
// person's Stop): a transfer that did not store its picture is not finished.
bool StoppedUnderWay(const DownloadControl& control);

// The reason of an outcome that says it by itself; kFailed takes the
// transfer's own reason.
const char* ReasonOf(PictureOutcome outcome, const char* transferFailure);

// `nameForFormat`: the name of a stored file whose target does not say its
// format (PictureCheck).
using FormatNaming = std::function<std::string(const std::string& target, const std::string& extension)>;
// `nameTaken`: what becomes of a stored file whose name another file has
// (PictureCheck); with none, that file would be replaced.
using TakenNaming = std::function<std::string(const std::string& taken, bool sameBytes)>;

// One picture whose date filter the job has applied already (`old`: the
// picture is older than the filter allows; only its fallback address, tried
// when the first address is empty, still meets the filter). Runs on the job's
// thread or on a transfer worker: it reports and logs, but never calls a script.
// kDownloaded only when the file is stored and kept by the size filter.
// `referrer`: the album's address when the stored file keeps where it came
// from (the origin attributes), given to it before it is named.
// `beforeNaming`: waited for before the stored file is given its name.
// `nameForFormat`, `nameTaken`: see above. `onBytes`: told of the bytes as
// they arrive.
PictureResult FetchPicture(Engine& engine, const PhotoRecord& p, const std::string& target, const std::string& base,
                           bool old, const std::optional<std::string>& referrer,
                           std::function<void()> beforeNaming = nullptr, FormatNaming nameForFormat = nullptr,
                           TakenNaming nameTaken = nullptr, std::function<void(std::uint64_t)> onBytes = nullptr);

}  // namespace rivadov
