// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Modules of the program: shared libraries it loads when a feature is first
// used (Qt's image readers), so that a start does not pay for them.
#pragma once

#include <string>

namespace rivadov {

// Loads the module `fileName` (kept loaded for the life of the program) and
// returns its handle, or nullptr with the reason in `problem`. An installed
// program looks only in its library folder (lib/<arch>/rivadov beside bin/'s
// parent); any other program only beside its own executable. The module is
// loaded only when the file and its folder belong to root or to the user and no
// one else may write to them, so no other user can put code into the program.
void* OpenProgramModule(const std::string& fileName, std::string* problem);

// A function of a loaded module; null when it has none of that name.
void* ProgramModuleSymbol(void* handle, const char* name);

// The checks above for one file (native path); false with the reason.
bool IsTrustedModuleFile(const std::string& nativePath, std::string* problem);

}  // namespace rivadov
