// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net_routines.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>


#include "core/app_context.h"
#include "core/log.h"
#include "core/network_identity.h"
#include "core/page_charset.h"
#include "core/product.h"
#include "core/text_helpers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/image_header.h"
#include "platform/process.h"
#include "platform/unique.h"
#include "platform/web_client.h"

namespace rivadov {
namespace {

// Cuts every piece of `piece` bytes at its first NUL, in place.
void CutPiecesAtNul(std::string& text, std::size_t piece) {
  std::size_t write = 0;
  for (std::size_t start = 0; start < text.size(); start += piece) {
    const std::size_t end = std::min(text.size(), start + piece);
    const void* nul = std::memchr(text.data() + start, 0, end - start);
    const std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - (text.data() + start))
                                 : end - start;
    if (write != start) std::memmove(&text[write], text.data() + start, keep);
    write += keep;
  }
  text.resize(write);
}

void CutAtFirstNul(std::string& text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

// UTF-8 to GBK in slices, writing each converted slice back over the bytes
// already read, so that a long page is never held twice. Slices end at
// character boundaries, so the result equals converting the whole text.
void Utf8ToGbkInPlace(std::string& text) {
  constexpr std::size_t kSlice = 64 * 1024;
  std::size_t read = 0, write = 0;
  while (read < text.size()) {
    std::size_t end = std::min(text.size(), read + kSlice);
    if (end < text.size()) {
      // Step back to the lead byte of a character the slice would split.
      std::size_t back = end;
      for (int i = 0; i < 3 && back > read && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80; ++i) --back;
      if (back > read) end = back;
    }
    std::string converted = Utf8ToGbk(std::string_view(text).substr(read, end - read));
    if (write + converted.size() > end) {
      // GBK needs more bytes than UTF-8 here: convert the rest apart.
      std::string rest = Utf8ToGbk(std::string_view(text).substr(read));
      text.resize(write);
      text += rest;
      return;
    }
    std::memmove(&text[write], converted.data(), converted.size());
    write += converted.size();
    read = end;
  }
  text.resize(write);
}

// The caps every page fetch asks for.
void CapPageFetch(web::Request& request) {
  request.maxBodyBytes = kMaxPageBytes;
  request.totalTimeout = kPageTotalTimeout;
}

// A fetch that a cap or a time-out ended is worth a line in the log; a refused
// connection or an error status is the script's business.
void LogAbandoned(const FetchControl& control, const std::string& url, const web::Response& response) {
  if ((response.tooLarge || response.timedOut) && control.app)
    control.app->LogText("log_page_fetch_abandoned", "page fetch abandoned: %s (%s)", {url, response.error});
}

// The two flags that abandon a request of `control`.
void SetStops(web::Request& request, const FetchControl& control) {
  request.cancel = control.app ? &control.app->RequestCancelFlag() : nullptr;
  request.cancelToo = control.stop;
}

const char* const kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};

void TakeNotes(const web::Response& response, FetchNotes* notes) {
  if (!notes) return;
  notes->status = response.status;
  notes->abandoned = response.aborted;
  notes->error = response.code == web::kOk ? std::string() : response.error;
  notes->cookiesSet.clear();
  for (const auto& [name, value] : response.headers)
    if (EqualsIgnoringAsciiCase(name, "Set-Cookie")) notes->cookiesSet.push_back(value);
  notes->effectiveUrl = response.effectiveUrl;
  notes->location = response.Header("Location").value_or("");
  notes->errorHead = response.errorHead;
}

// How much of an error answer is kept for the wall check (a verification
// page says what it is near its start).
constexpr std::size_t kWallHeadBytes = 16384;

}  // namespace

bool FetchPage(const std::string& url, std::string& body, const FetchControl& control) {
  return FetchPage(url, body, nullptr, nullptr, nullptr, control);
}

bool FetchPage(const std::string& url, std::string& body, std::string* rawBody, std::string* effectiveUrl,
               FetchNotes* notes, const FetchControl& control) {
  body.clear();
  web::Request request;
  SetStops(request, control);
  request.url = url;
  ApplyNetworkIdentity(request, control.app);
  request.stallTimeout = kPageFetchTimeout;
  request.errorHeadBytes = kWallHeadBytes;
  CapPageFetch(request);
  web::Response response = web::Perform(request);
  LogAbandoned(control, url, response);
  TakeNotes(response, notes);
  if (response.code != web::kOk || response.status < 200 || response.status > 299) return false;
  if (rawBody) *rawBody = response.body;
  if (effectiveUrl) *effectiveUrl = response.effectiveUrl.empty() ? url : response.effectiveUrl;

  std::string text = std::move(response.body);
  if (response.ContentLength() >= 1) CutAtFirstNul(text);
  else CutPiecesAtNul(text, kPageFetchPiece);
  auto contentType = response.Header("Content-Type");
  // A GBK script keeps the old rule; for UTF-8 the page says what it is, or is guessed as a browser does.
  if (control.encoding == TextEncoding::kUtf8) text = PageTextToUtf8(text, contentType.value_or(""));
  else if (contentType && contentType->find("utf-8") != std::string::npos) Utf8ToGbkInPlace(text);
  body = std::move(text);
  return true;
}

