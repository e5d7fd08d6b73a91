// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The cookie jar file ("cookies.txt" in the program folder, which another copy
// of the program, a browser export or a user may have written): any bytes are
// loaded into the jar without fault, and what the jar then holds is written and
// loaded back the same (without the session cookies, which are not kept).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "platform/cookie_jar.h"

using rivadov::web::Cookie;

namespace {

auto Fields(const Cookie& c) {
  return std::tie(c.domain, c.includeSubdomains, c.path, c.secure, c.httpOnly, c.expires, c.name, c.value);
}

std::vector<Cookie> Sorted(std::vector<Cookie> cookies) {
  std::sort(cookies.begin(), cookies.end(), [](const Cookie& a, const Cookie& b) { return Fields(a) < Fields(b); });
  return cookies;
}

bool Same(const std::vector<Cookie>& a, const std::vector<Cookie>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fields(a[i]) != Fields(b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rivadov::web::UseCookieJarFile(rivadov::fuzz::ScratchFolder() + rivadov::web::kCookieJarFileName);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rivadov::fuzz::WriteWholeFile(rivadov::fuzz::ScratchFolder() + rivadov::web::kCookieJarFileName, data, size);
  rivadov::web::ResetCookieJarForTesting();
  std::vector<Cookie> loaded = rivadov::web::ListCookies();
  loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [](const Cookie& c) { return c.expires == 0; }),
               loaded.end());
  FUZZ_CHECK(rivadov::web::SaveCookieJar());
  rivadov::web::ResetCookieJarForTesting();
  FUZZ_CHECK(Same(Sorted(rivadov::web::ListCookies()), Sorted(loaded)));
  return 0;
}
