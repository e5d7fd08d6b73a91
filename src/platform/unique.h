// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Unique texts and temporary files.
#pragma once

#include <string>

namespace rivadov {

// A new random UUID in upper case in braces, e.g. {0F8FAD5B-D9CB-469F-A165-70867728950E}.
std::string NewUniqueText();

// Makes a unique empty file in the system's temporary folder and returns its
// path (empty on failure). The file is not removed automatically.
std::string CreateTempFile();

// The system temporary folder (TMPDIR or /tmp), ending with the separator.
std::string TempFolder();

}  // namespace rivadov