std::string FetchPageDirect(const std::string& url, const std::optional<std::string>& referer, FetchNotes* notes,
                            const FetchControl& control) {
  std::string target = url;
  auto parts = web::SplitUrl(target);
  if (!parts) {
    target = "http://" + url;
    parts = web::SplitUrl(target);
    if (!parts) return {};
  }
  // Plain http only: https (port 443 or the scheme) is refused before any traffic.
  if (parts->port == 443 || parts->scheme != "http") return {};

  web::Request request;
  SetStops(request, control);
  request.url = target;
  ApplyNetworkIdentity(request, control.app);
  if (referer) request.referer = *referer;
  request.headers = {"Accept: */*"};
  request.stallTimeout = kDirectPageTimeout;
  request.errorHeadBytes = kWallHeadBytes;
  CapPageFetch(request);
  web::Response response = web::Perform(request);
  LogAbandoned(control, target, response);
  TakeNotes(response, notes);
  if (response.code != web::kOk || response.status != 200) return {};
  CutPiecesAtNul(response.body, kDirectPagePiece);
  return std::move(response.body);
}

bool CacheDownload(const std::string& url, std::string& body, FetchNotes* notes, const FetchControl& control) {
  body.clear();
  const std::string file = CreateTempFile();
  if (file.empty()) return false;
  web::Request request;
  SetStops(request, control);
  request.url = url;
  ApplyNetworkIdentity(request, control.app);
  request.errorHeadBytes = kWallHeadBytes;
  CapPageFetch(request);
  web::Response response;
  const web::ResultCode code = web::DownloadToFile(request, file, &response);
  TakeNotes(response, notes);
  if (code != web::kOk) {
    LogAbandoned(control, url, response);
    RemoveFile(file);
    return false;
  }
  std::string text;
  const bool read = ReadWholeFile(file, text);
  RemoveFile(file);
  if (!read) return false;
  CutAtFirstNul(text);
  body = std::move(text);
  return true;
}

bool FetchPictureHead(const std::string& url, std::string& head, FetchNotes* notes, const FetchControl& control) {
  head.clear();
  web::Request request;
  SetStops(request, control);
  request.url = url;
  ApplyNetworkIdentity(request, control.app);
  request.headers = {"Range: bytes=0-" + std::to_string(kPictureHeadBytes - 1)};
  request.errorHeadBytes = kWallHeadBytes;
  request.failOnHttpError = true;
  request.totalTimeout = kPageTotalTimeout;
  // Enough bytes end the transfer: the rest of the picture is not wanted.
  bool enough = false;
  request.onBody = [&head, &enough](const char* data, std::size_t size) {
    head.append(data, std::min(size, kPictureHeadBytes - head.size()));
    enough = head.size() >= kPictureHeadBytes ||
             ImageSizeFromHeader(head, false).state != HeaderSize::kNeedMore;
    return !enough;
  };
  web::Response response = web::Perform(request);
  const bool stoppedByUs = enough && response.aborted && !(request.cancel && request.cancel->load()) &&
                           !(request.cancelToo && request.cancelToo->load());
  TakeNotes(response, notes);
  if (stoppedByUs && notes) {
    notes->abandoned = false;
    notes->error.clear();
  }
  const bool ok = (response.code == web::kOk || stoppedByUs) && response.status >= 200 && response.status < 300;
  if (!ok) {
    LogAbandoned(control, url, response);
    head.clear();
  }
  return ok && !head.empty();
}

