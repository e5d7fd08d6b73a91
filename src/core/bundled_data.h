// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The language packs, site scripts and help page that ship with the program,
// installed into the program folder at first start.
#pragma once

#include <string>
#include <vector>

namespace rivadov {

// The copy built into the program (Qt resources), used from the build folder.
inline constexpr char kEmbeddedBundledData[] = ":/bundled/";

// Where the shipped data is read from: the installed PREFIX/share/rivadov/ (a
// folder ending with the separator) when the program runs from PREFIX/bin/,
// else the built-in copy kEmbeddedBundledData. Both hold "lang/", "help/" and
// "scripts/".
std::string BundledDataSource();

// Copies the shipped packs into "lang/" when the program folder has no "lang/",
// the help page into "help/" when it has no "help/", and the shipped scripts
// (with their "script.xml") into "script/" when it has no "script/". Existing
// folders are left alone. Returns the folders installed.
std::vector<std::string> InstallBundledData(const std::string& programFolder,
                                            const std::string& source = BundledDataSource());

// The names of the shipped files of one kind ("lang", "help" or "scripts").
std::vector<std::string> BundledFiles(const std::string& kind, const std::string& source = BundledDataSource());

}  // namespace rivadov
