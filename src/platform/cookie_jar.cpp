// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cookie_jar.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/curl_handles.h"
#include "platform/files.h"

namespace rivadov::web {
namespace {

using Clock = std::chrono::steady_clock;
using CookieKey = std::tuple<std::string, std::string, std::string>;  // domain, path, name

constexpr auto kMinSaveInterval = std::chrono::seconds(1);
const char kFileHeader[] =
    "# Netscape HTTP Cookie File\n"
    "# Rivadov keeps its cookies here; the program rewrites this file.\n\n";

struct JarState {
  // One lock per kind of shared data, as libcurl asks.
  std::mutex curlLocks[CURL_LOCK_DATA_LAST];
  detail::ShareHandle share;

  // Serialises loading, saving and the jar handle.
  std::recursive_mutex mutex;
  detail::EasyHandle handle;  // attached to the share; reads and edits the jar
  bool loaded = false;
  std::string lastWritten;              // file text as last loaded or written
  std::set<CookieKey> knownKeys;        // cookies this process has seen in the file or its jar
  Clock::time_point lastWrite{};
  bool pending = false;                 // a change waits for the next write

  std::string path;  // the file the jar is kept in; empty: memory only
  std::uint64_t takenFromFile = 0;      // times another writer's cookies were taken in

  std::mutex listenerMutex;
  std::map<int, CookieListener> listeners;
  int nextListenerId = 1;
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<JarState*>(user)->curlLocks[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void* user) { static_cast<JarState*>(user)->curlLocks[data].unlock(); }

// The process's one jar, made on first use and gone with the process's other
// objects: every thread that transfers has been joined by then.
JarState& State() {
  static JarState state;
  static std::once_flag made;
  std::call_once(made, [] {
    detail::EnsureCurlGlobalInit();
    JarState* s = &state;
    s->share.reset(curl_share_init());
    if (s->share) {
      curl_share_setopt(s->share.get(), CURLSHOPT_LOCKFUNC, LockShare);
      curl_share_setopt(s->share.get(), CURLSHOPT_UNLOCKFUNC, UnlockShare);
      curl_share_setopt(s->share.get(), CURLSHOPT_USERDATA, s);
      curl_share_setopt(s->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(s->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(s->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      s->handle = detail::NewEasyHandle();
      if (s->handle) curl_easy_setopt(s->handle.get(), CURLOPT_SHARE, s->share.get());
    }
  });
  return state;
}

CookieKey KeyOf(const Cookie& c) { return {c.domain, c.path, c.name}; }

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// One line of the Netscape format, as libcurl writes it.
bool ParseNetscapeLine(std::string line, Cookie& out) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  Cookie c;
  static const std::string kHttpOnly = "#HttpOnly_";
  if (line.compare(0, kHttpOnly.size(), kHttpOnly) == 0) {
    c.httpOnly = true;
    line.erase(0, kHttpOnly.size());
  } else if (line.empty() || line[0] == '#') {
    return false;
  }
  std::vector<std::string> f = SplitTabs(line);
  if (f.size() < 6) return false;
  c.domain = f[0];
  c.includeSubdomains = f[1] == "TRUE";
  if (!c.domain.empty() && c.domain[0] == '.') {
    c.domain.erase(0, 1);
    c.includeSubdomains = true;
  }
  c.path = f[2];
  c.secure = f[3] == "TRUE";
  c.expires = std::strtoll(f[4].c_str(), nullptr, 10);
  c.name = f[5];
  c.value = f.size() > 6 ? f[6] : std::string();
  if (c.domain.empty() || c.name.empty()) return false;
  out = std::move(c);
  return true;
}

bool HasLineBreakOrTab(const std::string& s) { return s.find_first_of("\t\r\n") != std::string::npos; }

std::string NetscapeLine(const Cookie& c) {
  std::string line;
  if (c.httpOnly) line += "#HttpOnly_";
  if (c.includeSubdomains) line += '.';
  line += c.domain;
  line += c.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
  line += c.path.empty() ? "/" : c.path;
  line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
  line += std::to_string(c.expires);
  line += '\t';
  line += c.name;
  line += '\t';
  line += c.value;
  return line;
}

bool IsExpired(const Cookie& c, std::int64_t now) { return c.expires != 0 && c.expires <= now; }

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Callers hold state.mutex.
bool AddLine(JarState& s, const std::string& line) {
  if (!s.handle) return false;
  return curl_easy_setopt(s.handle.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

std::vector<Cookie> ReadJar(JarState& s) {
  std::vector<Cookie> cookies;
  if (!s.handle) return cookies;
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(s.handle.get(), CURLINFO_COOKIELIST, &raw) != CURLE_OK) return cookies;
  detail::Slist list(raw);
  const std::int64_t now = Now();
  for (curl_slist* item = list.get(); item; item = item->next) {
    Cookie c;
    if (item->data && ParseNetscapeLine(item->data, c) && !IsExpired(c, now)) cookies.push_back(std::move(c));
  }
  return cookies;
}

std::vector<Cookie> ParseFile(const std::string& text) {
  std::vector<Cookie> cookies;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Cookie c;
    if (ParseNetscapeLine(text.substr(start, end - start), c)) cookies.push_back(std::move(c));
    start = end + 1;
  }
  return cookies;
}

// Reads the jar's file when it is the person's own (see OwnFileRefusal): a
// link is not followed and a FIFO not waited on. False when there is none or
// it cannot or may not be read.
bool ReadJarFile(const JarState& s, std::string& text) {
  text.clear();
  if (s.path.empty() || !OwnFileRefusal(s.path).empty()) return false;
  return ReadRegularFileTail(s.path, UINT64_MAX, text);
}

void LoadLocked(JarState& s) {
  if (s.loaded) return;
  s.loaded = true;
  std::string text;
  if (!ReadJarFile(s, text)) return;
  const std::int64_t now = Now();
  for (const Cookie& c : ParseFile(text)) {
    s.knownKeys.insert(KeyOf(c));
    if (!IsExpired(c, now)) AddLine(s, NetscapeLine(c));
  }
  s.lastWritten = text;
}

// Writes the cookies with an expiry. Cookies that another running copy of the
// program added to the file since this one last looked are taken over (into the
// jar and the file), so two windows do not drop each other's log-ins; cookies
// this process removed are not brought back.
bool WriteLocked(JarState& s, bool force) {
  const std::int64_t now = Now();
  std::vector<Cookie> mine = ReadJar(s);
  std::set<CookieKey> myKeys;
  for (const Cookie& c : mine) myKeys.insert(KeyOf(c));

  std::string onDisk;
  // No file to keep the jar in, or one that is not the person's own: the jar
  // lives in memory only (the front end said so at start).
  if (s.path.empty() || !OwnFileRefusal(s.path).empty()) {
    s.pending = false;
    return false;
  }
  const bool fileExists = ReadJarFile(s, onDisk);
  bool took = false;
  if (fileExists && onDisk != s.lastWritten) {
    for (const Cookie& c : ParseFile(onDisk)) {
      CookieKey key = KeyOf(c);
      if (IsExpired(c, now) || myKeys.count(key) || s.knownKeys.count(key)) continue;
      AddLine(s, NetscapeLine(c));
      mine.push_back(c);
      myKeys.insert(key);
      took = true;
    }
  }
  if (took) ++s.takenFromFile;

  std::string text = kFileHeader;
  bool anyLine = false;
  for (const Cookie& c : mine) {
    if (c.expires == 0) continue;  // session cookies end with the process
    text += NetscapeLine(c);
    text += '\n';
    anyLine = true;
  }
  s.knownKeys.insert(myKeys.begin(), myKeys.end());
  s.pending = false;
  if (!force && text == s.lastWritten && text == onDisk) return true;
  if (!force && !anyLine && !fileExists) return true;  // nothing to keep, no file to empty
  if (!WriteFileAtomic(s.path, text, 0600)) return false;
  s.lastWritten = text;
  s.lastWrite = Clock::now();
  return true;
}

// After a change: write now, or mark it pending when the last write was less
// than a second ago (a site that refreshes a cookie on every answer must not
// cost a file write per request).
void SaveSoonLocked(JarState& s) {
  if (Clock::now() - s.lastWrite < kMinSaveInterval) {
    s.pending = true;
    return;
  }
  WriteLocked(s, false);
}

void FlushIfDueLocked(JarState& s) {
  if (s.pending && Clock::now() - s.lastWrite >= kMinSaveInterval) WriteLocked(s, false);
}

void Notify(JarState& s) {
  std::vector<CookieListener> listeners;
  {
    std::lock_guard<std::mutex> lock(s.listenerMutex);
    for (auto& entry : s.listeners) listeners.push_back(entry.second);
  }
  for (auto& listener : listeners) listener();
}

bool ValidForJar(const Cookie& c) {
  return !c.domain.empty() && !c.name.empty() && !HasLineBreakOrTab(c.domain) && !HasLineBreakOrTab(c.path) &&
         !HasLineBreakOrTab(c.name) && !HasLineBreakOrTab(c.value) && c.name[0] != '#';
}

Cookie Normalised(Cookie c) {
  if (!c.domain.empty() && c.domain[0] == '.') {
    c.domain.erase(0, 1);
    c.includeSubdomains = true;
  }
  if (c.path.empty()) c.path = "/";
  return c;
}

}  // namespace

void InitCookieJar() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  LoadLocked(s);
}

std::vector<Cookie> ListCookies() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  LoadLocked(s);
  FlushIfDueLocked(s);
  return ReadJar(s);
}

bool SetCookie(const Cookie& cookie, bool notify) {
  Cookie c = Normalised(cookie);
  if (!ValidForJar(c)) return false;
  JarState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadLocked(s);
    if (!AddLine(s, NetscapeLine(c))) return false;
    SaveSoonLocked(s);
  }
  if (notify) Notify(s);
  return true;
}

bool DeleteCookie(const Cookie& cookie, bool notify) {
  const Cookie c = Normalised(cookie);
  if (!ValidForJar(c)) return false;
  JarState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadLocked(s);
    bool found = false;
    for (const Cookie& existing : ReadJar(s)) {
      if (KeyOf(existing) != KeyOf(c)) continue;
      // The same cookie with an expiry in the past replaces it, and the jar drops it.
      Cookie gone = existing;
      gone.expires = 1;
      gone.value.clear();
      AddLine(s, NetscapeLine(gone));
      found = true;
    }
    if (!found) return false;
    // A removal (a log-out) is written at once: a program that ends before
    // the next write must not bring the cookie back at its next start.
    WriteLocked(s, false);
  }
  if (notify) Notify(s);
  return true;
}

