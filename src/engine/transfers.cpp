// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_reasons.h"
#include "engine/walls.h"
#include "engine/transfers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/network_identity.h"
#include "core/product.h"
#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/picture_reasons.h"
#include "engine/report.h"
#include "platform/file_attributes.h"
#include "platform/files.h"
#include "platform/image_header.h"
#include "platform/unique.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

// The real path of a folder, ending with the separator; empty when it
// does not exist.
std::string RealFolder(const std::string& folder) {
  std::optional<std::string> real = RealFilePath(folder);
  if (!real) return {};
  if (real->empty() || real->back() != kPathSeparator) *real += kPathSeparator;
  return *real;
}

// A "file://" address of a picture that ships with the program, as a path: a
// regular file under the program folder's script folder (the guide's pictures)
// or its help folder. Nothing else of the program folder (cookies, history,
// browser profile, log, settings) and nothing outside it is ever copied, so a
// page that names such a file gets nothing.
std::optional<std::string> ProgramFileOf(Engine& engine, const std::string& url) {
  if (url.rfind("file://", 0) != 0) return std::nullopt;
  const std::optional<std::string> real = RealFilePath(url.substr(7), true);
  if (!real) return std::nullopt;
  const std::string& file = *real;
  const std::string& programFolder = engine.ProgramFolder();
  const std::string home = RealFolder(programFolder);
  if (home.empty()) return std::nullopt;
  const std::string folders[] = {RealFolder(engine.Config().scriptFolder.Get()),
                                 RealFolder(programFolder + "script" + kPathSeparator),
                                 RealFolder(programFolder + "help" + kPathSeparator)};
  for (const std::string& folder : folders) {
    // A script folder the update check moved elsewhere counts only inside the program folder.
    if (folder.empty() || folder.compare(0, home.size(), home) != 0) continue;
    if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0) return file;
  }
  return std::nullopt;
}

int DownTimeoutSeconds(const Settings& config) { return std::max(1, config.PictureTimeoutSeconds()); }

web::Request BaseRequest(Engine& engine, const std::string& url) {
  web::Request request;
  request.url = url;
  ApplyNetworkIdentity(request, &engine);
  request.headers = {"Accept: */*"};
  request.cancel = engine.Control().TransferCancelFlag();
  request.minSpeed = kPictureSpeedFloor;
  request.minSpeedWindow = std::chrono::seconds(DownTimeoutSeconds(engine.Config()));
  const std::int32_t capMiB = engine.Config().MaxPictureMiB();
  if (capMiB > 0) request.maxBodyBytes = static_cast<std::uint64_t>(capMiB) << 20;
  return request;
}

// Tries after the first when a site asks us to slow down.
constexpr int kBackOffRetries = 3;

// "host:port" of an address, the unit a site's back-off applies to.
std::string HostOf(const std::string& url) {
  const std::optional<web::UrlParts> parts = web::SplitUrl(url);
  return parts ? parts->host + ":" + std::to_string(parts->port) : url;
}

// How much of an answer's start the wall check looks at.
constexpr size_t kWallHeadBytes = 16384;

// Why the first bytes of an answer refused it.
enum class HeadRefusal { kNone, kText, kSmall };

// The first bytes of an answer where a picture was asked for: only a picture
// of a format the program knows is kept (image_header.h), whatever the
// Content-Type said; a site's error or login page sent with 200, JSON text or
// an SVG that would run script is refused (`what` says what it was), and so is
// a picture whose header shows it is below the minimum size. `format`: what
// the kept bytes are.
web::HeadVerdict CheckPictureHead(std::string_view head, bool whole, PictureCheck* check, HeadRefusal& refusal,
                                  PictureFormat& format, std::string& what) {
  const PictureKind kind = PictureKindOf(head, whole);
  if (kind.state == PictureKind::kNeedMore) return web::HeadVerdict::kMore;
  if (kind.state == PictureKind::kNotPicture) {
    refusal = HeadRefusal::kText;
    what = kind.what;
    return web::HeadVerdict::kRefuse;
  }
  format = kind.format;
  if (!check || (check->minWidth <= 0 && check->minHeight <= 0)) return web::HeadVerdict::kKeep;
  const HeaderSize size = ImageSizeFromHeader(head, whole);
  if (size.state == HeaderSize::kNeedMore) return web::HeadVerdict::kMore;
  if (size.state == HeaderSize::kKnown) {
    check->width = size.width;
    check->height = size.height;
    if (size.width < check->minWidth || size.height < check->minHeight) {
      refusal = HeadRefusal::kSmall;
      return web::HeadVerdict::kRefuse;
    }
    check->sizeKnown = true;
  }
  return web::HeadVerdict::kKeep;
}

