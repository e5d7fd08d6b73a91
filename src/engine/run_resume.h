// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a run of the run journal up again (`download --resume`, the window's
// Continue). The journal is a file that anything running as the person can
// edit, so what a run names is checked before it goes on: the script it runs
// and the picture folder it writes into.
#pragma once

#include <optional>
#include <string>

#include "engine/run_journal.h"

namespace rivadov {

class APPCONFIG;

// A name of one script of the script folder (script/NAME.txt): not empty, no
// separator, not starting with a dot, no control character.
bool IsPlainScriptName(const std::string& name);

// Why `folder` cannot be the picture folder of a run taken up again, or
// nothing when it can: it is an existing folder of the person's own, and not
// "/", their home folder itself or the program folder.
std::optional<std::string> ResumedPictureFolderProblem(const std::string& folder, const std::string& programFolder);

// Why run `run` cannot go on, or nothing when it can: its script is a plain
// name of a script in the script folder (or none: a run cut off while it
// listed walks the catalogue), and its picture folder (the one it kept, else
// the setting's) passes ResumedPictureFolderProblem. Reads the disk: called on
// a worker in the window.
std::optional<std::string> RunTakeUpProblem(const APPCONFIG& config, const std::string& programFolder,
                                            const JournalRun& run);

}  // namespace rivadov
