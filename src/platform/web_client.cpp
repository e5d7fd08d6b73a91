// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web_client.h"

#include <fcntl.h>
#include <idn2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/cookie_jar.h"
#include "platform/curl_handles.h"
#include "platform/file_attributes.h"
#include "platform/files.h"
#include "platform/unique.h"

namespace rivadov::web {

namespace detail {

namespace {

// libcurl's own memory blocks that are still held. Counting them costs an atomic
// step per allocation and lets a test see a leak inside libcurl (a block lost
// per request) without a memory checker.
std::atomic<long> g_curlBlocks{0};

void* CountedMalloc(size_t size) {
  void* p = std::malloc(size);
  if (p) g_curlBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  g_curlBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}
void* CountedRealloc(void* p, size_t size) {
  void* grown = std::realloc(p, size);
  if (!p && grown) g_curlBlocks.fetch_add(1, std::memory_order_relaxed);
  return grown;
}
char* CountedStrdup(const char* text) {
  char* copy = ::strdup(text);
  if (copy) g_curlBlocks.fetch_add(1, std::memory_order_relaxed);
  return copy;
}
void* CountedCalloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p) g_curlBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

}  // namespace

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, CountedMalloc, CountedFree, CountedRealloc, CountedStrdup, CountedCalloc);
  });
}

long CurlBlocksHeld() { return g_curlBlocks.load(std::memory_order_relaxed); }

EasyHandle NewEasyHandle() {
  EnsureCurlGlobalInit();
  return EasyHandle(curl_easy_init());
}

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Bodies of a known length up to this size are read into one buffer of that
// size; longer or unknown ones are gathered in mapped chunks and joined once.
constexpr std::size_t kMaxDirectReserve = std::size_t{64} << 20;
constexpr std::size_t kChunkSize = std::size_t{4} << 20;
// Short bodies of unknown length simply grow one buffer.
constexpr std::size_t kSmallBody = std::size_t{256} << 10;

// The speed floor looks at the bytes moved in steps of this long at most.
constexpr milliseconds kSpeedSampleStep{100};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A chunk of anonymous memory that goes back to the system when released, so
// that joining the chunks of a long body never holds it twice.
class MappedChunk {
 public:
  explicit MappedChunk(std::size_t capacity) : capacity_(capacity) {
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
  }
  ~MappedChunk() { Release(); }
  MappedChunk(const MappedChunk&) = delete;
  MappedChunk& operator=(const MappedChunk&) = delete;
  MappedChunk(MappedChunk&& other) noexcept { *this = std::move(other); }
  MappedChunk& operator=(MappedChunk&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      capacity_ = other.capacity_;
      used_ = std::exchange(other.used_, 0);
    }
    return *this;
  }

  std::size_t Append(const char* p, std::size_t n) {
    std::size_t take = std::min(n, capacity_ - used_);
    std::memcpy(data_ + used_, p, take);
    used_ += take;
    return take;
  }
  bool Full() const { return used_ == capacity_; }
  std::string_view View() const { return {data_, used_}; }
  void Release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    used_ = 0;
  }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Gathers a body in about its own size of memory, without copying it over and over.
class BodyCollector {
 public:
  void ExpectLength(std::int64_t length) {
    if (direct_.empty() && chunks_.empty() && length > 0 && static_cast<std::uint64_t>(length) <= kMaxDirectReserve)
      direct_.reserve(static_cast<std::size_t>(length));
  }

  void Append(const char* p, std::size_t n) {
    if (chunks_.empty() && (direct_.size() + n <= direct_.capacity() || direct_.size() + n <= kSmallBody)) {
      direct_.append(p, n);
      return;
    }
    while (n > 0) {
      if (chunks_.empty() || chunks_.back().Full()) chunks_.emplace_back(kChunkSize);
      std::size_t took = chunks_.back().Append(p, n);
      p += took;
      n -= took;
    }
  }

  std::string Take() {
    if (chunks_.empty()) return std::move(direct_);
    std::size_t total = direct_.size();
    for (const MappedChunk& c : chunks_) total += c.View().size();
    std::string out;
    out.reserve(total);  // pages are touched only as the copy reaches them
    out.append(direct_);
    std::string().swap(direct_);
    for (MappedChunk& c : chunks_) {
      out.append(c.View());
      c.Release();
    }
    chunks_.clear();
    return out;
  }