// The name a stored picture of `format` is given: the target's when its
// extension names the format, else the one the check's naming gives.
std::string NameForFormat(PictureCheck* check, const std::string& target, PictureFormat format) {
  if (!check || !check->nameForFormat || format == PictureFormat::kNone) return {};
  if (ExtensionNamesFormat(FileExtensionOf(target), format)) return {};
  return check->nameForFormat(target, PictureFormatExtension(format));
}

// An answer that is no picture, where the person looks and in the log.
void ReportNotAPicture(Engine& engine, const std::string& url, const std::string& what) {
  const std::string format = engine.ScreenText("tip_not_a_picture", "the answer is not a picture (%s)");
  ReportMessage(engine, FormatText(format, {what}), kReportStatus);
  const bool pageOrText = what == "html" || what == "xml" || what == "json" || what == "text" || what == "empty";
  if (pageOrText)
    engine.LogText("log_not_a_picture_page", "not a picture (a web page or text answer), refused: %s", {url});
  else
    engine.LogText("log_not_a_picture_kind", "not a picture (%s), refused: %s", {what, url});
}

web::ResultCode SiteKeptRefusing(Engine& engine, const std::string& url) {
  engine.LogText("log_site_kept_refusing", "the site kept refusing (longer than maxbackoff), given up: %s", {url});
  return kSiteKeptRefusing;
}

// A picture's answer that is a wall (a verification page: for a person to
// pass, not for waiting or asking again) or a redirect off the web: the
// transfer ends with its code, logged. None for any other answer.
std::optional<web::ResultCode> EndedAtWall(Engine& engine, const WallAnswer& answer, const std::string& url,
                                           PictureCheck* check) {
  // A redirect to page script or a local file is no wall: nothing of it is
  // opened, and no other way to the address gives another answer.
  if (RedirectsOffTheWeb(answer)) {
    engine.LogText("log_redirected_off_the_web",
                   "the site redirected to an address that is not a web page: %s (a %s: address)",
                   {url, AddressScheme(answer.location)});
    if (check) check->failure = kReasonNotAWebPage;
    return kRedirectedOffTheWeb;
  }
  if (const WallKind wall = DetectWall(answer); wall != WallKind::kNone) {
    const std::string address = WallAddress(answer, wall);
    engine.LogText("log_blocked_by_wall", "blocked by a verification page: %s (open %s in the login page)", {url, address});
    if (check) {
      check->failure = kReasonBlockedByWall;
      check->wallAddress = address;
    }
    return kBlockedByWall;
  }
  return std::nullopt;
}

// The code of a picture's transfer from its last answer (`code`: the
// client's), with the log line and the check's failure of a refused or
// abandoned one (`what`: what the head check found instead of a picture).
web::ResultCode LastAnswerCode(Engine& engine, const web::Response& outcome, web::ResultCode code, bool belowMinimum,
                               const std::string& what, std::uint64_t capMiB, const std::string& url,
                               PictureCheck* check, bool* brokeOff) {
  if (outcome.headRefused && belowMinimum) return kBelowMinimum;
  if (check && code != web::kOk)
    check->failure = TransferFailureReason(outcome.status, outcome.timedOut, code == web::kInvalidArgument);
  if (outcome.headRefused) {
    ReportNotAPicture(engine, url, what);
    if (check) {
      check->failure = kReasonNotAPicture;
      check->notPicture = what;
    }
    return kNotAPicture;
  }
  if (outcome.tooLarge) {
    engine.LogText("log_picture_too_large", "picture larger than %d MiB, refused: %s", {static_cast<std::int64_t>(capMiB), url});
    return web::kTooLarge;
  }
  if (outcome.timedOut)
    engine.LogText("log_picture_transfer_abandoned", "picture transfer abandoned: %s (%s)", {url, outcome.error});
  if (brokeOff) *brokeOff = outcome.brokeOff && !outcome.aborted;
  return code;
}

