// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The web client: every HTTP request of the program goes through here (libcurl).
//
// - Cookies: a request either uses the process-wide cookie jar (cookie_jar.h),
//   sending its cookies and keeping the ones it receives, or uses no cookies at
//   all (sendhttpdata).
// - TLS certificates are always verified; proxies come from the usual
//   environment variables (http_proxy, https_proxy, no_proxy).
// - Only http and https addresses are opened; redirects are followed (at most
//   10) unless a request says otherwise.
// - No transfer can hang: each one gives up when no byte has moved for its stall
//   time-out (60 seconds unless the request sets another), and may also have a
//   time-out for the whole transfer and a speed floor.
// - A request may cap the length of the answer's body: a longer answer fails
//   before its body is kept (at once when its Content-Length says so).
// - Connections are kept open between transfers of one session (one session per
//   thread for the free functions below), so keep-alive actually works.
//
// Failures are returned as result codes, never thrown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/proxy_setting.h"

namespace rivadov::web {

// Result codes keep the platform's meaning: 0 success, negative failure.
using ResultCode = std::int32_t;
inline constexpr ResultCode kOk = 0;
// Download failure: connection failure, time-out, or an HTTP status of 400 or more.
inline constexpr ResultCode kDownloadFailure = static_cast<ResultCode>(0x800C0008u);
// Invalid argument: an address that does not parse, or a scheme that is not http(s).
inline constexpr ResultCode kInvalidArgument = static_cast<ResultCode>(0x80070057u);
// The direct picture transfer's failure (its callers give it; the client never returns it).
inline constexpr ResultCode kTransferFailure = static_cast<ResultCode>(0x80000000u);
// A picture over the size cap, refused (the picture transfers give it when the
// client reports Response::tooLarge; the system's "file too large").
inline constexpr ResultCode kTooLarge = static_cast<ResultCode>(0x800700DFu);

inline constexpr std::chrono::milliseconds kDefaultStallTimeout{60000};
inline constexpr int kMaxRedirects = 10;

enum class CookiePolicy {
  kShared,  // send the jar's cookies, keep the ones received
  kNone,    // neither send nor keep any cookie
};

// What DownloadToFile's head check says of the body's first bytes.
enum class HeadVerdict {
  kMore,    // show me more (the body is held back meanwhile)
  kKeep,    // store the body
  kRefuse,  // abandon the transfer: nothing is stored (Response::headRefused)
};
// Sees the first bytes of a body as they arrive; `whole` when the body ended.
using HeadCheck = std::function<HeadVerdict(std::string_view head, bool whole)>;
// The most a head check is shown; a check that still asks for more is taken as kKeep.
inline constexpr std::size_t kHeadCheckLimit = 256 * 1024;

// Receives the body as it arrives; returning false ends the transfer (aborted).
using BodySink = std::function<bool(const char* data, std::size_t size)>;
// Reports progress: body bytes received so far and the expected total (-1 when
// unknown). Returning false ends the transfer (aborted).
using ProgressCallback = std::function<bool(std::uint64_t received, std::int64_t total)>;

class RequestHooks;

struct Request {
  std::string url;       // http or https, bytes as given (spaces and bytes >= 0x80 are percent-escaped)
  std::string method;    // empty: GET, or POST when a body is given; "HEAD" asks for no body
  // Header lines "Name: value". The first line of a name wins over later ones and
  // over the client's own header of that name; "Name:" with nothing after the
  // colon removes a header the client would send, "Name;" sends an empty one.
  std::vector<std::string> headers;
  std::string userAgent;   // empty: no User-Agent header
  // Sent as the Accept-Language header unless `headers` name one; empty: none.
  std::string acceptLanguage;
  // The proxy of this request; kFromEnvironment: the environment's proxy
  // variables (libcurl's own rules), kNone: none whatever they say.
  ProxySetting proxy;
  std::string referer;     // empty: none
  std::optional<std::string> body;  // sent with its length; no Content-Type is added
  bool followRedirects = true;
  CookiePolicy cookies = CookiePolicy::kShared;
  // Longest time without any byte moving (including the wait for the connection
  // and for the answer); zero: kDefaultStallTimeout.
  std::chrono::milliseconds stallTimeout{0};
  std::chrono::milliseconds totalTimeout{0};  // zero: none
  // The speed floor: once the answer has begun, a transfer that moves fewer than
  // minSpeed bytes a second, on average over any span of minSpeedWindow, is
  // abandoned (timedOut). Zero in either: no floor.
  std::uint64_t minSpeed = 0;
  std::chrono::milliseconds minSpeedWindow{0};
  // An answer whose body is longer fails with kDownloadFailure and tooLarge; no
  // more than this is ever kept or handed to onBody. Zero: no cap.
  std::uint64_t maxBodyBytes = 0;
  // An answer of 400 or more ends the transfer with kDownloadFailure and no body.
  bool failOnHttpError = false;
  // With failOnHttpError: the first bytes of such an answer's body, up to this
  // many, are kept in Response::errorHead (what a site's error page says).
  std::size_t errorHeadBytes = 0;
  BodySink onBody;                    // empty: the body is collected in Response::body
  ProgressCallback onProgress;        // optional
  HeadCheck checkHead;                // DownloadToFile only; optional
  // The most the head check is shown (zero: kHeadCheckLimit).
  std::size_t headCheckLimit = 0;
  // DownloadToFile only: extended attributes (name, value) the file gets on
  // its descriptor once it is whole, before it is given its name. A file
  // system that keeps none is no failure; any other refusal is told in
  // Response::attributeError and the file is stored all the same.
  std::vector<std::pair<std::string, std::string>> fileAttributes;
  // DownloadToFile only: called once the file is whole, before it is given
  // its name; it may wait (for what must be on record before the name is).
  std::function<void()> beforeNaming;
  // DownloadToFile only: called once the file is whole (after beforeNaming);
  // the path (in the same folder) the file is given instead of the one
  // asked for; empty: that one. Response::storedAs tells which it was.
  std::function<std::string()> finalName;
  // DownloadToFile only: the name the whole file is to take is another
  // file's (`sameBytes`: that file holds exactly the downloaded bytes).
  // Answers the name to try instead (in the same folder); that same name to
  // replace the file; empty to keep that file and drop the download
  // (Response::keptExisting). Unset: the other file is replaced (a temporary
  // file of the caller's own).
  std::function<std::string(const std::string& taken, bool sameBytes)> nameTaken;
  // Optional; setting either aborts the transfer within a tenth of a second,
  // whether or not bytes are moving (the job's flag and the script's stop).
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* cancelToo = nullptr;
  // Tests only: the hooks of the program the request belongs to (the program
  // hands out its own with its network identity); null: none.
  const RequestHooks* hooks = nullptr;
};

struct Response {
  // kOk when an answer arrived whole (whatever its status); kInvalidArgument for a
  // bad address or scheme (nothing was sent); kDownloadFailure otherwise.
  ResultCode code = kDownloadFailure;
  long status = 0;  // the last answer's HTTP status; 0 when none arrived
  // The last answer's header lines in order (names as sent by the server).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;          // empty when the request had a BodySink
  std::string errorHead;     // see Request::errorHeadBytes
  std::string effectiveUrl;  // after redirects
  std::string error;         // what went wrong, for the log
  bool timedOut = false;     // the stall or total time-out, or the speed floor, ended it
  bool tooLarge = false;     // the body was longer than maxBodyBytes
  bool aborted = false;      // cancelled, or a callback said stop
  bool headRefused = false;  // the head check refused the body (aborted too)
  // The connection broke off before the answer ended (a reset, no answer at
  // all, a body shorter than its Content-Length): trying again may well work.
  bool brokeOff = false;
  // DownloadToFile: the file could not be made, written or given its name here
  // (no space, a read-only folder, no permission): the system's error number.
  // Not the site's fault, so no other way to the same address can help.
  int localError = 0;
  // DownloadToFile: the system's error number when an attribute of
  // Request::fileAttributes was refused; 0 when all were kept or not supported.
  int attributeError = 0;
  // DownloadToFile: the path the file was given when it was stored.
  std::string storedAs;
  // DownloadToFile: the file under storedAs was there already with the same
  // bytes and was kept (nameTaken answered so); nothing new was written.
  bool keptExisting = false;
  long connectionsOpened = 0;  // 0 when an open connection was reused

