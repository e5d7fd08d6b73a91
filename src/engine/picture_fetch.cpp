// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_fetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/picture_reasons.h"
#include "engine/report.h"
#include "platform/files.h"
#include "platform/image_info.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

void LogBelowMinimum(Engine& engine, const std::string& base, int width, int height) {
  char dims[64];
  std::snprintf(dims, sizeof dims, "%d x %d", width, height);
  engine.WriteLog(FormatText(engine.TextFor("log_picture_below_minimum", "图片尺寸不符合设置已被过滤：%s 尺寸：%s").log,
                             {base, std::string(dims)}));
}

}  // namespace

bool KeepsMinimumSize(Engine& engine, const std::string& target, const std::string& base,
                      std::pair<int, int>* measured) {
  Settings& config = engine.Config();
  const int minWidth = config.MinimumWidth(), minHeight = config.MinimumHeight();
  if (minWidth <= 0 && minHeight <= 0) return true;
  std::optional<std::pair<int, int>> size = ReadImageSize(target);
  if (!size) {
    // Said once in each program's log: the module of image readers is missing or broken.
    if (const std::string why = ImageReaderProblem(); !why.empty())
      engine.LogTextOnce("log_picture_sizes_unreadable", "picture sizes cannot be read: %s", {why});
    engine.WriteLog(FormatText(engine.TextFor("log_picture_size_unknown", "获取图片尺寸失败：%s").log, {base}));
    return true;
  }
  if (size->first < minWidth || size->second < minHeight) {
    if (measured) *measured = *size;
    LogBelowMinimum(engine, base, size->first, size->second);
    RemoveFile(target);
    return false;
  }
  return true;
}