 private:
  std::string direct_;
  std::vector<MappedChunk> chunks_;
};

// Everything one transfer's callbacks need.
struct Transfer {
  const Request* request = nullptr;
  Response* response = nullptr;
  BodyCollector collector;
  milliseconds stall{0};
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastBytes = 0;
  bool sawSetCookie = false;  // in any answer, redirects included
  bool expectBody = true;
  long answerStatus = 0;      // of the answer whose headers arrive now
  std::uint64_t maxBody = 0;  // zero: no cap
  std::uint64_t bodyBytes = 0;
  std::string failure;
  milliseconds total{0};       // the time-out for the whole transfer; zero: none
  bool keepErrorHead = false;  // an error answer is read for its first bytes
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  // The speed floor: header and body bytes moved since the answer began, and
  // (time, bytes moved) samples reaching back a little over one window.
  std::uint64_t minSpeed = 0;
  milliseconds speedWindow{0};
  std::uint64_t moved = 0;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples;

  void Touch() { lastActivity = Clock::now(); }
  bool Cancelled() const {
    return (request->cancel && request->cancel->load(std::memory_order_relaxed)) ||
           (request->cancelToo && request->cancelToo->load(std::memory_order_relaxed));
  }

  void Moved(std::size_t n) {
    const Clock::time_point now = Clock::now();
    if (samples.empty()) samples.emplace_back(now, moved);  // the answer begins
    moved += n;
    if (now - samples.back().first >= kSpeedSampleStep) samples.emplace_back(now, moved);
  }

