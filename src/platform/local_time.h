// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The local time of a moment, as the user's time zone gives it (safe on any
// thread).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace rivadov {

// The broken-down local time of `when`; nothing when it cannot be represented.
std::optional<std::tm> LocalTime(std::time_t when);

// `when` in local time as "2026-12-13 18:36:25"; empty when it cannot be
// represented.
std::string LocalTimeText(std::time_t when);

}  // namespace rivadov
