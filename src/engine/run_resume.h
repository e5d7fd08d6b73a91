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

class Settings;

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
std::optional<std::string> RunTakeUpProblem(const Settings& config, const std::string& programFolder,
                                            const JournalRun& run);
// The same with the script folder and the picture folder setting given.
std::optional<std::string> RunTakeUpProblem(const std::string& scriptFolder, const std::string& savepath,
                                            const std::string& programFolder, const JournalRun& run);

// What a run taken up again does first with a picture its journal lists,
// before anything looks at the picture's file.
enum class RecordedPictureStep {
  kRefuse,        // the journal names a file outside the picture folder: refused, the file left alone
  kSettled,       // skipped or filtered before: its turn is over, no file is looked at
  kCheckStored,   // stored before: the file is looked at (whole, it stays; else fetched again)
  kAdoptOrFetch,  // waiting under a name: a file there is adopted (and size-filtered), else fetched
  kFetch,         // failed, or waiting without a name: fetched
};
// `pictureFolder` ends with the separator. Every step but kRefuse acts on the
// target only when it lies inside the picture folder.
RecordedPictureStep StepForRecordedPicture(const JournalPicture& picture, const std::string& pictureFolder);

}  // namespace rivadov
