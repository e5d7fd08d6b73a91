// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Walls: answers a site gives instead of what was asked for, that a person in
// the browser can pass and the program cannot: a verification page (a
// "checking your browser" page, a slider or picture challenge) or a
// redirect to its login page. A wall is not a failure: the work for that site
// waits until the person has passed it in the login page.
#pragma once

#include <string>
#include <string_view>

namespace rivadov {

enum class WallKind { kNone, kVerification, kLogin };

// What the check looks at of one answer.
struct WallAnswer {
  long status = 0;           // the last answer's status
  std::string requestUrl;    // as asked
  std::string effectiveUrl;  // after redirects (empty: none followed)
  std::string location;      // the Location of a redirect that was not followed
  std::string_view body;     // the first bytes of the body (a page's start is enough)
};

// A verification page: an answer 401, 403, 429 or 503 whose body carries a
// marker of a challenge (a form or script, a captcha element, a "checking
// your browser" title; one table in walls.cpp). A login wall: a redirect (or
// a followed one) to an address of a login page. A redirect to an address
// that is not a web page is never a wall (RedirectsOffTheWeb).
WallKind DetectWall(const WallAnswer& answer);

// True for a redirect whose Location names an address that is not a web page:
// any scheme but http: and https: (javascript:, file:, data:, qrc:, ...), as
// a browser would read it. Such an answer is no wall and nothing of it is
// ever opened: what asked for it fails with kNotAWebPageText.
bool RedirectsOffTheWeb(const WallAnswer& answer);
inline constexpr char kNotAWebPageText[] = "the site redirected to an address that is not a web page";

// The scheme of an address as a browser reads it (spaces and control
// characters at its ends, tabs and line breaks inside do not count), in lower
// case; empty for an address without one (relative to the page it is on).
std::string AddressScheme(std::string_view url);
// True for a whole http: or https: address: the only kind ever opened in the
// login page as a wall.
bool IsWebAddress(std::string_view url);

// True for an address that is a site's login page ("/login", "/signin", ...).
bool IsLoginAddress(std::string_view url);

// The address to hand to the person for a wall: the login page a redirect
// leads to (made whole from the address asked for when the redirect names it
// relative to that), else the address asked for. Always a web address when
// the address asked for is one.
std::string WallAddress(const WallAnswer& answer, WallKind kind);

}  // namespace rivadov
