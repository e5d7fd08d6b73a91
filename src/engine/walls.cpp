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

}  // namespace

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
  if (a.status >= 300 && a.status < 400 && IsLoginAddress(a.location)) return WallKind::kLogin;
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
    if (!a.location.empty() && IsLoginAddress(a.location)) {
      // A redirect not followed may name its page from the site's root: the
      // person gets a whole address to open.
      if (a.location[0] == '/' && (a.location.size() < 2 || a.location[1] != '/')) {
        const size_t scheme = a.requestUrl.find("://");
        const size_t root = scheme == std::string::npos ? std::string::npos : a.requestUrl.find('/', scheme + 3);
        if (scheme != std::string::npos) return a.requestUrl.substr(0, root) + a.location;
      }
      return a.location;
    }
    if (!a.effectiveUrl.empty()) return a.effectiveUrl;
  }
  return a.requestUrl;
}

}  // namespace rivadov