  // The first header of that name (case-insensitive).
  std::optional<std::string> Header(std::string_view name) const;
  // Content-Length of the last answer; -1 when absent or not a number.
  std::int64_t ContentLength() const;
};

// The parts of an address, as the platform's URL splitter gives them.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;        // the scheme's default when none is written (80 http, 443 https)
  std::string path;    // object path with query, "/" at least
};
// Splits an absolute address with a scheme that libcurl knows; nullopt when it
// does not parse (no scheme, bad host or port, ...).
std::optional<UrlParts> SplitUrl(std::string_view url);

// An address as a browser sends it: a host of other than ASCII in its IDNA
// (punycode) form; spaces, control bytes and bytes of 0x80 or more (UTF-8) as
// %XX; an existing %XX kept.
std::string EscapeUnsafeUrlBytes(std::string_view url);

// libcurl easy handles (one for transfers with the jar, one for transfers
// without cookies) and their open connections, used for one transfer at a time
// (a session is not shared between threads). Workers that fetch many files keep
// one session so that connections are reused.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;

  Response Perform(const Request& request);
  // GETs `request.url` into the file at `path` (the body goes to a temporary
  // file in the same folder that replaces the target only when the transfer
  // succeeded; nothing is left behind on failure). `request.onBody` is ignored;
  // statuses of 400 or more fail. kOk, kDownloadFailure or kInvalidArgument;
  // `outcome`, when given, receives the transfer's response (without body).
  ResultCode DownloadToFile(Request request, const std::string& path, Response* outcome = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same through a session kept per thread and cookie policy.
Response Perform(const Request& request);
ResultCode DownloadToFile(Request request, const std::string& path, Response* outcome = nullptr);

// Closes the connections that the calling thread's sessions keep open (the next
// request opens new ones).
void CloseThreadConnections();

// Writes the cookie jar if a change is pending; called when the program ends.
void ShutdownWebClient();

// --- Tests only (not reachable from scripts or settings) ---

// What a test puts on the requests of one program (each program owns its own
// and hands it out on every request it makes: Request::hooks), so that two
// programs in one process never see each other's caps or requests.
class RequestHooks {
 public:
  // Caps every stall and total time-out and speed floor window (nullopt: no
  // cap), so that tests of time-outs do not wait for the real values.
  void SetTimeoutCap(std::optional<std::chrono::milliseconds> cap);
  // Caps every body cap a request sets (requests without one keep none), so
  // that tests of the caps do not move the real amounts.
  void SetBodyCap(std::optional<std::uint64_t> cap);
  // Sees every request as the caller built it, before any cap applies.
  void SetObserver(std::function<void(const Request&)> observer);

  // What the client asks of them.
  std::chrono::milliseconds CapTimeout(std::chrono::milliseconds value) const;
  std::uint64_t CapBody(std::uint64_t value) const;
  void Observe(const Request& request) const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::chrono::milliseconds> timeoutCap_;
  std::optional<std::uint64_t> bodyCap_;
  std::function<void(const Request&)> observer_;
};

// How many memory blocks libcurl holds now (its allocations are counted), so a
// test can show that requests leave nothing behind. (libcurl's allocator is
// the process's, so this count is too.)
long CurlBlocksHeldForTesting();

}  // namespace rivadov::web
