// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program folder: where the log, script/, lang/, cookies and crash dumps live.
#pragma once

#include <optional>
#include <string>

namespace rivadov {

// Chooses the program folder: `homeOption` (from --home) when given; else the
// environment variable RIVADOV_HOME; else the folder of the executable when it is
// writable and not an installed bin/ folder (see InstalledDataFolder); else
// $XDG_DATA_HOME/Rivadov/ (~/.local/share/Rivadov/). The folder is created when
// missing. The result is an path ending with the separator.
std::string ResolveProgramFolder(const std::optional<std::string>& homeOption);

// Whether the program folder is one the person named: `homeOption` (--home) or
// RIVADOV_HOME. Such a folder keeps its own settings and input history.
bool ProgramFolderNamed(const std::optional<std::string>& homeOption);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config ($HOME, or the home folder the password database
// names). Ends with the separator.
std::string UserConfigFolder();

// The default picture folder: "Rivadov/" under the person's pictures folder,
// the XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (what `xdg-user-dir
// PICTURES` answers; read here, no shell is run), else ~/Pictures. Not created
// here. Ends with the separator.
std::string DefaultPictureFolder();

// The same choice for an executable in `exeFolder` (ending with the
// separator), for tests.
std::string ResolveProgramFolderFor(const std::optional<std::string>& homeOption, const std::string& exeFolder);

// The shared data of an installed program: PREFIX/share/rivadov/ when the
// executable sits in PREFIX/bin/ and that folder exists; else empty (a program
// run from its build folder). An installed program never uses its bin/ folder
// as program folder, even when it may write there (as root).
std::string InstalledDataFolder(const std::string& exeFolder);

// Whether `folder` can be the program folder: an existing folder this
// process may create files in. False with the reason: "it is not a folder", or
// the system's text ("Not a directory", "Permission denied", ...; in the
// locale's language and encoding, for the terminal).
bool ProgramFolderUsable(const std::string& folder, std::string* why);

// The folder that holds the running executable (ending with the separator).
std::string ExecutableFolder();

}  // namespace rivadov
