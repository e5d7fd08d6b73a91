// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A JSON string literal for UTF-8 text (the command line's name for the core's).
#pragma once

#include "core/json_text.h"

namespace rivadov::cli {

using rivadov::JsonString;

}  // namespace rivadov::cli
