// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The network and process routines behind the `star` functions, shared with the
// rest of the program: the page fetch (gethtml, the update check, the main
// window), the cache download (urldownload2str, the update check), the address
// opener (openurl, help and share links) and run and wait (runbat).
//
// All texts are UTF-8. Every routine reports failure as a value and an empty
// result; none throws, none can hang beyond its time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace rivadov {

class AppContext;
class ChildReaper;

// The page fetches give up when no byte arrived for this long.
inline constexpr std::chrono::milliseconds kPageFetchTimeout{10000};
inline constexpr std::chrono::milliseconds kDirectPageTimeout{10000};
// Every page fetch below (gethtml, gethtmlex, urldownload2str, sendhttpdata, and
// so the update check) fails for an answer longer than kMaxPageBytes, and gives
// up after kPageTotalTimeout in all however steadily the bytes come; either
// failure is written to the log. A web page is a few megabytes at most: the cap
// keeps a server that never ends its answer from filling the memory.
inline constexpr std::uint64_t kMaxPageBytes = std::uint64_t{64} << 20;
inline constexpr std::chrono::milliseconds kPageTotalTimeout{180000};
// A body is text: it ends at the first NUL byte of each piece read. The page
// fetch reads a body of unknown length in pieces of 1 MiB; gethtmlex in pieces
// of 1024 bytes; a body of known length is one piece.
inline constexpr std::size_t kPageFetchPiece = 1048576;
inline constexpr std::size_t kDirectPagePiece = 1024;
// sendhttpdata never inflates an answer beyond this (a compression bomb stops here).
inline constexpr std::size_t kMaxInflatedBody = std::size_t{64} << 20;

// Where a fetch belongs: the program (`app`) whose log hears of an answer that
// a cap or a time-out ended, and whose cancel flag (AppContext::RequestCancelFlag:
// the command line's second Ctrl-C, the end of the engine) abandons every
// request under way and later, failing as a lost connection does; and a `stop`
// flag of the caller's own (a script's interrupt) that does the same for its
// requests alone. Either may be null.
struct FetchControl {
  AppContext* app = nullptr;
  const std::atomic<bool>* stop = nullptr;
  // The encoding a page fetch's text is wanted in (see FetchPage).
  TextEncoding encoding = TextEncoding::kGbk;
};

// What a fetch learnt besides its body, for whoever records the answers or
// tells the user: the HTTP status of the answer (0 when none came) and the
// values of its Set-Cookie headers (of the last answer after redirects), which
// the shared jar has stored; whether a cancel flag ended it, and why no whole
// answer arrived (empty when one did).
struct FetchNotes {
  long status = 0;
  std::vector<std::string> cookiesSet;
  bool abandoned = false;
  std::string error;
  // What a check for a site's wall looks at: the address after redirects, the
  // Location of a redirect not followed, and the first bytes of an answer
  // that was not a success (a verification page).
  std::string effectiveUrl, location, errorHead;
};

// Page fetch: GET with the shared cookies, redirects followed. Success for an
// answer of 200 to 299; its body is cut at NUL bytes (see above), then for
// UTF-8 decoded from the character set the page declares or a browser would
// guess (page_charset.h), for GBK converted from UTF-8 to GBK when the
// Content-Type names "utf-8" (in lower case) and left as it came otherwise.
// On failure `body` is empty.
bool FetchPage(const std::string& url, std::string& body, const FetchControl& control = {});
// The same, also giving the bytes as they arrived (before the NUL cut and the
// conversion) and the address the answer came from after redirects.
bool FetchPage(const std::string& url, std::string& body, std::string* rawBody, std::string* effectiveUrl,
               FetchNotes* notes = nullptr, const FetchControl& control = {});

// gethtmlex: GET over plain http only (an https address or port 443 gives ""
// without any request); an address without a scheme is tried with "http://".
// Only an answer of 200 gives its body (pieces of 1024 bytes cut at NUL, no
// character set conversion). `referer` is sent when given.
std::string FetchPageDirect(const std::string& url, const std::optional<std::string>& referer,
                            FetchNotes* notes = nullptr, const FetchControl& control = {});

// Cache download: the whole body of `url` (through a temporary file that is
// removed), cut at its first NUL. False and empty on failure (HTTP status of
// 400 or more, connection failure, time-out).
bool CacheDownload(const std::string& url, std::string& body, FetchNotes* notes = nullptr,
                   const FetchControl& control = {});

// Picture head: the first bytes of the picture at `url` (GET with the shared
// cookies, redirects followed, a Range for the first kPictureHeadBytes), read
// only until they tell the picture's width and height (ImageSizeFromHeader) or
// kPictureHeadBytes have come, whether or not the server honours the Range.
// True when an answer of 200 to 299 gave some bytes.
inline constexpr std::size_t kPictureHeadBytes = 64 * 1024;
bool FetchPictureHead(const std::string& url, std::string& head, FetchNotes* notes = nullptr,
                      const FetchControl& control = {});

// sendhttpdata: one request to http://server/path (the server is a host name,
// optionally with ":port"; port 80 otherwise) with verb 0 POST, 1 GET, 2 HEAD,
// 3 PUT, 4 LINK, 5 DELETE, 6 UNLINK (any other: GET), the header lines of
// `headers` (split at line feeds; the first line of a name wins), no cookies
// sent or kept, no redirects followed. Only an answer of 200 gives results:
// the body (inflated when `inflate`; see InflateHttpBody) and the value of the
// first Set-Cookie header.
struct HttpDataResult {
  std::string body;
  std::string setCookie;
};
HttpDataResult SendHttpData(const std::string& server, const std::string& path, const std::string& headers,
                            const std::string& body, int verb, bool inflate, FetchNotes* notes = nullptr,
                            const FetchControl& control = {});
// The address and method SendHttpData asks for these arguments.
std::string HttpDataAddress(const std::string& server, const std::string& path);
const char* HttpDataMethod(int verb);

// Inflates a zlib or gzip stream (detected from its header). Output produced
// before an error or before the input runs out is kept; input that is not such
// a stream gives "". The text ends at the first NUL and never exceeds
// kMaxInflatedBody.
std::string InflateHttpBody(std::string_view compressed);

// Address opener: hands the address to the program's address opener
// (AppContext::AddressOpener: the desktop's default handler), not waited for
// (the program's reaper reaps it). Returns a code above 32 when it was
// started, the shell's convention; `show` (the window show code) has no use
// here.
int OpenAddress(AppContext& app, const std::string& address, int show);

// Run and wait: starts a command line (split by the Windows rules) and waits up
// to `timeoutMs` (negative: no limit). Returns whether it started.
bool RunAndWait(ChildReaper& reaper, const std::string& commandLine, int timeoutMs);

// runbat: writes `batchText` as "tempbat.bat" in `folder` (created, one level,
// when missing; the program folder of `app` when none is given or it cannot be
// made), runs it with /bin/sh and waits up to `timeoutMs` (negative: no limit)
// or until `stop` is set. The file is deleted when the batch ended in time; one
// still running keeps it (the program's reaper waits for it). False when the
// file could not be written (a line goes to standard output) or the shell could
// not start.
bool RunBatch(AppContext& app, const std::string& batchText, const std::optional<std::string>& folder, int timeoutMs,
              const std::atomic<bool>* stop = nullptr);

}  // namespace rivadov
