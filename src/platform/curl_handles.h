// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Owning wrappers for libcurl handles, and the one-time library set-up.
// Used only inside the web client (web_client.cpp, cookie_jar.cpp).
#pragma once

#include <curl/curl.h>

#include <memory>

namespace rivadov::web::detail {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFreeDeleter {
  void operator()(char* p) const { curl_free(p); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// curl_global_init, once per process, from whichever thread comes first;
// libcurl's memory blocks are counted from then on.
void EnsureCurlGlobalInit();
// How many blocks libcurl has allocated and not yet freed.
long CurlBlocksHeld();

// A new easy handle (after the global set-up); null only when out of memory.
EasyHandle NewEasyHandle();

}  // namespace rivadov::web::detail
