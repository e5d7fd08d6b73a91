// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/network_identity.h"

#include "core/app_context.h"

namespace rivadov {

// The User-Agent that ApplyNetworkIdentity gives every request, whether or not a program is
// passed.
const char kNetworkUserAgent[] =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.177 Safari/537.36";

// The match is exact: "1033" and "2057" give the English header, and "1028", "3076" and "5124"
// give the zh-TW header. Any other text, an empty one included, gives the zh-CN header.
std::string AcceptLanguageFor(const std::string& localid) {
  if (localid == "1033" || localid == "2057") return "en-US,en;q=0.9";
  if (localid == "1028" || localid == "3076" || localid == "5124") return "zh-TW,zh;q=0.9,en;q=0.8";
  return "zh-CN,zh;q=0.9,en;q=0.8";
}

std::string AcceptLanguageOf(const LanguagePacks& lang) { return AcceptLanguageFor(lang.CurrentLocalId()); }

// A proxy text that ParseProxySetting rejects becomes a default-constructed ProxySetting instead
// of failing.
ProxySetting ProxyOf(const Settings& config) {
  return ParseProxySetting(config.Proxy()).value_or(ProxySetting{});
}

void ApplyNetworkIdentity(web::Request& request, AppContext* app) {
  request.userAgent = kNetworkUserAgent;
  // Without a program, the request's hooks, Accept-Language and proxy keep whatever values they
  // already had.
  if (!app) return;
  request.hooks = &app->WebRequestHooks();
  request.acceptLanguage = AcceptLanguageOf(app->Lang());
  request.proxy = ProxyOf(app->Config());
}

}  // namespace rivadov
