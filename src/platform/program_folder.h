// The program folder: where the log, script/, lang/, cookies and crash dumps live.
#pragma once

#include <optional>
#include <string>

namespace rivadov {

// Chooses the program folder: `homeOption` (from --home) when given; else the
// environment variable RIVADOV_HOME; else the folder of the executable when it is
// writable; else $XDG_DATA_HOME/Rivadov/ (~/.local/share/Rivadov/). The folder is
// created when missing. The result is an ANSI path ending with the separator.
std::string ResolveProgramFolder(const std::optional<std::string>& homeOption);

// The folder chosen at start-up (ResolveProgramFolder(nullopt) on first use).
std::string ProgramFolder();
void SetProgramFolder(const std::string& ansiFolder);

// The folder that holds the running executable (ANSI, ending with the separator).
std::string ExecutableFolder();

}  // namespace rivadov