// Downloads into `target`; the log tells why a picture was refused or abandoned
// (`url` as the script gave it). kTooLarge, kNotAPicture or kBelowMinimum for a
// refused picture (a picture below the minimum is logged by the job, which
// knows its name), else the client's code.
web::ResultCode Store(Engine& engine, web::Request request, const std::string& target, const std::string& url,
                      PictureCheck* check, bool* brokeOff = nullptr) {
  const std::uint64_t capMiB = request.maxBodyBytes >> 20;
  HeadRefusal refusal = HeadRefusal::kNone;
  PictureFormat format = PictureFormat::kNone;
  std::string what;
  // The first bytes of the answer, for the wall check when the answer is not
  // a picture.
  std::string head;
  request.errorHeadBytes = kWallHeadBytes;
  // An SVG is judged whole.
  request.headCheckLimit = kSvgCheckLimit;
  request.checkHead = [check, &refusal, &head, &format, &what](std::string_view bytes, bool whole) {
    if (head.size() < kWallHeadBytes) head.assign(bytes.substr(0, kWallHeadBytes));
    return CheckPictureHead(bytes, whole, check, refusal, format, what);
  };
  request.finalName = [check, &target, &format] { return NameForFormat(check, target, format); };
  // A site that answers 429 or 503 asks us to slow down: that host gets fewer
  // transfers at once and a wait, and the picture is tried again.
  const std::string host = HostOf(request.url);
  HostThrottle& throttle = engine.Throttle();
  web::Response outcome;
  web::ResultCode code = web::kDownloadFailure;
  // A stopped download does not wait for a site's back-off: what is under way
  // ends with the answer it has.
  auto giveUp = [&engine] {
    return engine.Control().TransfersCancelled() || engine.Control().Stopped();
  };
  if (check && check->keepOrigin) request.fileAttributes = OriginAttributes(check->origin, check->referrer);
  if (check) request.beforeNaming = check->beforeNaming;
  if (check) request.nameTaken = check->nameTaken;
  // The bytes of each attempt as they arrive, for the run's speed.
  std::uint64_t counted = 0;
  if (check && check->onBytes)
    request.onProgress = [&counted, check](std::uint64_t received, std::int64_t) {
      if (received > counted) check->onBytes(received - counted);
      counted = received;
      return true;
    };
  for (int attempt = 0;; ++attempt) {
    counted = 0;
    refusal = HeadRefusal::kNone;
    format = PictureFormat::kNone;
    what.clear();
    if (check) check->sizeKnown = false;  // this answer's header decides
    {
      HostThrottle::Slot slot = throttle.Enter(host, giveUp);
      if (slot.GivenUp()) return SiteKeptRefusing(engine, url);
      if (attempt > 0 && giveUp()) break;
      outcome = web::Response();
      code = web::DownloadToFile(request, target, &outcome);
    }
    if (check && code == web::kOk) {
      check->storedAs = outcome.storedAs.empty() ? target : outcome.storedAs;
      check->alreadyThere = outcome.keptExisting;
    }
    if (check && code == web::kOk && !request.fileAttributes.empty()) {
      check->originKept = true;
      check->originError = outcome.attributeError;
    }
    if (outcome.localError != 0) {
      if (check) check->localError = outcome.localError;
      return kLocalWriteFailure;
    }
    // A wall is for a person to pass, not for waiting or asking again.
    const WallAnswer answer{outcome.status, request.url, outcome.effectiveUrl,
                            outcome.Header("Location").value_or(""),
                            outcome.errorHead.empty() ? std::string_view(head) : std::string_view(outcome.errorHead)};
    if (const std::optional<web::ResultCode> walled = EndedAtWall(engine, answer, url, check)) return *walled;
    head.clear();
    const bool slowDown = outcome.status == 429 || outcome.status == 503;
    if (!slowDown || attempt >= kBackOffRetries || giveUp()) break;
    const std::chrono::milliseconds wait = BackOffWait(outcome.Header("Retry-After").value_or(""), attempt);
    if (!throttle.BackOff(host, wait)) return SiteKeptRefusing(engine, url);
    const std::string format =
        engine.ScreenText("tip_site_slow_down", "The site asks us to slow down: waiting %s s, then trying again");
    ReportMessage(engine, FormatText(format, {std::to_string((wait.count() + 999) / 1000)}), kReportStatus);
  }
  return LastAnswerCode(engine, outcome, code, refusal == HeadRefusal::kSmall, what, capMiB, url, check, brokeOff);
}

}  // namespace

