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
  auto ended = [&](PictureOutcome outcome) {
    result.outcome = outcome;
    result.reason = ReasonOf(outcome, check.failure);
    result.originKept = check.originKept;
    result.originError = check.originError;
    if (outcome == PictureOutcome::kDownloaded) result.storedAs = check.storedAs.empty() ? target : check.storedAs;
    return result;
  };
  // The file its name gives held these very bytes: it stays, and nothing was
  // written (nor is it measured: it is not this run's).
  auto alreadyThere = [&] {
    result.outcome = PictureOutcome::kSkipped;
    result.reason = kReasonAlreadyThere;
    result.storedAs = check.storedAs.empty() ? target : check.storedAs;
    ReportMessage(engine, engine.TextFor("tip_image_already_there", "The picture is there already: not stored again"),
                  kReportStatus);
    return result;
  };
  // A picture below the minimum size is filtered as if it had been stored and
  // measured: the same log line, no fallback.
  auto filtered = [&] {
    LogBelowMinimum(engine, base, check.width, check.height);
    result.width = check.width;
    result.height = check.height;
    return ended(PictureOutcome::kTooSmall);
  };
  // The picture's file cannot be written here: no other address can help, and
  // the job stops.
  auto notWritten = [&] {
    result.writeError = check.localError;
    return ended(PictureOutcome::kWriteFailed);
  };
  // A wall stands before the site: the person is told once where to pass it.
  auto blocked = [&] {
    result.wallAddress = check.wallAddress;
    return ended(PictureOutcome::kBlocked);
  };
  if (p.url.empty()) check.failure = kReasonBadAddress;
  result.address = p.url;
  check.origin = p.url;
  PictureOutcome outcome = p.url.empty() ? PictureOutcome::kFailed : TransferPicture(engine, p.url, target, &check);
  if (outcome == PictureOutcome::kDownloaded && check.alreadyThere) return alreadyThere();
  if (outcome == PictureOutcome::kRefused) return ended(outcome);
  if (outcome == PictureOutcome::kTooSmall) return filtered();
  if (outcome == PictureOutcome::kWriteFailed) return notWritten();
  if (outcome == PictureOutcome::kBlocked) return blocked();
  if (outcome == PictureOutcome::kFailed || outcome == PictureOutcome::kSiteRefused) {
    // The run was stopped while the picture was under way (a quit abandons
    // the transfers): it did not fail, and no other address is asked now.
    if (StoppedUnderWay(engine.Control())) return ended(PictureOutcome::kNotFinished);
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
    if (outcome == PictureOutcome::kRefused) return ended(outcome);  // logged as such
    if (outcome == PictureOutcome::kTooSmall) return filtered();
    if (outcome == PictureOutcome::kWriteFailed) return notWritten();
    if (outcome == PictureOutcome::kBlocked) return blocked();
    if (outcome == PictureOutcome::kSkipped) return ended(outcome);
    if (outcome == PictureOutcome::kDownloaded && check.alreadyThere) return alreadyThere();
    if (outcome != PictureOutcome::kDownloaded && StoppedUnderWay(engine.Control())) return ended(PictureOutcome::kNotFinished);
    if (outcome == PictureOutcome::kDownloaded) result.address = p.fallbackUrl;
    if (outcome != PictureOutcome::kDownloaded) {
      ReportMessage(engine, engine.GetLangText("down_image_failed_twice"), kReportStatus);
      // A site that kept refusing is named as such, whichever address met it;
      // else the first address's reason (the fallback is only a stand-in).
      if (first == PictureOutcome::kSiteRefused || outcome == PictureOutcome::kSiteRefused)
        return ended(PictureOutcome::kSiteRefused);
      if (firstFailure) check.failure = firstFailure;
      return ended(PictureOutcome::kFailed);
    }
  }
  // A picture whose header told its size was measured as it arrived.
  if (check.sizeKnown) return ended(PictureOutcome::kDownloaded);
  const std::string& stored = check.storedAs.empty() ? target : check.storedAs;
  std::pair<int, int> measured{0, 0};
  if (KeepsMinimumSize(engine, stored, base, &measured)) return ended(PictureOutcome::kDownloaded);
  result.width = measured.first;
  result.height = measured.second;
  return ended(PictureOutcome::kTooSmall);
}

}  // namespace rivadov
