// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/run_resume.h"

#include "core/settings.h"
#include "engine/download_naming.h"
#include "platform/files.h"

namespace rivadov {

// Accepts only a name that stays inside the script folder: not empty, no leading dot (which rules
// out "." and ".."), no slash or backslash, and no control byte. Bytes from 0x80 up pass, so UTF-8
// names are kept.
bool IsPlainScriptName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The checks run in order and the first that fails names the reason; nullopt means the folder
// passed them all.
std::optional<std::string> ResumedPictureFolderProblem(const std::string& folder, const std::string& programFolder) {
  const std::string named = "the picture folder \"" + folder + "\"";
  if (folder.empty() || !IsAbsolutePath(folder)) return named + " is not a full path";
  if (!DirectoryExists(folder)) return named + " does not exist";
  if (!IsOwnFolder(folder)) return named + " is not a folder of your own";
  const std::optional<std::string> real = RealFilePath(folder);
  // A folder whose real path cannot be resolved is reported as missing too.
  if (!real) return named + " does not exist";
  if (*real == "/") return named + " is the root folder";
  if (IsHomeFolder(folder)) return named + " is your home folder itself";
  // Compares resolved paths, so a link to the program folder, or another spelling of it, is caught
  // as well.
  if (!programFolder.empty() && RealFilePath(programFolder) == real) return named + " is the program folder";
  return std::nullopt;
}

std::optional<std::string> RunTakeUpProblem(const Settings& config, const std::string& programFolder,
                                            const JournalRun& run) {
  return RunTakeUpProblem(config.scriptFolder.Get(), config.PictureFolder(), programFolder, run);
}

std::optional<std::string> RunTakeUpProblem(const std::string& scriptFolder, const std::string& savepath,
                                            const std::string& programFolder, const JournalRun& run) {
  // A run with no script name skips the script checks.
  if (!run.script.empty()) {
    if (!IsPlainScriptName(run.script))
      return "the run journal names the script \"" + run.script + "\", which is not a name of the script folder";
    if (!FileExists(scriptFolder + run.script + ".txt"))
      return "the script \"" + run.script + "\" is not in the script folder";
  }
  const auto kept = run.settings.find("savepath");
  // The picture folder saved in the run's settings wins over the current one, so a resume writes
  // where the run began.
  return ResumedPictureFolderProblem(kept != run.settings.end() ? kept->second : savepath, programFolder);
}

RecordedPictureStep StepForRecordedPicture(const JournalPicture& picture, const std::string& pictureFolder) {
  // A target outside the picture folder is refused whatever its state. A stored picture with a
  // target is checked on disk, and a waiting one with a target is adopted or fetched. A failed
  // picture, or one with no target, is fetched again.
  if (!picture.target.empty() && !IsPathInside(pictureFolder, picture.target)) return RecordedPictureStep::kRefuse;
  switch (picture.state) {
    case JournalState::kSkipped:
    case JournalState::kFilteredDate:
    case JournalState::kFilteredSize: return RecordedPictureStep::kSettled;
    case JournalState::kStored:
      return picture.target.empty() ? RecordedPictureStep::kFetch : RecordedPictureStep::kCheckStored;
    case JournalState::kWaiting:
      return picture.target.empty() ? RecordedPictureStep::kFetch : RecordedPictureStep::kAdoptOrFetch;
    case JournalState::kFailed: break;
  }
  return RecordedPictureStep::kFetch;
}

}  // namespace rivadov
