// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/walls.h"

#include <algorithm>
#include <cctype>

namespace rivadov {
namespace {

// Marks of a verification page, lower case. Each names something only such a
// page carries; a site's own error page has none of them.
const char* const kVerificationMarkers[] = {
    "challenge-form",          // a challenge's form
    "challenge-platform",      // its script
    "cf-challenge",            "cf_chl_",
    "__cf_chl",                "jschl",
    "g-recaptcha",             // captcha elements
    "h-captcha",               "data-sitekey",
    "captcha-container",       "geetest",
    "nc_iconfont",             // a slider challenge
    "<title>just a moment",    // the titles of "checking your browser" pages
    "<title>attention required", "checking your browser",
    "verify you are human",    "verifying you are human",
    "please enable javascript and cookies", "ddos-guard",
    // Chinese sites' "complete the security check", "complete the check", "slide to check" (UTF-8)
    "\xe8\xaf\xb7\xe5\xae\x8c\xe6\x88\x90\xe5\xae\x89\xe5\x85\xa8\xe9\xaa\x8c\xe8\xaf\x81", "\xe8\xaf\xb7\xe5\xae\x8c\xe6\x88\x90\xe9\xaa\x8c\xe8\xaf\x81", "\xe6\xbb\x91\xe5\x8a\xa8\xe9\xaa\x8c\xe8\xaf\x81",
};

// Parts of a login page's address, lower case, at a path segment's start.
const char* const kLoginPaths[] = {"login", "signin", "sign-in", "sign_in", "logon", "passport", "auth/", "sso/"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool WallStatus(long status) { return status == 401 || status == 403 || status == 429 || status == 503; }

bool IsRedirect(long status) { return status >= 300 && status < 400; }

// An address as a browser reads it: without the spaces and control characters
// at its ends, without the tabs and line breaks inside ("java\tscript:" is
// "javascript:").
std::string BrowserForm(std::string_view url) {
  size_t first = 0, last = url.size();
  while (first < last && static_cast<unsigned char>(url[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(url[last - 1]) <= 0x20) --last;
  std::string out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i)
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') out += url[i];
  return out;
}

// The Location of a redirect, made whole from the address asked for: a path
// from the site's root, an address without its scheme, or one relative to
// the asked address's folder. An address with a scheme stays as it is.
std::string WholeLocation(const std::string& requestUrl, const std::string& location) {
  const std::string form = BrowserForm(location);
  if (!AddressScheme(form).empty()) return location;
  const size_t scheme = requestUrl.find("://");
  if (scheme == std::string::npos) return location;
  // Browsers read a backslash as a slash here.
  std::string path = form;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.compare(0, 2, "//") == 0) return requestUrl.substr(0, scheme + 1) + path;
  const size_t root = requestUrl.find('/', scheme + 3);
  const std::string site = requestUrl.substr(0, root);
  if (!path.empty() && path[0] == '/') return site + path;
  // Relative to the asked address's folder (its query and fragment dropped).
  std::string asked = requestUrl.substr(0, requestUrl.find_first_of("?#"));
  if (path.empty()) return asked;
  if (path[0] == '?' || path[0] == '#') return asked + path;
  const size_t folderEnd = asked.rfind('/');
  if (root == std::string::npos || folderEnd == std::string::npos || folderEnd < root) return site + "/" + path;
  return asked.substr(0, folderEnd + 1) + path;
}

}  // namespace

std::string AddressScheme(std::string_view url) {
  const std::string form = BrowserForm(url);
  if (form.empty() || !std::isalpha(static_cast<unsigned char>(form[0]))) return {};
  for (size_t i = 1; i < form.size(); ++i) {
    const char c = form[i];
    if (c == ':') return Lower(std::string_view(form).substr(0, i));
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

bool IsWebAddress(std::string_view url) {
  const std::string scheme = AddressScheme(url);
  if (scheme != "http" && scheme != "https") return false;
  // A whole address names its site: "http://host...", never "http:login".
  const std::string form = BrowserForm(url);
  const size_t rest = scheme.size() + 1;
  return form.size() > rest + 2 && (form[rest] == '/' || form[rest] == '\\') &&
         (form[rest + 1] == '/' || form[rest + 1] == '\\');
}

bool RedirectsOffTheWeb(const WallAnswer& a) {
  if (!IsRedirect(a.status) || BrowserForm(a.location).empty()) return false;
  const std::string scheme = AddressScheme(a.location);
  return !scheme.empty() && scheme != "http" && scheme != "https";
}

bool IsLoginAddress(std::string_view url) {
  const std::string lower = Lower(url);
  const size_t scheme = lower.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t pathStart = lower.find('/', hostStart);
  // A login host ("login.example.com", "passport.example.com") or path.
  const std::string host = lower.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
  for (const char* part : {"login.", "passport.", "signin.", "sso.", "auth."})
    if (host.rfind(part, 0) == 0) return true;
  if (pathStart == std::string::npos) return false;
  const std::string path = lower.substr(pathStart, lower.find_first_of("?#", pathStart) - pathStart);
  for (const char* part : kLoginPaths) {
    for (size_t at = path.find(part); at != std::string::npos; at = path.find(part, at + 1)) {
      // A word of its own: "/login", "/user-login.html", never "/blogin" or "/loginless".
      const char before = at > 0 ? path[at - 1] : '/';
      const size_t end = at + std::string_view(part).size();
      const char after = end < path.size() ? path[end] : '/';
      const bool startsWord = before == '/' || before == '-' || before == '_' || before == '.';
      const bool endsWord = !std::isalnum(static_cast<unsigned char>(after)) || part[std::string_view(part).size() - 1] == '/';
      if (startsWord && endsWord) return true;
    }
  }
  return false;
}

WallKind DetectWall(const WallAnswer& a) {
  if (RedirectsOffTheWeb(a)) return WallKind::kNone;
  if (IsRedirect(a.status) && !a.location.empty() && IsLoginAddress(WholeLocation(a.requestUrl, a.location)))
    return WallKind::kLogin;
  // A followed redirect that ended on a login page (which then answered 200).
  if (!a.effectiveUrl.empty() && a.effectiveUrl != a.requestUrl && IsLoginAddress(a.effectiveUrl) &&
      !IsLoginAddress(a.requestUrl))
    return WallKind::kLogin;
  if (!WallStatus(a.status)) return WallKind::kNone;
  const std::string body = Lower(a.body.substr(0, 64 * 1024));
  for (const char* marker : kVerificationMarkers)
    if (body.find(marker) != std::string::npos) return WallKind::kVerification;
  return WallKind::kNone;
}

std::string WallAddress(const WallAnswer& a, WallKind kind) {
  if (kind == WallKind::kLogin) {
    // A redirect not followed may name its page relative to the address asked
    // for: the person gets a whole address to open.
    const std::string location = a.location.empty() ? std::string() : WholeLocation(a.requestUrl, a.location);
    if (!location.empty() && IsLoginAddress(location) && IsWebAddress(location)) return location;
    if (!a.effectiveUrl.empty() && IsWebAddress(a.effectiveUrl)) return a.effectiveUrl;
  }
  return a.requestUrl;
}

}  // namespace rivadov
