// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide cookie jar shared by every web request except the ones that
// ask for no cookies (sendhttpdata), and by the embedded browser. It is one of
// the few things of a process rather than of an engine: the browser's profile
// and the program's requests share it, and two engines in one process (tests)
// share it too.
//
// The jar lives in memory (a libcurl share with locking, so transfers on any
// thread read and update it) and is kept in the file the front end names,
// "cookies.txt" in its program folder: Netscape format, mode 0600, always
// replaced whole through a temporary file and a rename, so a second running
// copy of the program or a crash never leaves a broken file. Only cookies with
// an expiry date are written; session cookies end with the process, as in a
// browser.
//
// The file is loaded on first use of the jar (or by InitCookieJar) and written
// after changes (at most once a second; a change inside that second is written
// by the next transfer or jar call, or by ShutdownCookieJar) and at shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rivadov::web {

struct Cookie {
  std::string domain;            // "example.com"; with includeSubdomains ".example.com" is the same
  bool includeSubdomains = false;  // sent to sub-domains too (a Domain attribute was given)
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expires = 0;      // seconds since 1970 (UTC); 0: a session cookie
  std::string name;
  std::string value;
};

// The jar's file in a program folder.
inline constexpr char kCookieJarFileName[] = "cookies.txt";

// The file the jar is kept in. Until one is named the jar keeps its
// cookies in memory only. The front end names it before the first request.
void UseCookieJarFile(const std::string& path);

// Loads the jar's file into the jar when that has not happened yet. Every
// other function here, and every transfer with shared cookies, does this first.
void InitCookieJar();

// Every live cookie of the jar (expired ones are left out).
std::vector<Cookie> ListCookies();
// Adds a cookie or replaces the one with the same domain, path and name. A
// cookie whose expiry has passed removes that cookie instead. False when the
// cookie has no name or domain, or the jar refused it.
bool SetCookie(const Cookie& cookie, bool notify = true);
// Removes the cookie with this domain (as in Cookie), path and name.
bool DeleteCookie(const Cookie& cookie, bool notify = true);
void ClearCookies(bool notify = true);

// Called on the thread that changed the jar, after the change: a transfer that
// received Set-Cookie, or one of the functions above with notify. The callback
// must not block for long; it may call the functions above (with notify false
// to avoid hearing its own change).
using CookieListener = std::function<void()>;
int AddCookieListener(CookieListener listener);
void RemoveCookieListener(int id);

// The file's path as the front end named it (empty: memory only).
std::string CookieJarFilePath();
// Why the named file is not used, with what to do (see OwnFileRefusal: a
// link, a FIFO, a hard link, another user's file, one others may change);
// empty when it is used. While it is refused the jar is neither read from nor
// written to it: cookies live until the program ends.
std::string CookieJarFileRefusal();
// Reads the jar's file again: the cookies someone else wrote there since this
// process last read or wrote it (a person who saved a browser's cookies, a
// second copy of the program) join the jar, replacing ours of the same name.
// True when any did.
bool ReloadCookieJarFile();
// How many times cookies written by someone else were taken from the file
// (by ReloadCookieJarFile, or when the jar was saved over a changed file).
std::uint64_t CookiesTakenFromFile();

// Writes the jar's cookies with an expiry to its file now, whether or not
// they changed. False when the file could not be written (or none is named).
bool SaveCookieJar();
// Writes a pending change; called when the program ends.
void ShutdownCookieJar();

// Tests only: forgets every cookie in memory without writing, and makes the
// next use load the jar's file again (possibly another one named since), as a
// restart of the program would.
void ResetCookieJarForTesting();

namespace detail {
// The locked libcurl share that holds the jar (cookies, host names, TLS sessions).
void* CookieShare();
// A transfer with shared cookies ended; `receivedCookies` when it saw Set-Cookie.
void AfterSharedTransfer(bool receivedCookies);
}  // namespace detail

}  // namespace rivadov::web