  // True when less than the floor's worth of bytes moved in the last window.
  bool TooSlow(Clock::time_point now) {
    if (minSpeed == 0 || speedWindow.count() <= 0 || samples.empty()) return false;
    const Clock::time_point windowStart = now - speedWindow;
    if (samples.front().first > windowStart) return false;  // the answer began less than a window ago
    while (samples.size() > 1 && samples[1].first <= windowStart) samples.pop_front();
    const double needed = static_cast<double>(minSpeed) * static_cast<double>(speedWindow.count()) / 1000.0;
    return static_cast<double>(moved - samples.front().second) < needed;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * count;
  t->Touch();
  try {
    t->Moved(len);
    std::string_view line(data, len);
    if (line.size() >= 5 && line.compare(0, 5, "HTTP/") == 0) {
      // A new answer begins (after a redirect, a 100 Continue or a proxy's answer).
      t->response->headers.clear();
      const size_t space = line.find(' ');
      t->answerStatus = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
      return len;
    }
    std::string_view trimmed = TrimSpaces(line);
    if (trimmed.empty()) {
      // The head has ended: a picture or page that says it is too long is refused
      // before any of its body moves.
      const bool success = t->answerStatus >= 200 && t->answerStatus <= 299;
      const std::int64_t length = t->response->ContentLength();
      if (t->maxBody > 0 && t->expectBody && success && length > 0 && static_cast<std::uint64_t>(length) > t->maxBody) {
        t->response->tooLarge = true;
        t->failure = "the answer is longer than " + std::to_string(t->maxBody) + " bytes (" + std::to_string(length) + ")";
        return 0;
      }
      return len;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !t->response->headers.empty()) {
      // A folded continuation of the previous header.
      t->response->headers.back().second += ' ';
      t->response->headers.back().second += trimmed;
      return len;
    }
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return len;
    std::string name(TrimSpaces(trimmed.substr(0, colon)));
    std::string value(TrimSpaces(trimmed.substr(colon + 1)));
    if (EqualsNoCase(name, "Set-Cookie")) t->sawSetCookie = true;
    if (t->expectBody && EqualsNoCase(name, "Content-Length")) {
      errno = 0;
      char* end = nullptr;
      long long n = std::strtoll(value.c_str(), &end, 10);
      const bool withinCap = t->maxBody == 0 || static_cast<std::uint64_t>(n) <= t->maxBody;
      if (errno == 0 && end != value.c_str() && n > 0 && withinCap) t->collector.ExpectLength(n);
    }
    t->response->headers.emplace_back(std::move(name), std::move(value));
  } catch (...) {
    t->failure = "out of memory while reading headers";
    return 0;
  }
  return len;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * count;
  t->Touch();
  if (t->Cancelled()) {
    t->response->aborted = true;
    return 0;
  }
  if (t->request->failOnHttpError && t->request->errorHeadBytes > 0 && t->answerStatus >= 400) {
    // An error answer: only its start is kept, for whoever reads what it says.
    std::string& head = t->response->errorHead;
    const std::size_t limit = t->request->errorHeadBytes;
    head.append(data, std::min(len, limit - std::min(head.size(), limit)));
    return head.size() >= limit ? 0 : len;
  }
  if (t->maxBody > 0 && t->bodyBytes + len > t->maxBody) {
    t->response->tooLarge = true;
    t->failure = "the answer is longer than " + std::to_string(t->maxBody) + " bytes";
    return 0;
  }
  t->bodyBytes += len;
  try {
    t->Moved(len);
    if (t->request->onBody) {
      if (!t->request->onBody(data, len)) {
        t->response->aborted = true;
        return 0;
      }
    } else {
      t->collector.Append(data, len);
    }
  } catch (...) {
    t->failure = "the body could not be kept (out of memory)";
    return 0;
  }
  return len;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  auto* t = static_cast<Transfer*>(user);
  if (dlNow + ulNow != t->lastBytes) {
    t->lastBytes = dlNow + ulNow;
    t->Touch();
  }
  if (t->Cancelled()) {
    t->response->aborted = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (now - t->lastActivity > t->stall) {
    t->response->timedOut = true;
    t->failure = "no data for " + std::to_string(t->stall.count()) + " ms";
    return 1;
  }
  if (t->TooSlow(now)) {
    t->response->timedOut = true;
    t->failure = "slower than " + std::to_string(t->minSpeed) + " bytes a second for " +
                 std::to_string(t->speedWindow.count()) + " ms";
    return 1;
  }
  if (t->request->onProgress) {
    bool goOn = true;
    try {
      goOn = t->request->onProgress(static_cast<std::uint64_t>(dlNow), dlTotal > 0 ? dlTotal : -1);
    } catch (...) {
      goOn = false;
    }
    if (!goOn) {
      t->response->aborted = true;
      return 1;
    }
  }
  return 0;
}

std::string HeaderName(std::string_view line) {
  size_t end = line.find_first_of(":;");
  if (end == std::string_view::npos) return {};
  return LowerText(TrimSpaces(line.substr(0, end)));
}

// The caller's lines (first of each name wins), then what the client adds.
detail::Slist BuildHeaders(const Request& request) {
  std::unordered_set<std::string> names;
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown) list = grown;
  };
  for (const std::string& raw : request.headers) {
    if (raw.find_first_of("\r\n") != std::string::npos || raw.find('\0') != std::string::npos) continue;
    std::string name = HeaderName(raw);
    if (name.empty() || !names.insert(name).second) continue;
    add(raw);
  }
  // No "Expect: 100-continue" pause before a body, and no Content-Type the
  // caller did not ask for.
  if (!request.acceptLanguage.empty() && !names.count("accept-language"))
    add("Accept-Language: " + request.acceptLanguage);
  if (!names.count("expect")) add("Expect:");
  if (request.body && !names.count("content-type")) add("Content-Type:");
  return detail::Slist(list);
}

bool IsAllowedScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::optional<std::string> Response::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualsNoCase(key, name)) return value;
  return std::nullopt;
}

std::int64_t Response::ContentLength() const {
  auto text = Header("Content-Length");
  if (!text || text->empty()) return -1;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(text->c_str(), &end, 10);
  if (errno != 0 || end == text->c_str() || *end != '\0' || n < 0) return -1;
  return n;
}

