// The language packs and site scripts that ship inside the program, installed
// into the program folder at first start.
#pragma once

#include <string>
#include <vector>

namespace rivadov {

// Copies the bundled packs into "lang/" when the program folder has no "lang/",
// the help page into "help/" when it has no "help/", and the bundled scripts
// (with their "script.xml") into "script/" when it has no "script/". Existing
// folders are left alone. Returns the folders installed.
std::vector<std::string> InstallBundledData(const std::string& programFolder);

// The names of the bundled files of one kind ("lang" or "scripts").
std::vector<std::string> BundledFiles(const std::string& kind);

}  // namespace rivadov
