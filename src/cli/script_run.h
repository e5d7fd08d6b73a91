// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What list, download and run-script share for a script author: --record DIR,
// --replay DIR and --trace, and the scope that gives the script host the
// recording or replaying network and the trace for one run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "script/answer_folder.h"
#include "script/fetch_recording.h"

namespace rivadov {
class ScriptHost;
}

namespace rivadov::cli {

struct ScriptRunOptions {
  std::optional<std::string> recordFolder;  // ANSI
  std::optional<std::string> replayFolder;  // ANSI
  bool trace = false;
};

// Takes --trace and, when `recording` allows them, --record DIR and --replay DIR
// (also --record=DIR) out of `args`, up to a "--". False with `error` for a
// missing folder or both at once.
bool TakeScriptRunOptions(std::vector<std::string>& args, bool recording, ScriptRunOptions& options,
                          std::string& error);

// For the length of one command: the host fetches through the recording or
// the replay, and reports each call into the program on standard error. The
// host gets its own network and trace back when the scope ends.
class ScriptRunScope {
 public:
  ScriptRunScope(ScriptHost& host, CliContext& ctx, std::string command);
  ~ScriptRunScope();
  ScriptRunScope(const ScriptRunScope&) = delete;
  ScriptRunScope& operator=(const ScriptRunScope&) = delete;

  // Starts the recording (a new one in its folder) or loads the replay. False,
  // with the reason on standard error, when it cannot.
  bool Begin(const ScriptRunOptions& options, bool replayCookies = true);
  // At the end of the run: names each fetch the replay had no answer for, and
  // a recording that could not keep everything. False when the command must
  // then end with status 1.
  bool Finish();

  // The fetches the replay could not answer, or the answers recorded.
  std::vector<FetchRequest> Missing() const;
  int Recorded() const;

 private:
  ScriptHost& host_;
  CliContext& ctx_;
  std::string command_;
  std::string folder_;
  std::shared_ptr<RecordingNetwork> recording_;
  std::shared_ptr<ReplayingNetwork> replay_;
  bool traced_ = false;
};

// A fetch as a person reads it: "gethtml GET http://...".
std::string DescribeFetch(const FetchRequest& request);

}  // namespace rivadov::cli
