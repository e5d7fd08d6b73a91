// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/app_info.h"

#include <cstdlib>
#include <mutex>

#include "core/language_packs.h"
#include "core/product.h"

#ifndef RIVADOV_SITE_ROOT
// Without a build value the root is empty, so there is no site unless the environment gives one.
#define RIVADOV_SITE_ROOT ""
#endif

namespace rivadov {

std::string SiteRoot() {
  const char* env = std::getenv("RIVADOV_SITE_ROOT");
  // A variable that is set, even to an empty value, overrides the build value, and an empty value
  // yields an empty root.
  std::string root = env ? env : RIVADOV_SITE_ROOT;
  if (!root.empty() && root.back() != '/') root += '/';
  return root;
}

void FillAppInfo(AppInfo& info, const LanguagePacks& lang, const std::string& siteRoot) {
  info.versionLabel = product::kVersionText;
  info.keyName = product::kKeyName;
  std::string name = lang.Text("product_name");
  info.displayName = name.empty() ? product::kDisplayName : name;
  info.siteRoot = siteRoot;
  // The root is normalised again because the caller may pass any root, not only one from SiteRoot.
  if (!info.siteRoot.empty() && info.siteRoot.back() != '/') info.siteRoot += '/';
  info.homeUrl = info.siteRoot;
  // For root R/ and key name K, this gives R/help/K.html. An empty root leaves the help and update
  // addresses empty.
  info.helpUrl = info.siteRoot.empty() ? std::string() : info.siteRoot + "help/" + info.keyName + ".html";
  info.updateUrl = info.siteRoot.empty() ? std::string() : info.siteRoot + "update2019/" + info.keyName + ".xml";
  info.updateUrl2 = info.updateUrl;
  std::lock_guard lock(info.descriptionLock);
  info.description.helpUrl = info.helpUrl;
  info.description.homeUrl = info.siteRoot;
}

std::optional<std::pair<std::string, std::string>> NextPromotion(AppInfo& info) {
  std::lock_guard lock(info.lock);
  if (info.promotions.empty()) return std::nullopt;
  // The index moves before the read, so starting from 0 with three entries, successive calls
  // return entries 1, 2, 0, 1 and so on.
  info.promotionIndex = (info.promotionIndex + 1) % info.promotions.size();
  return info.promotions[info.promotionIndex];
}

}  // namespace rivadov