namespace {

// The address with a host of other than ASCII letters in its IDNA (punycode)
// form, as a browser asks for it; an address whose host IDNA refuses stays.
std::string WithAsciiHost(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const size_t start = scheme + 3;
  const size_t end = std::min(url.size(), url.find_first_of("/?#", start));
  std::string_view authority = url.substr(start, end - start);
  const size_t at = authority.rfind('@');
  const size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
  size_t hostEnd = authority.size();
  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos && colon >= hostStart &&
                                                  authority.find(']', colon) == std::string_view::npos)
    hostEnd = colon;
  const std::string host(authority.substr(hostStart, hostEnd - hostStart));
  if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(url);
  char* ascii = nullptr;
  if (idn2_to_ascii_8z(host.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK || !ascii) {
    idn2_free(ascii);
    return std::string(url);
  }
  std::string out(url.substr(0, start + hostStart));
  out += ascii;
  out += url.substr(start + hostEnd);
  idn2_free(ascii);
  return out;
}

}  // namespace

std::string EscapeUnsafeUrlBytes(std::string_view given) {
  // Leading and trailing blanks and control characters are not part of an address.
  while (!given.empty() && static_cast<unsigned char>(given.front()) <= 0x20) given.remove_prefix(1);
  while (!given.empty() && static_cast<unsigned char>(given.back()) <= 0x20) given.remove_suffix(1);
  const std::string withHost = WithAsciiHost(given);
  const std::string_view url = withHost;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {
std::optional<UrlParts> SplitUrlOnce(std::string_view url);
}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  // A picture's address is split several times on its way (the transfer, its
  // host's limits, the request): the last answer of this thread is kept.
  struct Last {
    bool valid = false;
    std::string url;
    std::optional<UrlParts> parts;
  };
  thread_local Last last;
  if (last.valid && last.url == url) return last.parts;
  std::optional<UrlParts> parts = SplitUrlOnce(url);
  last.valid = true;
  last.url.assign(url);
  last.parts = parts;
  return parts;
}

