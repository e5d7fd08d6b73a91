// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One network identity for the program's own requests (page fetches, pictures,
// previews, the update check) and the embedded browser: the same User-Agent,
// the same Accept-Language and the same proxy. A site that lets a visitor pass
// a verification page binds its clearance to them, so what the person passes
// in the browser holds for the program's requests too.
#pragma once

#include <string>

#include "core/settings.h"
#include "core/language_packs.h"
#include "platform/proxy_setting.h"
#include "platform/web_client.h"

namespace rivadov {

class AppContext;

// The User-Agent both send: the embedded browser's own, Qt WebEngine 6.4
// (Chromium 102) on Linux.
extern const char kNetworkUserAgent[];

// The Accept-Language of a language pack's identifier ("2052", "1028",
// "1033", ...); Simplified Chinese, the program's own language, for any other.
std::string AcceptLanguageFor(const std::string& localid);
// The Accept-Language of the chosen pack.
std::string AcceptLanguageOf(const LanguagePacks& lang);

// The setting `proxy` read; a text that does not read (edited by hand) is the
// environment's, as the empty default.
ProxySetting ProxyOf(const Settings& config);

// Gives `request` the identity of program `app` (User-Agent, Accept-Language,
// proxy) and the program's test hooks; without a program, the User-Agent and
// the environment's proxy.
void ApplyNetworkIdentity(web::Request& request, AppContext* app);

}  // namespace rivadov