std::string InflateHttpBody(std::string_view compressed) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return {};
  // The working area is reused for every step; its size does not change the result.
  const std::size_t area = std::clamp<std::size_t>(compressed.size() * 10, 16 * 1024, 1024 * 1024);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[area]);
  std::string out;
  if (!buffer) {
    inflateEnd(&zs);
    return out;
  }
  const unsigned char* next = reinterpret_cast<const unsigned char*>(compressed.data());
  std::size_t left = compressed.size();
  for (;;) {
    if (zs.avail_in == 0 && left > 0) {
      const uInt take = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
      zs.next_in = const_cast<unsigned char*>(next);
      zs.avail_in = take;
      next += take;
      left -= take;
    }
    zs.next_out = buffer.get();
    zs.avail_out = static_cast<uInt>(area);
    const int ret = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = area - zs.avail_out;
    // The text ends at its first NUL, so nothing after one is worth inflating.
    const void* nul = std::memchr(buffer.get(), 0, produced);
    std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buffer.get()) : produced;
    keep = std::min(keep, kMaxInflatedBody - out.size());
    out.append(reinterpret_cast<const char*>(buffer.get()), keep);
    if (nul || out.size() >= kMaxInflatedBody) break;
    if (ret != Z_OK) break;                                  // end of stream, error, or no progress possible
    if (zs.avail_in == 0 && left == 0 && zs.avail_out != 0) break;  // all input consumed
  }
  inflateEnd(&zs);
  return out;
}

std::string HttpDataAddress(const std::string& server, const std::string& path) {
  std::string object = path;
  if (object.empty() || object[0] != '/') object.insert(0, "/");
  return "http://" + server + object;
}

const char* HttpDataMethod(int verb) { return (verb >= 0 && verb <= 6) ? kVerbs[verb] : "GET"; }

HttpDataResult SendHttpData(const std::string& server, const std::string& path, const std::string& headers,
                            const std::string& body, int verb, bool inflate, FetchNotes* notes,
                            const FetchControl& control) {
  web::Request request;
  SetStops(request, control);
  request.url = HttpDataAddress(server, path);
  request.method = HttpDataMethod(verb);
  if (!body.empty()) request.body = body;
  for (const std::string& raw : SplitText(headers, "\n")) {
    std::string line = TrimText(raw);
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    // "Name:" alone would make the client drop the header; send it empty instead.
    if (TrimText(line.substr(colon + 1)).empty()) line = TrimText(line.substr(0, colon)) + ";";
    request.headers.push_back(line);
  }
  request.headers.push_back("Accept:");  // no accept types unless the script names some
  ApplyNetworkIdentity(request, control.app);
  request.cookies = web::CookiePolicy::kNone;
  request.followRedirects = false;
  CapPageFetch(request);

  web::Response response = web::Perform(request);
  LogAbandoned(control, request.url, response);
  if (notes) notes->status = response.status;  // no cookies: none are kept
  if (response.code != web::kOk || response.status != 200) return {};
  HttpDataResult result;
  result.setCookie = response.Header("Set-Cookie").value_or(std::string());
  if (inflate) {
    result.body = InflateHttpBody(response.body);
  } else {
    CutAtFirstNul(response.body);
    result.body = std::move(response.body);
  }
  return result;
}

int OpenAddress(AppContext& app, const std::string& address, int /*show*/) {
  std::vector<std::string> argv = app.AddressOpener();
  argv.push_back(address);
  // 42 is what the shell answers for a started open; 31 "no application associated".
  return StartDetachedProcess(argv, app.Children()).started ? 42 : 31;
}

bool RunAndWait(ChildReaper& reaper, const std::string& commandLine, int timeoutMs) {
  return RunProcessAndWait(SplitCommandLine(commandLine),
                           std::chrono::milliseconds(timeoutMs < 0 ? -1 : timeoutMs), reaper)
      .started;
}

bool RunBatch(AppContext& app, const std::string& batchText, const std::optional<std::string>& folderArg,
              int timeoutMs, const std::atomic<bool>* stop) {
  std::string folder;
  if (folderArg && !folderArg->empty()) {
    folder = *folderArg;
    // Backslashes become separators; a trail byte of a double-byte character is no backslash.
    for (std::size_t i = 0; i < folder.size(); i += CharLength(folder, i))
      if (folder[i] == '\\') folder[i] = kPathSeparator;
    if (!DirectoryExists(folder) && !CreateFolder(folder)) folder = app.ProgramFolder();
  } else {
    folder = app.ProgramFolder();
  }
  if (folder.size() >= 2) folder = WithTrailingSeparator(folder);

  const std::string batch = folder + "tempbat.bat";
  // Written whole under a temporary name and renamed, so a batch still running
  // from an earlier call keeps reading its own file.
  if (!WriteFileAtomic(batch, batchText, 0644)) {
    std::printf("create tempbat.bat file failed, error code: %d\r\n", errno);
    std::fflush(stdout);
    return false;
  }
  RunResult run = RunProcessAndWait({"/bin/sh", batch},
                                    std::chrono::milliseconds(timeoutMs < 0 ? -1 : timeoutMs), app.Children(), stop);
  // A batch still running keeps its file, as the system would not let it go.
  if (!run.started || run.finished) RemoveFile(batch);
  return run.started;
}

}  // namespace rivadov