namespace {

std::optional<UrlParts> SplitUrlOnce(std::string_view url) {
  detail::EnsureCurlGlobalInit();
  detail::UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  const std::string escaped = EscapeUnsafeUrlBytes(url);
  if (escaped.empty() || curl_url_set(u.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto get = [&u](CURLUPart part, unsigned flags) -> std::optional<std::string> {
    char* raw = nullptr;
    if (curl_url_get(u.get(), part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    detail::CurlText text(raw);
    return std::string(text.get());
  };
  UrlParts parts;
  auto scheme = get(CURLUPART_SCHEME, 0);
  if (!scheme) return std::nullopt;
  parts.scheme = LowerText(*scheme);
  parts.host = get(CURLUPART_HOST, 0).value_or(std::string());
  auto port = get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (port) parts.port = std::atoi(port->c_str());
  parts.path = get(CURLUPART_PATH, 0).value_or(std::string("/"));
  if (parts.path.empty()) parts.path = "/";
  if (auto query = get(CURLUPART_QUERY, 0)) parts.path += "?" + *query;
  return parts;
}

}  // namespace

constexpr long kSinkBufferBytes = 256 * 1024;

// One handle for transfers with the jar and one for transfers without cookies:
// a handle that leaves the share (its host names and TLS sessions) while it keeps
// a connection open loses memory in libcurl, so a handle never changes sides.
//
// Each easy handle runs in a multi handle of its own, as curl_easy_perform would
// do inside, so that the transfer loop below can look at the cancel flags more
// often than libcurl's own once a second; the multi handle keeps the easy
// handle's open connections between transfers. The multi handles go first.
struct Session::Impl {
  detail::EasyHandle withJar;
  detail::EasyHandle withoutCookies;
  detail::MultiHandle withJarMulti;
  detail::MultiHandle withoutCookiesMulti;

  CURL* HandleFor(CookiePolicy policy) {
    detail::EasyHandle& handle = policy == CookiePolicy::kShared ? withJar : withoutCookies;
    if (!handle) handle = detail::NewEasyHandle();
    return handle.get();
  }
  CURLM* MultiFor(CookiePolicy policy) {
    detail::MultiHandle& multi = policy == CookiePolicy::kShared ? withJarMulti : withoutCookiesMulti;
    if (!multi) multi = detail::MultiHandle(curl_multi_init());
    return multi.get();
  }
};

namespace {

// How long the transfer loop waits for its sockets before it looks at the
// cancel flags again (libcurl's own loop waits up to a second).
constexpr int kCancelLookMs = 100;

// Runs one transfer of `h` in `multi` to its end, as curl_easy_perform does,
// abandoning it within kCancelLookMs of a cancel flag being set.
CURLcode RunTransfer(CURLM* multi, CURL* h, Transfer& t) {
  if (t.Cancelled()) {  // nothing is sent for a request cancelled already
    t.response->aborted = true;
    return CURLE_ABORTED_BY_CALLBACK;
  }
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  bool done = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_OUT_OF_MEMORY;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
        rc = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (t.Cancelled()) {
      t.response->aborted = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kCancelLookMs, nullptr) != CURLM_OK) {
      rc = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  // A transfer taken out before its end closes its connection; a finished one
  // leaves it open in the multi handle's cache for the next transfer.
  curl_multi_remove_handle(multi, h);
  return rc;
}

}  // namespace

namespace {

// The transfer's limits: the request's own, capped where a test asks for that.
void SetLimits(const Request& request, Transfer& t) {
  const RequestHooks* hooks = request.hooks;
  const auto Capped = [hooks](milliseconds value) { return hooks ? hooks->CapTimeout(value) : value; };
  t.stall = Capped(request.stallTimeout.count() > 0 ? request.stallTimeout : kDefaultStallTimeout);
  t.total = request.totalTimeout.count() > 0 ? Capped(request.totalTimeout) : milliseconds(0);
  t.maxBody = hooks ? hooks->CapBody(request.maxBodyBytes) : request.maxBodyBytes;
  if (request.minSpeed > 0 && request.minSpeedWindow.count() > 0) {
    t.minSpeed = request.minSpeed;
    t.speedWindow = Capped(request.minSpeedWindow);
  }
}

// The jar's cookie engine is turned on for this transfer only and off again
// when it ends (DetachTransfer): libcurl keeps the "" of COOKIEFILE in a list
// that curl_easy_reset drops without freeing (7.88), so a handle must never be
// reset while that list holds anything. Turning the engine off also lets go of
// the jar's cookies, hence the share is attached anew every time.
void AttachCookieJar(CURL* h, const Request& request) {
  if (request.cookies != CookiePolicy::kShared) return;
  curl_easy_setopt(h, CURLOPT_SHARE, detail::CookieShare());  // loads the jar file on first use
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
}

// The address, its schemes, certificates, redirects, time-outs and the
// request's own words (agent, referer).
void SetConnectionOptions(CURL* h, const Request& request, const std::string& url, Transfer& t) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.stall.count()));
  if (t.total.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(t.total.count()));
  // An error answer whose start is wanted is read that far here, not ended at its head.
  t.keepErrorHead = request.failOnHttpError && request.errorHeadBytes > 0;
  if (request.failOnHttpError && !t.keepErrorHead) curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  if (!request.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (!request.referer.empty()) curl_easy_setopt(h, CURLOPT_REFERER, request.referer.c_str());
}

// The proxy: an empty CURLOPT_PROXY turns off the environment's as well. The
// user and password go apart from the address, so that neither is ever part
// of a text libcurl may print.
void SetProxy(CURL* h, const ProxySetting& proxy) {
  const std::string proxyAddress = proxy.Address();
  if (proxy.kind == ProxySetting::kNone) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else if (!proxyAddress.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxyAddress.c_str());
    if (!proxy.user.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
  }
}

// The method and the body to send.
void SetMethod(CURL* h, const Request& request, Transfer& t) {
  std::string method = request.method;
  for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (method == "HEAD") {
    // An answer to HEAD has no body, whatever its headers say; a body to send is dropped.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    t.expectBody = false;
  } else if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    if (!method.empty() && method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method.empty() || method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST" || method == "PUT") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    if (method == "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// The header, body and progress callbacks, all of them seeing `t`.
void SetCallbacks(CURL* h, const Request& request, Transfer& t) {
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // A body handed on as it arrives (a picture to its file) is read in large
  // pieces: fewer calls for a big picture.
  if (request.onBody) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kSinkBufferBytes);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
}

// What the handle tells of the transfer that ended with `rc`, into the response.
void ReadOutcome(CURL* h, CURLcode rc, Clock::time_point started, Transfer& t) {
  Response& response = *t.response;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = status;
  long connects = 0;
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
  response.connectionsOpened = connects;
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) response.effectiveUrl = effective;

  if (rc == CURLE_OK) {
    response.code = kOk;
    try {
      response.body = t.collector.Take();
    } catch (...) {
      response.code = kDownloadFailure;
      response.error = "out of memory while reading the body";
    }
  } else {
    // The address was checked before: whatever fails now (a refused connection,
    // a garbled answer, a redirect to a bad address) is a failed download.
    response.code = kDownloadFailure;
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      response.timedOut = true;
      if (t.total.count() > 0 && Clock::now() - started >= t.total)
        t.failure = "not done within " + std::to_string(t.total.count()) + " ms";
      else
        t.failure = "no data within the time-out";
    }
    if (!t.failure.empty()) response.error = t.failure;
    else response.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(rc);
    // The connection ended before the answer did: reset, closed without an
    // answer, or a body shorter than its length said.
    response.brokeOff = rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING ||
                        rc == CURLE_PARTIAL_FILE;
  }
  if (t.keepErrorHead && status >= 400) {
    // As CURLOPT_FAILONERROR would have ended it, with the start of the body kept.
    response.code = kDownloadFailure;
    response.body.clear();
    response.brokeOff = false;
    response.error = "The requested URL returned error: " + std::to_string(status);
  }
}

// Nothing of this transfer may point into its stack frame after it ends; the
// cookie-file list is freed (see AttachCookieJar), the shared jar keeps every
// cookie, and a change to it is scheduled for the jar's file.
void DetachTransfer(CURL* h, const Request& request, const Transfer& t) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  if (request.cookies != CookiePolicy::kShared) return;
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, nullptr);
  detail::AfterSharedTransfer(t.sawSetCookie);
}

}  // namespace

