// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// AppInfo: what the program knows about itself: names, version, the addresses of
// the maker's pages, and the data of the last update check.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/update_description.h"

namespace rivadov {

struct AppInfo {
  std::string versionLabel;   // "2019"
  std::string keyName;        // "zizezidaz"
  std::string displayName;    // "Rivadov" (or the pack's "product_name" when one is loaded)
  std::string updateUrl;      // site root + "update2019/" + key name + ".xml"
  std::string updateUrl2;     // equal to updateUrl
  std::string homeUrl;        // site root
  std::string helpUrl;        // site root + "help/" + key name + ".html"
  std::string siteRoot;       // ends with "/"; empty: no requests to the maker's site
  std::atomic<int> newVersion{0};  // set when the update description names another version
  std::atomic<int> firstUse{0};    // 1 on the program's first run (set by the update check)

  // The last update description (guarded by descriptionLock); its help and home
  // addresses start as the two above.
  std::mutex descriptionLock;
  UpdateDescription description;

  // Guards the promotion list and its rotation index.
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> promotions;  // (name, address)
  std::size_t promotionIndex = 0;
};

// The promotion rotation of the window's 3-second timer: the next entry (name,
// address), or nothing with an empty list.
std::optional<std::pair<std::string, std::string>> NextPromotion(AppInfo& info);

class LanguagePacks;
// Sets the names, version and the addresses under `siteRoot` (the display
// name from the chosen pack's "product_name" when it has one). Called once at
// start-up, with the program's options' site root.
void FillAppInfo(AppInfo& info, const LanguagePacks& lang, const std::string& siteRoot);

// The site root the environment gives: the environment variable
// RIVADOV_SITE_ROOT when it is set, else the value the program was built
// with. Non-empty roots end with "/". Read once, into the program's options
// (AppOptions::siteRoot).
std::string SiteRoot();

}  // namespace rivadov
