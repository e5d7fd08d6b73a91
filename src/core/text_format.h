// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// printf-style formatting of texts that come from language packs. The pack is
// user-editable data, so the format never decides how arguments are read: each
// "%d" or "%s" (with optional flags and width) takes the next argument and prints
// it as it is, a placeholder without an argument prints nothing, "%%" prints "%",
// and anything else is copied as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace rivadov {

using FormatArg = std::variant<std::int64_t, std::string>;

std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace rivadov
