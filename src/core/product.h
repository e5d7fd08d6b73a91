// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Product constants: fixed for this program, reported to scripts and the log.
#pragma once

namespace rivadov::product {

inline constexpr const char kVersionText[] = "2019";      // handed to onMatch, getver
inline constexpr int kVersionCode = 1009;                 // handed to onGetAlbums, getver
inline constexpr const char kBuildDate[] = "Sep  1 2018";  // "compiled:" in the log's first line
inline constexpr const char kDisplayName[] = "Rivadov";   // captions, tray tip
inline constexpr const char kKeyName[] = "zizezidaz";     // log and legacy settings file stem

}  // namespace rivadov::product
