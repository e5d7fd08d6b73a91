// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/set_cookie.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/web_client.h"

namespace rivadov::web {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameText(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host is the domain or one of its sub-domains.
bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<Cookie> ParseSetCookie(std::string_view url, std::string_view value, std::int64_t now) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts || parts->host.empty()) return std::nullopt;
  Cookie cookie;
  const std::string host = Lower(parts->host);
  cookie.domain = host;
  // The default path: the address's folder.
  std::string path = parts->path.substr(0, parts->path.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  cookie.path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);

  bool first = true;
  std::optional<std::int64_t> maxAge, expires;
  while (!value.empty()) {
    const size_t semicolon = value.find(';');
    const std::string_view part = value.substr(0, semicolon);
    value = semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
    const size_t eq = part.find('=');
    const std::string_view name = Trim(part.substr(0, eq));
    const std::string_view text = eq == std::string_view::npos ? std::string_view() : Trim(part.substr(eq + 1));
    if (first) {
      first = false;
      if (eq == std::string_view::npos || name.empty()) return std::nullopt;
      cookie.name = std::string(name);
      cookie.value = std::string(text);
      continue;
    }
    if (SameText(name, "domain")) {
      std::string domain = Lower(text);
      while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
      if (domain.empty()) continue;
      if (domain.find('.') == std::string::npos || !DomainMatches(host, domain)) return std::nullopt;
      cookie.domain = domain;
      cookie.includeSubdomains = true;
    } else if (SameText(name, "path")) {
      if (!text.empty() && text.front() == '/') cookie.path = std::string(text);
    } else if (SameText(name, "secure")) {
      cookie.secure = true;
    } else if (SameText(name, "httponly")) {
      cookie.httpOnly = true;
    } else if (SameText(name, "max-age")) {
      std::string digits(text);
      char* end = nullptr;
      const long long seconds = std::strtoll(digits.c_str(), &end, 10);
      if (!digits.empty() && end && *end == '\0')
        maxAge = seconds <= 0 ? std::int64_t{1} : now + std::min<long long>(seconds, 400LL * 24 * 3600);
    } else if (SameText(name, "expires")) {
      const std::string date(text);
      const time_t when = curl_getdate(date.c_str(), nullptr);
      if (when != -1) expires = std::max<std::int64_t>(1, static_cast<std::int64_t>(when));
    }
  }
  if (maxAge) cookie.expires = *maxAge;
  else if (expires) cookie.expires = *expires;
  return cookie;
}

}  // namespace rivadov::web
