// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The local time of a moment, as the user's time zone gives it (safe on any
// thread).
#pragma once

#include <ctime>
#include <optional>

namespace rivadov {

// The broken-down local time of `when`; nothing when it cannot be represented.
std::optional<std::tm> LocalTime(std::time_t when);

}  // namespace rivadov
