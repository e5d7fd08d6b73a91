// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A JSON string literal for UTF-8 text.
#pragma once

#include <string>

namespace rivadov {

std::string JsonString(const std::string& utf8);

}  // namespace rivadov