Session::Session() : impl_(std::make_unique<Impl>()) {}
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

Response Session::Perform(const Request& request) {
  if (request.hooks) request.hooks->Observe(request);
  Response response;
  CURL* h = impl_->HandleFor(request.cookies);
  CURLM* multi = h ? impl_->MultiFor(request.cookies) : nullptr;
  if (!h || !multi) {
    response.error = "the web client could not start";
    return response;
  }
  const std::string url = EscapeUnsafeUrlBytes(request.url);
  auto parts = SplitUrl(url);
  if (!parts || !IsAllowedScheme(parts->scheme)) {
    response.code = kInvalidArgument;
    response.error = parts ? "unsupported scheme: " + parts->scheme : "address does not parse";
    return response;
  }

  Transfer t;
  t.request = &request;
  t.response = &response;
  SetLimits(request, t);
  curl_easy_reset(h);
  AttachCookieJar(h, request);
  SetConnectionOptions(h, request, url, t);
  SetProxy(h, request.proxy);
  SetMethod(h, request, t);
  const detail::Slist headers = BuildHeaders(request);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  SetCallbacks(h, request, t);

  const Clock::time_point started = Clock::now();
  ReadOutcome(h, RunTransfer(multi, h, t), started, t);
  DetachTransfer(h, request, t);
  return response;
}

