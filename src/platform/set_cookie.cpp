// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/set_cookie.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <libpsl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/web_client.h"

namespace rivadov::web {
namespace {

// The limits libcurl applies to a received cookie.
constexpr std::size_t kMaxHeaderLine = 5000;  // the header line, with its "Set-Cookie:" space and line end
constexpr std::size_t kMaxName = 4096;        // name and value, each below 4095 and together at most this
constexpr std::size_t kMaxPslName = 255;      // longer host or domain names fail the public suffix check

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameText(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

bool StartsWithText(std::string_view text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Control bytes other than the tab make a name or value unfit.
bool HasBadOctets(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

bool IsNumericHost(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// `domain` is the host or a parent of it (case aside).
bool TailMatches(std::string_view domain, const std::string& host) {
  if (host.size() < domain.size()) return false;
  const size_t at = host.size() - domain.size();
  if (strncasecmp(host.data() + at, domain.data(), domain.size()) != 0) return false;
  return at == 0 || host[at - 1] == '.';
}

// The path a cookie matches against: quotes around it dropped, "/" for one
// that does not start with a slash, no slash at its end (but "/" itself).
std::string SanitisedPath(std::string path) {
  if (!path.empty() && path.front() == '"') path.erase(0, 1);
  if (!path.empty() && path.back() == '"') path.pop_back();
  if (path.empty() || path.front() != '/') return "/";
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The public suffix list as libcurl loads it: the system's newest, else the
// one built into libpsl. Loaded once; never freed (libpsl's context is
// read-only and shared by every thread).
const psl_ctx_t* PublicSuffixes() {
  static const psl_ctx_t* list = nullptr;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    list = psl_latest(nullptr);
    if (!list) list = psl_builtin();
  });
  return list;
}

// Whether a site at `host` may set a cookie for `domain`: not for a public
// suffix, a name too long to check, or without the list at all.
bool DomainAcceptable(const std::string& host, const std::string& domain) {
  if (host.size() > kMaxPslName || domain.size() > kMaxPslName) return false;
  const psl_ctx_t* list = PublicSuffixes();
  return list && psl_is_cookie_domain_acceptable(list, Lower(host).c_str(), Lower(domain).c_str()) != 0;
}

// Max-Age's value as libcurl reads it: a leading quote and blanks skipped,
// then a whole number; anything else expires the cookie.
std::int64_t MaxAgeExpiry(std::string_view text, std::int64_t now) {
  std::string digits(text);
  size_t start = !digits.empty() && digits.front() == '"' ? 1 : 0;
  while (start < digits.size() && IsBlank(digits[start])) ++start;
  if (start >= digits.size() || digits[start] == '-' || std::isspace(static_cast<unsigned char>(digits[start])))
    return 1;
  const char* begin = digits.c_str() + start;
  char* end = nullptr;
  errno = 0;
  const long long seconds = std::strtoll(begin, &end, 10);
  if (errno == ERANGE) return seconds < 0 ? 1 : LLONG_MAX;
  if (end == begin || seconds <= 0) return 1;
  if (seconds > LLONG_MAX - now) return LLONG_MAX;
  return now + seconds;
}

struct SecureOrigin {
  bool secure = false;
  std::string host;
};

// What ParseSetCookie learns of the address besides the cookie.
std::optional<SecureOrigin> OriginOf(std::string_view url) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  SecureOrigin origin;
  origin.host = parts->host;
  if (origin.host.size() > 2 && origin.host.front() == '[' && origin.host.back() == ']')
    origin.host = origin.host.substr(1, origin.host.size() - 2);
  origin.secure = parts->scheme == "https" || parts->scheme == "wss" || SameText(origin.host, "localhost") ||
                  origin.host == "127.0.0.1" || origin.host == "::1";
  return origin;
}

}  // namespace

std::optional<Cookie> ParseSetCookie(std::string_view url, std::string_view value, std::int64_t now) {
  const std::optional<SecureOrigin> origin = OriginOf(url);
  if (!origin) return std::nullopt;
  // " VALUE\r\n" after "Set-Cookie:" is what libcurl measures.
  if (value.size() + 3 > kMaxHeaderLine) return std::nullopt;
  const std::string& host = origin->host;

  Cookie cookie;
  bool named = false, tailMatch = false, hasPath = false, hasDomain = false;
  bool securePrefix = false, hostPrefix = false;
  std::int64_t expires = 0;
  std::string_view rest = value;
  for (;;) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    // The name ends at "=", ";" or a line end or tab; the value at ";" or a line end.
    const size_t nameEnd = std::min(rest.find_first_of(";\t\r\n="), rest.size());
    const std::string_view name = TrimBlanks(rest.substr(0, nameEnd));
    rest.remove_prefix(nameEnd);
    const bool hasValue = !rest.empty() && rest.front() == '=';
    std::string_view text;
    if (hasValue) {
      rest.remove_prefix(1);
      const size_t valueEnd = std::min(rest.find_first_of(";\r\n"), rest.size());
      text = TrimBlanks(rest.substr(0, valueEnd));
      rest.remove_prefix(valueEnd);
      if (text.find('\t') != std::string_view::npos) return std::nullopt;
    }
    if (name.size() >= kMaxName - 1 || text.size() >= kMaxName - 1 || name.size() + text.size() > kMaxName)
      return std::nullopt;
    if (name.size() >= 7 && name[0] == '_' && name[1] == '_') {
      if (StartsWithText(name, "__Secure-")) securePrefix = true;
      else if (StartsWithText(name, "__Host-")) hostPrefix = true;
    }
    bool done = false;
    if (!named) {
      // The first pair is the cookie itself.
      if (!hasValue || HasBadOctets(name) || HasBadOctets(text)) return std::nullopt;
      cookie.name = std::string(name);
      cookie.value = std::string(text);
      named = done = true;
    } else if (text.empty()) {
      // Secure and HttpOnly, also written "Secure=".
      done = true;
      if (SameText(name, "secure")) {
        if (!origin->secure) return std::nullopt;
        cookie.secure = true;
      } else if (SameText(name, "httponly")) {
        cookie.httpOnly = true;
      } else if (hasValue) {
        done = false;
      }
    }
    if (done) {
    } else if (SameText(name, "path")) {
      cookie.path = std::string(text);
      hasPath = true;
    } else if (SameText(name, "domain") && !text.empty()) {
      std::string_view domain = text;
      if (domain.front() == '.') domain.remove_prefix(1);
      if (IsNumericHost(host)) {
        if (domain != host) return std::nullopt;
        tailMatch = false;
      } else {
        if (!TailMatches(domain, host)) return std::nullopt;
        tailMatch = true;
      }
      cookie.domain = std::string(domain);
      hasDomain = true;
    } else if (SameText(name, "max-age")) {
      expires = MaxAgeExpiry(text, now);
    } else if (SameText(name, "expires")) {
      // Max-Age, given before, wins; so does one given after.
      if (expires == 0 && text.size() < 128) {
        const std::string date(text);
        const time_t when = curl_getdate(date.c_str(), nullptr);
        expires = when == 0 ? 1 : when < 0 ? 0 : static_cast<std::int64_t>(when);
      }
    }
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ';') break;
    rest.remove_prefix(1);
  }
  if (!named || cookie.name.empty()) return std::nullopt;
  if (!hasDomain) cookie.domain = host;
  cookie.includeSubdomains = tailMatch;
  if (!hasPath) {
    // The address's folder, with the slash at its end.
    const std::optional<UrlParts> parts = SplitUrl(url);
    const std::string path = parts->path.substr(0, parts->path.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    cookie.path = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
  }
  if (securePrefix && !cookie.secure) return std::nullopt;
  if (hostPrefix && !(cookie.secure && cookie.path == "/" && !tailMatch)) return std::nullopt;
  if (!IsNumericHost(cookie.domain) && !DomainAcceptable(host, cookie.domain)) return std::nullopt;
  cookie.expires = expires;
  return cookie;
}

int StoreSetCookies(std::string_view url, const std::vector<std::string>& values) {
  const std::optional<SecureOrigin> origin = OriginOf(url);
  if (!origin) return 0;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  int stored = 0;
  const size_t count = std::min(values.size(), kMaxSetCookiesPerAnswer);
  for (size_t i = 0; i < count; ++i) {
    const std::optional<Cookie> cookie = ParseSetCookie(url, values[i], now);
    if (!cookie) continue;
    if (!cookie->secure && !origin->secure) {
      // A cookie from an address that is not https may not take the place of
      // a Secure one of the same name and domain on its path (the first
      // folder of the Secure cookie's path decides).
      const std::string path = SanitisedPath(cookie->path);
      bool overlays = false;
      for (const Cookie& held : ListCookies()) {
        if (!held.secure || strcasecmp(held.name.c_str(), cookie->name.c_str()) != 0 ||
            strcasecmp(held.domain.c_str(), cookie->domain.c_str()) != 0)
          continue;
        const std::string heldPath = SanitisedPath(held.path);
        const size_t slash = heldPath.find('/', 1);
        const size_t length = slash == std::string::npos ? heldPath.size() : slash;
        overlays = overlays || strncasecmp(heldPath.c_str(), path.c_str(), length) == 0;
      }
      if (overlays) continue;
    }
    if (SetCookie(*cookie)) ++stored;
  }
  return stored;
}

}  // namespace rivadov::web
