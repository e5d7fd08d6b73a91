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
#include "platform/codepage.h"
#include "script/answer_folder.h"
#include "script/fetch_recording.h"

namespace rivadov {
class Settings;
class ScriptHost;
}

namespace rivadov::cli {

class CliWallWatch;

struct ScriptRunOptions {
  std::optional<std::string> recordFolder;
  std::optional<std::string> replayFolder;
  bool trace = false;
  // --wait-walls[=SECONDS]: a site's wall waits for someone to pass it (the
  // cookie file changes) instead of failing; SECONDS bounds the wait (0: none).
  bool waitWalls = false;
  int waitWallsSeconds = 0;
};

// Takes --trace, --wait-walls[=SECONDS] and, when `recording` allows them,
// --record DIR and --replay DIR (also --record=DIR) out of `args`, up to a
// "--". False with `error` for a missing folder or both at once, or a bound
// that is not a whole number of seconds from 1.
bool TakeScriptRunOptions(std::vector<std::string>& args, bool recording, ScriptRunOptions& options,
                          std::string& error);

// For the length of one command: the host fetches through the recording or
// the replay, reports each call into the program on standard error, and with
// --wait-walls the engine's walls wait for the cookie file. The host gets its
// own network and trace back when the scope ends.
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
  std::unique_ptr<CliWallWatch> wallWatch_;
};

// A fetch as a person reads it: "gethtml GET http://...".
std::string DescribeFetch(const FetchRequest& request);

// The encoding of the script file at `path`: UTF-8 when it is a file of the
// script folder whose catalogue entry says so, else GBK (as the listing reads it).
TextEncoding ScriptFileEncoding(Settings& config, const std::string& path);

}  // namespace rivadov::cli
