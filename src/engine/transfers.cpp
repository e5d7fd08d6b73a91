#include "engine/transfers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/app_config.h"
#include "app/log.h"
#include "app/product.h"
#include "engine/engine_state.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

// A "file://" address of a file inside the program folder, as a path.
std::optional<std::string> ProgramFileOf(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return std::nullopt;
  const std::string path = url.substr(7);
  char resolved[PATH_MAX], home[PATH_MAX];
  if (!::realpath(NativePath(path).c_str(), resolved) || !::realpath(NativePath(ProgramFolder()).c_str(), home))
    return std::nullopt;
  std::string file = resolved, folder = std::string(home) + "/";
  if (file.compare(0, folder.size(), folder) != 0) return std::nullopt;
  return AnsiPath(file);
}

int DownTimeoutSeconds() { return std::max(1, static_cast<int>(GetAppConfig().downtimeout.load())); }

web::Request BaseRequest(const std::string& url) {
  web::Request request;
  request.url = url;
  request.userAgent = product::kDisplayName;
  request.headers = {"Accept: */*"};
  request.cancel = &TransferCancelFlag();
  request.minSpeed = kPictureSpeedFloor;
  request.minSpeedWindow = std::chrono::seconds(DownTimeoutSeconds());
  const std::int32_t capMiB = GetAppConfig().maxphotosize;
  if (capMiB > 0) request.maxBodyBytes = static_cast<std::uint64_t>(capMiB) << 20;
  return request;
}

// Downloads into `target`; the log tells why a picture was refused or abandoned
// (`url` as the script gave it). kTooLarge for a refused picture, else the
// client's code.
web::ResultCode Store(web::Request request, const std::string& target, const std::string& url) {
  const std::uint64_t capMiB = request.maxBodyBytes >> 20;
  web::Response outcome;
  const web::ResultCode code = web::DownloadToFile(std::move(request), target, &outcome);
  if (outcome.tooLarge) {
    WriteLog("picture larger than " + std::to_string(capMiB) + " MiB, refused: " + url);
    return web::kTooLarge;
  }
  if (outcome.timedOut) WriteLog("picture transfer abandoned: " + url + " (" + outcome.error + ")");
  return code;
}

std::mutex g_testModesMutex;
TransferFunction g_testDirect, g_testSystem;

}  // namespace

void SetTransferModesForTesting(TransferFunction direct, TransferFunction system) {
  std::lock_guard lock(g_testModesMutex);
  g_testDirect = std::move(direct);
  g_testSystem = std::move(system);
}

std::atomic<bool>& TransferCancelFlag() {
  static std::atomic<bool>* flag = new std::atomic<bool>(false);
  return *flag;
}

std::int32_t DirectHttpTransfer(const std::string& url, const std::string& target) {
  {
    std::lock_guard lock(g_testModesMutex);
    if (g_testDirect) return g_testDirect(url, target);
  }
  std::optional<web::UrlParts> parts = web::SplitUrl(url);
  if (!parts) parts = web::SplitUrl("http://" + url);
  if (!parts) return web::kTransferFailure;
  // Another scheme (a file that ships with the program) is not this transfer's.
  if (parts->scheme != "http" && parts->scheme != "https") return web::kInvalidArgument;
  if (parts->port == 443) return web::kInvalidArgument;  // this transfer does no TLS
  web::Request request = BaseRequest("http://" + parts->host + ":" + std::to_string(parts->port) + parts->path);
  request.stallTimeout = std::chrono::seconds(DownTimeoutSeconds());
  const web::ResultCode code = Store(std::move(request), target, url);
  if (code == web::kOk || code == web::kTooLarge) return code;
  return web::kTransferFailure;
}

std::int32_t SystemUrlDownload(const std::string& url, const std::string& target) {
  {
    std::lock_guard lock(g_testModesMutex);
    if (g_testSystem) return g_testSystem(url, target);
  }
  if (std::optional<std::string> file = ProgramFileOf(url)) {
    std::string bytes;
    if (!ReadWholeFile(*file, bytes)) return web::kDownloadFailure;
    return WriteFileAtomic(target, bytes) ? web::kOk : web::kDownloadFailure;
  }
  web::Request request = BaseRequest(url);
  request.stallTimeout = web::kDefaultStallTimeout;  // a stalled server cannot hang the job
  const web::ResultCode code = Store(std::move(request), target, url);
  if (code == web::kOk || code == web::kTooLarge || code == web::kInvalidArgument) return code;
  return web::kDownloadFailure;
}

std::int32_t TransferFile(const std::string& urlIn, const std::string& target) {
  const bool direct = GetEngineState().transferMode == kTransferDirect;
  auto mode = [direct](const std::string& u, const std::string& t) {
    return direct ? DirectHttpTransfer(u, t) : SystemUrlDownload(u, t);
  };
  std::string url = urlIn;
  std::int32_t code = mode(url, target);
  int tries = 0;
  while (code < 0 && tries < 3) {
    if (TransferCancelFlag() || code == web::kTooLarge) break;
    if (code == web::kDownloadFailure) {
      code = DirectHttpTransfer(url, target);
      if (code == web::kOk || code == web::kTooLarge) break;
    }
    if (code == web::kInvalidArgument) {
      code = SystemUrlDownload(url, target);
      if (code >= 0 || code == web::kTooLarge) break;
      for (size_t at; (at = url.find("https:")) != std::string::npos;) url.replace(at, 6, "http:");
      code = mode(url, target);
      ++tries;
      continue;
    }
    char line[64];
    std::snprintf(line, sizeof line, "download error: %08X", static_cast<unsigned>(code));
    WriteLog(line);
    break;
  }
  return code;
}

}  // namespace rivadov
