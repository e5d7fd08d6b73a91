// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/test_hooks.h"

#include <cstdlib>

namespace rivadov {
namespace {

// Gives the fallback for a null or empty value, for trailing characters, and for a negative
// number. For example, "250" gives 250, while "25ms" and "-3" give the fallback.
int NumberOr(const char* value, int fallback) {
  if (!value || !*value) return fallback;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return end && *end == '\0' && number >= 0 ? static_cast<int>(number) : fallback;
}

}  // namespace

TestHooks TestHooks::FromEnvironment(const std::function<const char*(const char*)>& lookUp) {
  // Without a `lookUp`, the value comes straight from the process's environment.
  auto value = [&lookUp](const char* name) { return lookUp ? lookUp(name) : std::getenv(name); };
  // A switch is on only when its value reads as a whole number other than 0. "1" or "7" turns it
  // on; "0", "yes" or an unset variable leaves it off.
  auto on = [&value](const char* name) { return NumberOr(value(name), 0) != 0; };
  TestHooks hooks;
  // A fallback of -1 keeps the window open when the variable is unset or unreadable.
  hooks.quitAfterPaintMs = NumberOr(value("RIVADOV_TEST_QUIT_AFTER_PAINT"), -1);
  hooks.crashAfterPaint = on("RIVADOV_TEST_CRASH_AFTER_PAINT");
  hooks.loginPageAfterPaint = on("RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT");
  // The address is taken as it stands, without being read as a number.
  if (const char* address = value("RIVADOV_TEST_OPEN_ADDRESS")) hooks.openAddress = address;
  hooks.printPlaces = on("RIVADOV_TEST_PLACES");
  hooks.echo = on("RIVADOV_TEST_ECHO");
  hooks.busyWorkers = NumberOr(value("RIVADOV_TEST_BUSY_WORKERS"), 0);
  return hooks;
}

}  // namespace rivadov