std::string FileExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

bool IsRefusal(std::int32_t code) {
  return code == web::kTooLarge || code == kNotAPicture || code == kBelowMinimum || code == kLocalWriteFailure ||
         code == kSiteKeptRefusing || code == kBlockedByWall || code == kRedirectedOffTheWeb ||
         code == kNotAWebAddress;
}

std::int32_t DirectHttpTransfer(Engine& engine, const std::string& url, const std::string& target,
                                PictureCheck* check) {
  if (const Engine::TransferFunction direct = engine.TransferModesForTesting().direct) return direct(url, target);
  std::optional<web::UrlParts> parts = web::SplitUrl(url);
  if (!parts) parts = web::SplitUrl("http://" + url);
  if (!parts) return web::kTransferFailure;
  // Another scheme (a file that ships with the program) is not this transfer's.
  if (parts->scheme != "http" && parts->scheme != "https") return web::kInvalidArgument;
  if (parts->port == 443) return web::kInvalidArgument;  // this transfer does no TLS
  web::Request request = BaseRequest(engine, "http://" + parts->host + ":" + std::to_string(parts->port) + parts->path);
  request.stallTimeout = std::chrono::seconds(DownTimeoutSeconds(engine.Config()));
  bool brokeOff = false;
  const web::ResultCode code = Store(engine, std::move(request), target, url, check, &brokeOff);
  if (code == web::kOk || IsRefusal(code)) return code;
  // A connection that broke off mid-answer (a reset, an empty reply, a short
  // body) is the download failure the ladder tries once more, as it does for
  // the other mode; anything else is this transfer's own failure.
  return brokeOff ? web::kDownloadFailure : web::kTransferFailure;
}

std::int32_t SystemUrlDownload(Engine& engine, const std::string& url, const std::string& target,
                               PictureCheck* check) {
  if (const Engine::TransferFunction system = engine.TransferModesForTesting().system) return system(url, target);
  if (std::optional<std::string> file = ProgramFileOf(engine, url)) {
    std::string bytes;
    if (!ReadWholeFile(*file, bytes)) return web::kDownloadFailure;
    // Judged as an answer is: a script or page of the program is no picture.
    const PictureKind kind = PictureKindOf(bytes, true);
    if (kind.state != PictureKind::kPicture) {
      const std::string what = kind.what.empty() ? std::string("unknown data") : kind.what;
      ReportNotAPicture(engine, url, what);
      if (check) {
        check->failure = kReasonNotAPicture;
        check->notPicture = what;
      }
      return kNotAPicture;
    }
    if (check && check->beforeNaming) check->beforeNaming();
    std::string storedAs = NameForFormat(check, target, kind.format);
    if (storedAs.empty()) storedAs = target;
    if (check) check->storedAs = storedAs;
    if (!check || !check->nameTaken) {
      if (WriteFileAtomic(storedAs, bytes)) return web::kOk;
      if (check) check->localError = errno != 0 ? errno : EIO;
      return kLocalWriteFailure;
    }
    // As for a download: a name another file has is passed by, kept or
    // replaced as the check answers, never replaced unasked.
    const std::string temp = storedAs + ".tmp" + NewUniqueText();
    if (!WriteFileAtomic(temp, bytes)) {
      check->localError = errno != 0 ? errno : EIO;
      return kLocalWriteFailure;
    }
    for (int tries = 0;; ++tries) {
      const bool placed = RenameNoReplace(temp, storedAs);
      if (!placed && errno == EEXIST && tries < 10000) {
        std::string next = check->nameTaken(storedAs, SameFileContents(temp, storedAs));
        if (next.empty()) {
          RemoveFile(temp);
          check->alreadyThere = true;
          return web::kOk;
        }
        if (next == storedAs && std::rename(temp.c_str(), storedAs.c_str()) == 0) return web::kOk;
        if (next == storedAs) break;
        storedAs = std::move(next);
        check->storedAs = storedAs;
        continue;
      }
      if (placed) return web::kOk;
      break;
    }
    check->localError = errno != 0 ? errno : EIO;
    RemoveFile(temp);
    return kLocalWriteFailure;
  }
  web::Request request = BaseRequest(engine, url);
  request.stallTimeout = web::kDefaultStallTimeout;  // a stalled server cannot hang the job
  const web::ResultCode code = Store(engine, std::move(request), target, url, check);
  if (code == web::kOk || IsRefusal(code) || code == web::kInvalidArgument) return code;
  return web::kDownloadFailure;
}

