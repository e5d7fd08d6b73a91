// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The shop the crash tests kill downloads of: a listing page that hands out a
// token, album pages that answer only with that token (so a run taken up again
// must rebuild the site script's state from the answers its journal kept), and
// pictures that come a little slowly, so that a kill finds transfers under way.
// Every request is counted by its path. Its site script answers inputs that
// begin with "shop:".
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "support/http_server.h"

namespace rivadov::test {

// The site script of a shop of this shape at `url` (its listing page /list with
// "token=T" and "album:NAME" lines, album pages /album/N?t=T of "K:NAME;"
// entries, pictures /p/N-K.png), with a catalogue that lists only it, written
// into the program folder `home`.
void InstallShopScript(const std::string& home, const std::string& url);

class CrashShop {
 public:
  // `albums` albums of `pictures` pictures each; each picture waits `delay` before its answer.
  CrashShop(int albums, int pictures, std::chrono::milliseconds delay);
  void Start();
  // From now on the listing page waits `delay` before its answer.
  void SetListingDelay(std::chrono::milliseconds delay) { listingDelayMs_ = static_cast<int>(delay.count()); }
  // From now on every picture of album `album` (0: none) fails (404, after the delay).
  void SetFailingAlbum(int album) { failingAlbum_ = album; }
  // Writes the shop's site script and a catalogue that lists only it into the
  // program folder `home` (ending with "/").
  void InstallScript(const std::string& home) const;

  std::map<std::string, int> Asked();
  int AskedStartingWith(const std::string& prefix);
  void ForgetAsked();
  int Albums() const { return albums_; }
  int Pictures() const { return pictures_; }

 private:
  void Count(const std::string& path);

  const int albums_, pictures_;
  const std::chrono::milliseconds delay_;
  std::atomic<int> listingDelayMs_{0};
  std::atomic<int> failingAlbum_{0};
  std::mutex mutex_;
  std::map<std::string, int> asked_;
  // Last, so that it is stopped first: its handlers count into asked_.
  TestHttpServer server_;
};

// Every file under `folder`: its path inside the folder and its bytes.
std::map<std::string, std::string> FolderTree(const std::string& folder);

}  // namespace rivadov::test
