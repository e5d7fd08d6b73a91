// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Product constants: fixed for this program, reported to scripts and the log.
#pragma once

namespace rivadov::product {

// What site scripts and the update site are told (onMatch, getver, onGetAlbums,
// the update folder). Scripts compare them, so they never change; they are not
// the program's version and are never shown as one.
inline constexpr const char kVersionText[] = "2019";
inline constexpr int kVersionCode = 1009;
inline constexpr const char kDisplayName[] = "Rivadov";   // captions, tray tip
inline constexpr const char kKeyName[] = "zizezidaz";     // log and legacy settings file stem

// The program's own version ("1.0") and the day it was built ("2026-12-14",
// UTC, or the day SOURCE_DATE_EPOCH names), as the build sets them: the window's
// header, --version of both programs, the log's first line and the manual pages
// give these.
const char* Version();
const char* BuildDate();

}  // namespace rivadov::product