namespace {

// "example.com:8080/a.jpg" or "localhost:8080": a host and its port without
// a scheme, which the transfers try with http: (not "javascript:1").
bool IsHostAndPort(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string host = url.substr(0, colon);
  if (host.find('.') == std::string::npos && host != "localhost") return false;
  size_t end = colon + 1;
  while (end < url.size() && std::isdigit(static_cast<unsigned char>(url[end]))) ++end;
  return end > colon + 1 && (end == url.size() || url[end] == '/' || url[end] == '?' || url[end] == '#');
}

}  // namespace

bool MayFetch(Engine& engine, const std::string& url) {
  const std::string scheme = AddressScheme(url);
  if (scheme.empty() || scheme == "http" || scheme == "https" || IsHostAndPort(url)) return true;
  return scheme == "file" && ProgramFileOf(engine, url).has_value();
}

std::int32_t TransferFile(Engine& engine, const std::string& urlIn, const std::string& target, PictureCheck* check) {
  // An address a page or a script handed over that is no web address (page
  // script, data, a local file that does not ship with the program, any other
  // scheme) is never asked for, by any way.
  if (!MayFetch(engine, urlIn)) {
    constexpr size_t kLogged = 200;  // a data: address may be long
    engine.LogText("log_not_fetched_not_web", "not a web address, not fetched: %s",
                   {urlIn.substr(0, kLogged) + (urlIn.size() > kLogged ? "..." : "")});
    if (check) check->failure = kReasonBadAddress;
    return kNotAWebAddress;
  }
  const bool direct = engine.State().transferMode == kTransferDirect;
  auto mode = [&engine, direct, check](const std::string& u, const std::string& t) {
    return direct ? DirectHttpTransfer(engine, u, t, check) : SystemUrlDownload(engine, u, t, check);
  };
  std::string url = urlIn;
  std::int32_t code = mode(url, target);
  int tries = 0;
  while (code < 0 && tries < 3) {
    if (engine.Control().TransfersCancelled() || IsRefusal(code)) break;
    if (code == web::kDownloadFailure) {
      code = DirectHttpTransfer(engine, url, target, check);
      if (code == web::kOk || IsRefusal(code)) break;
    }
    if (code == web::kInvalidArgument) {
      code = SystemUrlDownload(engine, url, target, check);
      if (code >= 0 || IsRefusal(code)) break;
      for (size_t at; (at = url.find("https:")) != std::string::npos;) url.replace(at, 6, "http:");
      code = mode(url, target);
      ++tries;
      continue;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%08X", static_cast<unsigned>(code));
    engine.LogText("log_download_error_code", "download error: %s", {std::string(number)});
    break;
  }
  return code;
}

}  // namespace rivadov