PictureOutcome TransferPicture(Engine& engine, const std::string& url, const std::string& target,
                               PictureCheck* check) {
  Settings& config = engine.Config();
  if (const int pause = config.PauseMilliseconds(); pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  PictureCheck ownCheck;
  if (!check) check = &ownCheck;
  check->minWidth = std::max(0, config.MinimumWidth());
  check->minHeight = std::max(0, config.MinimumHeight());
  check->sizeKnown = false;
  check->storedAs.clear();
  const std::int32_t code = TransferFile(engine, url, target, check);
  if (code == web::kTooLarge) return PictureOutcome::kRefused;
  if (code == kBelowMinimum) return PictureOutcome::kTooSmall;
  if (code == kLocalWriteFailure) return PictureOutcome::kWriteFailed;
  if (code == kSiteKeptRefusing) return PictureOutcome::kSiteRefused;
  if (code == kBlockedByWall) return PictureOutcome::kBlocked;
  if (code == web::kTransferFailure) return PictureOutcome::kFailed;
  const std::string& stored = check->storedAs.empty() ? target : check->storedAs;
  return code == web::kOk && FileExists(stored) ? PictureOutcome::kDownloaded : PictureOutcome::kFailed;
}

bool StoppedUnderWay(const DownloadControl& control) {
  return control.TransfersCancelled() || control.Quitting() || control.Stopped() || control.JobStopped();
}

const char* ReasonOf(PictureOutcome outcome, const char* transferFailure) {
  switch (outcome) {
    case PictureOutcome::kDownloaded: return "";
    case PictureOutcome::kSkipped: return kReasonTooOld;
    case PictureOutcome::kRefused: return kReasonTooLarge;
    case PictureOutcome::kTooSmall: return kReasonTooSmall;
    case PictureOutcome::kWriteFailed: return kReasonNotWritten;
    case PictureOutcome::kSiteRefused: return kReasonSiteKeptRefusing;
    case PictureOutcome::kBlocked: return kReasonBlockedByWall;
    case PictureOutcome::kNotFinished: return kReasonNotFinished;
    case PictureOutcome::kFailed: break;
  }
  return transferFailure ? transferFailure : kReasonFailed;
}

namespace {

// How a picture's fetch ends, from what its checks found (read when it ends).
struct PictureEnding {
  Engine& engine;
  const PictureCheck& check;
  PictureResult& result;
  const std::string& target;
  const std::string& base;

  PictureResult Ended(PictureOutcome outcome) {
    result.outcome = outcome;
    result.reason = ReasonOf(outcome, check.failure);
    result.originKept = check.originKept;
    result.originError = check.originError;
    if (outcome == PictureOutcome::kDownloaded) result.storedAs = check.storedAs.empty() ? target : check.storedAs;
    return result;
  }
  // The file its name gives held these very bytes: it stays, and nothing was
  // written (nor is it measured: it is not this run's).
  PictureResult AlreadyThere() {
    result.outcome = PictureOutcome::kSkipped;
    result.reason = kReasonAlreadyThere;
    result.storedAs = check.storedAs.empty() ? target : check.storedAs;
    ReportMessage(engine, engine.TextFor("tip_image_already_there", "The picture is there already: not stored again"),
                  kReportStatus);
    return result;
  }
  // A picture below the minimum size is filtered as if it had been stored and
  // measured: the same log line, no fallback.
  PictureResult Filtered() {
    LogBelowMinimum(engine, base, check.width, check.height);
    result.width = check.width;
    result.height = check.height;
    return Ended(PictureOutcome::kTooSmall);
  }
  // An address's transfer that settles the picture whatever other address it
  // has: there already, refused, too small, not writable here (the job
  // stops), or behind a wall (the person is told once where to pass it).
  std::optional<PictureResult> Settled(PictureOutcome outcome) {
    switch (outcome) {
      case PictureOutcome::kDownloaded:
        if (check.alreadyThere) return AlreadyThere();
        return std::nullopt;
      case PictureOutcome::kRefused: return Ended(outcome);  // logged as such
      case PictureOutcome::kTooSmall: return Filtered();
      case PictureOutcome::kWriteFailed:
        result.writeError = check.localError;
        return Ended(outcome);
      case PictureOutcome::kBlocked:
        result.wallAddress = check.wallAddress;
        return Ended(outcome);
      default: return std::nullopt;
    }
  }
};

}  // namespace

PictureResult FetchPicture(Engine& engine, const PhotoRecord& p, const std::string& target, const std::string& base,
                           bool old, const std::optional<std::string>& referrer,
                           std::function<void()> beforeNaming, FormatNaming nameForFormat, TakenNaming nameTaken,
                           std::function<void(std::uint64_t)> onBytes) {
  // Counted as under way from here to its end, whatever way it ends.
  struct UnderWay {
    std::atomic<int>& count;
    explicit UnderWay(std::atomic<int>& c) : count(c) { ++count; }
    ~UnderWay() { --count; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
  } underWay(engine.State().picturesUnderWay);
  PictureCheck check;
  PictureResult result;
  check.beforeNaming = std::move(beforeNaming);
  check.nameForFormat = std::move(nameForFormat);
  check.nameTaken = std::move(nameTaken);
  check.onBytes = std::move(onBytes);
  if (referrer) {
    check.keepOrigin = true;
    check.referrer = *referrer;
  }
  PictureEnding end{engine, check, result, target, base};
  if (p.url.empty()) check.failure = kReasonBadAddress;
  result.address = p.url;
  check.origin = p.url;
  PictureOutcome outcome = p.url.empty() ? PictureOutcome::kFailed : TransferPicture(engine, p.url, target, &check);
  if (std::optional<PictureResult> settled = end.Settled(outcome)) return *settled;
  if (outcome == PictureOutcome::kFailed || outcome == PictureOutcome::kSiteRefused) {
    // The run was stopped while the picture was under way (a quit abandons
    // the transfers): it did not fail, and no other address is asked now.
    if (StoppedUnderWay(engine.Control())) return end.Ended(PictureOutcome::kNotFinished);
    const PictureOutcome first = outcome;
    const char* firstFailure = check.failure;
    ReportMessage(engine, engine.GetLangText("down_origin_failed") + p.url, kReportStatus);
    if (p.fallbackUrl.empty()) {
      outcome = first;
    } else if (old) {
      ReportMessage(engine, engine.GetLangText("tip_image_skipped_by_time"), kReportStatus);
      outcome = PictureOutcome::kSkipped;
    } else {
      check.origin = p.fallbackUrl;
      outcome = TransferPicture(engine, p.fallbackUrl, target, &check);
    }
    if (std::optional<PictureResult> settled = end.Settled(outcome)) return *settled;
    if (outcome == PictureOutcome::kSkipped) return end.Ended(outcome);
    if (outcome != PictureOutcome::kDownloaded && StoppedUnderWay(engine.Control()))
      return end.Ended(PictureOutcome::kNotFinished);
    if (outcome == PictureOutcome::kDownloaded) result.address = p.fallbackUrl;
    if (outcome != PictureOutcome::kDownloaded) {
      ReportMessage(engine, engine.GetLangText("down_image_failed_twice"), kReportStatus);
      // A site that kept refusing is named as such, whichever address met it;
      // else the first address's reason (the fallback is only a stand-in).
      if (first == PictureOutcome::kSiteRefused || outcome == PictureOutcome::kSiteRefused)
        return end.Ended(PictureOutcome::kSiteRefused);
      if (firstFailure) check.failure = firstFailure;
      return end.Ended(PictureOutcome::kFailed);
    }
  }
  // A picture whose header told its size was measured as it arrived.
  if (check.sizeKnown) return end.Ended(PictureOutcome::kDownloaded);
  const std::string& stored = check.storedAs.empty() ? target : check.storedAs;
  std::pair<int, int> measured{0, 0};
  if (KeepsMinimumSize(engine, stored, base, &measured)) return end.Ended(PictureOutcome::kDownloaded);
  result.width = measured.first;
  result.height = measured.second;
  return end.Ended(PictureOutcome::kTooSmall);
}

}  // namespace rivadov