namespace {

// A file being downloaded: unnamed (O_TMPFILE) in the target's folder when the
// file system allows it, so it shows up only when it is given its name and a
// crash leaves nothing behind; otherwise under a hidden temporary name.
class PartFile {
 public:
  explicit PartFile(const std::string& target) : target_(target) {
    size_t slash = target.rfind('/');
    folder_ = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    // Readable too: a name taken by another file is compared with it.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd_ >= 0) return;
    temp_ = (slash == std::string::npos ? std::string() : folder_) + ".rivadov-" + NewUniqueText() + ".part";
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = errno;
      temp_.clear();
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  int Fd() const { return fd_; }
  // Why the file could not be made or named (errno); 0 when it could.
  int Error() const { return error_; }

  // Another name in the same folder, given instead of the first one.
  void Rename(const std::string& target) { target_ = target; }
  const std::string& Target() const { return target_; }

  // Gives the file its final name. With `replace` an existing file of that
  // name is replaced; without, it is never touched, even by a race with
  // another program: false with Error() EEXIST, and the file stays open.
  bool Commit(bool replace = true) {
    if (fd_ < 0) return false;
    if (temp_.empty()) {
      if (Link(target_)) {
        if (CloseFd()) return true;
        ::unlink(target_.c_str());  // its last pages may be lost: no half file under the name
        return false;
      }
      if (errno != EEXIST || !replace) return Failed();
      // The name is taken: link under a temporary name, then replace.
      temp_ = folder_ + ".rivadov-" + NewUniqueText() + ".part";
      if (!Link(temp_)) {
        temp_.clear();
        return Failed();
      }
    }
    if (!replace) {
      if (!RenameNoReplace(temp_, target_)) return Failed();
      temp_.clear();
      if (CloseFd()) return true;
      ::unlink(target_.c_str());
      return false;
    }
    if (!CloseFd()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Failed();
    temp_.clear();
    return true;
  }

 private:
  // Links the unnamed file under `path`: from its descriptor where the kernel
  // allows that (Linux 6.10 for the file's opener, earlier kernels only with
  // CAP_DAC_READ_SEARCH), else through its /proc name, which costs a lookup.
  bool Link(const std::string& path) const {
    if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  bool Failed() {
    error_ = errno;
    return false;
  }
  // A full disk may only show when the written pages reach it (close on some
  // file systems, and NFS): the file is not named until they did.
  bool CloseFd() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || Failed();
  }
  std::string target_, folder_, temp_;
  int fd_ = -1;
  int error_ = 0;
};

// The body on its way to the file, gathered into writes of up to 256 KiB:
// libcurl hands it on in pieces of 16 KiB at most, and the file system does
// much less per byte for one large write than for many small ones. The
// buffer is the thread's own and serves every transfer it makes.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool Write(const char* data, std::size_t size) {
    if (used_ + size > kCapacity && !Flush()) return false;
    if (size >= kCapacity) return WriteAll(data, size);
    std::memcpy(Buffer() + used_, data, size);
    used_ += size;
    return true;
  }
  // Writes what is gathered; false (and Error() says why) when the file did not take it.
  bool Flush() {
    const std::size_t size = used_;
    used_ = 0;
    return size == 0 || WriteAll(Buffer(), size);
  }
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kCapacity = 256 * 1024;
  static char* Buffer() {
    thread_local std::unique_ptr<char[]> buffer(new char[kCapacity]);
    return buffer.get();
  }
  bool WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace

ResultCode Session::DownloadToFile(Request request, const std::string& path, Response* outcome) {
  PartFile part(path);
  const int fd = part.Fd();
  if (fd < 0) {
    if (outcome) {
      outcome->localError = part.Error();
      outcome->error = "the file cannot be made in its folder";
    }
    return kDownloadFailure;
  }

  bool writeFailed = false;
  request.method.clear();
  request.body.reset();
  request.failOnHttpError = true;
  FileSink sink(fd);
  auto write = [&sink, &writeFailed](const char* data, std::size_t size) {
    if (sink.Write(data, size)) return true;
    writeFailed = true;
    return false;
  };
  // The head check sees the first bytes before any is written; until it
  // decides they are held here.
  HeadCheck check = std::move(request.checkHead);
  std::string head;
  bool deciding = static_cast<bool>(check), refused = false;
  auto decide = [&](bool whole) {
    HeadVerdict verdict = check(head, whole);
    const std::size_t limit = request.headCheckLimit != 0 ? request.headCheckLimit : kHeadCheckLimit;
    if (verdict == HeadVerdict::kMore && (whole || head.size() >= limit)) verdict = HeadVerdict::kKeep;
    if (verdict == HeadVerdict::kMore) return true;
    deciding = false;
    if (verdict == HeadVerdict::kRefuse) {
      refused = true;
      return false;
    }
    const bool written = write(head.data(), head.size());
    std::string().swap(head);
    return written;
  };
  request.onBody = [&](const char* data, std::size_t size) {
    if (!deciding) return write(data, size);
    head.append(data, size);
    return decide(false);
  };
  Response response = Perform(request);
  if (deciding && response.code == kOk && !decide(true) && !refused) writeFailed = true;
  if (response.code == kOk && !writeFailed && !refused && !sink.Flush()) writeFailed = true;
  if (refused) {
    response.code = kDownloadFailure;
    response.headRefused = response.aborted = true;
    if (response.error.empty() || response.error.find("abort") != std::string::npos)
      response.error = "the answer is not what was asked for";
  }
  if (writeFailed) {
    response.error = "the file could not be written";
    response.localError = sink.Error() != 0 ? sink.Error() : EIO;
  }
  bool stored = response.code == kOk && !writeFailed;
  if (stored && request.beforeNaming) request.beforeNaming();
  // On the descriptor, before the name: the file shows up with its attributes.
  if (stored)
    for (const auto& [name, value] : request.fileAttributes)
      if (!SetFileAttribute(fd, name, value) && response.attributeError == 0) response.attributeError = errno;
  std::string storedAs = path;
  if (stored && request.finalName) {
    if (std::string name = request.finalName(); !name.empty()) {
      storedAs = std::move(name);
      part.Rename(storedAs);
    }
  }
  // A name another file has is that file's unless the caller says otherwise:
  // it is compared, and kept, replaced or passed by as the caller answers.
  bool replace = !request.nameTaken;
  for (int tries = 0; stored; ++tries) {
    if (part.Commit(replace)) break;
    if (part.Error() != EEXIST || tries >= 10000) {
      stored = false;
      response.error = "the file could not be given its name";
      response.localError = part.Error() != 0 ? part.Error() : EIO;
      break;
    }
    const std::string taken = part.Target();
    const std::string next = request.nameTaken(taken, SameFileContents(part.Fd(), taken));
    if (next.empty()) {
      response.keptExisting = true;  // the download goes with the part file
      storedAs = taken;
      break;
    }
    if (next == taken) replace = true;
    part.Rename(next);
    storedAs = next;
  }
  const bool invalid = response.code == kInvalidArgument;
  if (stored) response.storedAs = std::move(storedAs);
  if (outcome) *outcome = std::move(response);
  if (stored) return kOk;
  return invalid ? kInvalidArgument : kDownloadFailure;
}

namespace {

Session& ThreadSession(CookiePolicy policy) {
  thread_local Session withJar;
  thread_local Session withoutCookies;
  return policy == CookiePolicy::kShared ? withJar : withoutCookies;
}

}  // namespace

Response Perform(const Request& request) { return ThreadSession(request.cookies).Perform(request); }

ResultCode DownloadToFile(Request request, const std::string& path, Response* outcome) {
  Session& session = ThreadSession(request.cookies);
  return session.DownloadToFile(std::move(request), path, outcome);
}

void CloseThreadConnections() {
  ThreadSession(CookiePolicy::kShared) = Session();
  ThreadSession(CookiePolicy::kNone) = Session();
}

void ShutdownWebClient() { ShutdownCookieJar(); }

void RequestHooks::SetTimeoutCap(std::optional<milliseconds> cap) {
  std::lock_guard<std::mutex> lock(mutex_);
  timeoutCap_ = cap;
}

void RequestHooks::SetBodyCap(std::optional<std::uint64_t> cap) {
  std::lock_guard<std::mutex> lock(mutex_);
  bodyCap_ = cap;
}

void RequestHooks::SetObserver(std::function<void(const Request&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

milliseconds RequestHooks::CapTimeout(milliseconds value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (timeoutCap_ && (value.count() == 0 || value > *timeoutCap_)) return *timeoutCap_;
  return value;
}

std::uint64_t RequestHooks::CapBody(std::uint64_t value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bodyCap_ && value > *bodyCap_) return *bodyCap_;
  return value;
}

void RequestHooks::Observe(const Request& request) const {
  std::function<void(const Request&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(request);
}

long CurlBlocksHeldForTesting() {
  detail::EnsureCurlGlobalInit();
  return detail::CurlBlocksHeld();
}

}  // namespace rivadov::web
