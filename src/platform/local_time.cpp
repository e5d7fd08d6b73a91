// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/local_time.h"

namespace rivadov {

// Wraps the reentrant localtime_r, which fills a tm the caller owns, so LocalTime needs no shared
// buffer; LocalTimeText formats that result and gives empty text when either step fails.
std::optional<std::tm> LocalTime(std::time_t when) {
  std::tm local {};
  if (!::localtime_r(&when, &local)) return std::nullopt;
  return local;
}

std::string LocalTimeText(std::time_t when) {
  const std::optional<std::tm> local = LocalTime(when);
  char text[64];
  if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &*local) == 0) return {};
  return text;
}

}  // namespace rivadov