void ClearCookies(bool notify) {
  JarState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadLocked(s);
    AddLine(s, "ALL");
    WriteLocked(s, false);
  }
  if (notify) Notify(s);
}

int AddCookieListener(CookieListener listener) {
  JarState& s = State();
  std::lock_guard<std::mutex> lock(s.listenerMutex);
  int id = s.nextListenerId++;
  s.listeners[id] = std::move(listener);
  return id;
}

void RemoveCookieListener(int id) {
  JarState& s = State();
  std::lock_guard<std::mutex> lock(s.listenerMutex);
  s.listeners.erase(id);
}

bool SaveCookieJar() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  LoadLocked(s);
  return WriteLocked(s, true);
}

std::string CookieJarFilePath() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.path;
}

bool ReloadCookieJarFile() {
  JarState& s = State();
  bool took = false;
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadLocked(s);
    std::string onDisk;
    if (!ReadJarFile(s, onDisk) || onDisk == s.lastWritten) return false;
    // Lines as this process last knew the file are its own (or stale copies of them).
    std::set<std::string> known;
    for (const Cookie& c : ParseFile(s.lastWritten)) known.insert(NetscapeLine(c));
    const std::int64_t now = Now();
    for (const Cookie& c : ParseFile(onDisk)) {
      const std::string line = NetscapeLine(c);
      if (IsExpired(c, now) || known.count(line)) continue;
      AddLine(s, line);
      s.knownKeys.insert(KeyOf(c));
      took = true;
    }
    if (took) {
      ++s.takenFromFile;
      WriteLocked(s, false);
    }
  }
  if (took) Notify(s);
  return took;
}

std::uint64_t CookiesTakenFromFile() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.takenFromFile;
}

std::string CookieJarFileRefusal() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.path.empty() ? std::string() : OwnFileRefusal(s.path);
}

void UseCookieJarFile(const std::string& path) {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.path = path;
}

void ShutdownCookieJar() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (s.loaded && s.pending) WriteLocked(s, false);
}

void ResetCookieJarForTesting() {
  JarState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  AddLine(s, "ALL");
  s.loaded = false;
  s.lastWritten.clear();
  s.knownKeys.clear();
  s.lastWrite = {};
  s.pending = false;
}

namespace detail {

void* CookieShare() {
  JarState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    LoadLocked(s);
  }
  return s.share.get();
}

void AfterSharedTransfer(bool receivedCookies) {
  JarState& s = State();
  {
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (receivedCookies) SaveSoonLocked(s);
    else FlushIfDueLocked(s);
  }
  if (receivedCookies) Notify(s);
}

}  // namespace detail
}  // namespace rivadov::web
