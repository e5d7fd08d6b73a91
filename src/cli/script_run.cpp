// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/script_run.h"

#include <filesystem>
#include <ostream>

#include "cli/cli_window_port.h"
#include "cli/wall_watch.h"
#include "core/settings.h"
#include "platform/terminal.h"
#include "script/script_host.h"

namespace rivadov::cli {

// Walks `args` once, moving known options into `options` and keeping everything else in `rest`, in
// order. `args` is replaced only at the end, so on an error it is left as it came in.
bool TakeScriptRunOptions(std::vector<std::string>& args, bool recording, ScriptRunOptions& options,
                          std::string& error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The "--" itself and everything after it stay in `args` untouched.
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (arg == "--trace") {
      options.trace = true;
      continue;
    }
    if (arg == "--wait-walls") {
      options.waitWalls = true;
      // Plain --wait-walls sets no bound, even after an earlier --wait-walls=N.
      options.waitWallsSeconds = 0;
      continue;
    }
    if (arg.rfind("--wait-walls=", 0) == 0) {
      const std::string seconds = arg.substr(13);
      // At most 7 digits, so std::stoi cannot overflow, and at least 1. For example
      // "--wait-walls=90" waits up to 90 seconds, while "--wait-walls=0" is an error.
      if (seconds.empty() || seconds.size() > 7 || seconds.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(seconds) < 1) {
        error = "--wait-walls= takes a whole number of seconds from 1, not \"" + seconds + "\"";
        return false;
      }
      options.waitWalls = true;
      options.waitWallsSeconds = std::stoi(seconds);
      continue;
    }
    std::optional<std::string>* target = nullptr;
    // The part before '=' picks the option, so "--record=DIR" and "--record DIR" both match but
    // "--recording" does not. Without `recording`, both options pass through to the command.
    std::string name = arg.substr(0, arg.find('='));
    if (recording && name == "--record") target = &options.recordFolder;
    if (recording && name == "--replay") target = &options.replayFolder;
    if (!target) {
      rest.push_back(arg);
      continue;
    }
    std::string value;
    // A value after '=' is used first; otherwise the next argument is taken. "--record=" with
    // nothing after it is refused like a missing folder.
    if (arg.size() > name.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = name + " needs a folder";
      return false;
    }
    if (value.empty()) {
      error = name + " needs a folder";
      return false;
    }
    *target = FromTerminal(value);
  }
  // Checked after all arguments, so the order they were given in does not matter.
  if (options.recordFolder && options.replayFolder) {
    error = "--record and --replay cannot be used together";
    return false;
  }
  args = std::move(rest);
  return true;
}

std::string DescribeFetch(const FetchRequest& request) {
  std::string text = std::string(FetchKindName(request.kind)) + " " + request.method + " " + request.address;
  // Only a non-empty body adds its size, e.g. " (with a request body of 12 bytes)".
  if (!request.body.empty()) text += " (with a request body of " + std::to_string(request.body.size()) + " bytes)";
  return text;
}

ScriptRunScope::ScriptRunScope(ScriptHost& host, CliContext& ctx, std::string command)
    : host_(host), ctx_(ctx), command_(std::move(command)) {}

ScriptRunScope::~ScriptRunScope() {
  // The wall watch ends first. The host's network and trace sink are reset only when Begin set
  // them.
  wallWatch_.reset();
  if (recording_ || replay_) host_.SetNetwork(nullptr);
  if (traced_) host_.SetTraceSink(nullptr);
}

bool ScriptRunScope::Begin(const ScriptRunOptions& options, bool replayCookies) {
  // Without an engine no wall watch is made.
  if (options.waitWalls && ctx_.engine)
    wallWatch_ = std::make_unique<CliWallWatch>(*ctx_.engine, std::chrono::seconds(options.waitWallsSeconds));
  if (options.trace) {
    CliContext* ctx = &ctx_;
    // The sink captures the context by pointer, and the destructor clears the sink. Lines go to
    // the port when there is one; otherwise they go to standard error with tabs kept and a flush
    // after each line.
    host_.SetTraceSink([ctx](const ScriptCallTrace& call) {
      const std::string line = "trace: " + FormatTraceLine(call);
      if (ctx->port) ctx->port->PrintTrace(line);
      else ctx->err << ToTerminalEscaped(line, TerminalKeep::kTabs) << std::endl;
    });
    traced_ = true;
  }
  if (options.recordFolder) {
    folder_ = *options.recordFolder;
    auto store = std::make_shared<FolderAnswerStore>(folder_);
    // A failure here returns with the trace and the wall watch already in place; the destructor
    // removes them.
    if (!store->Begin()) {
      ctx_.err << "rivadov-cli " << command_ << ": cannot record: " << ToTerminal(store->Error()) << "\n";
      return false;
    }
    // Fetches go to the live network, and each answer is written to the store.
    recording_ = std::make_shared<RecordingNetwork>(MakeLiveNetwork(), store);
    host_.SetNetwork(recording_);
  } else if (options.replayFolder) {
    folder_ = *options.replayFolder;
    // The replay loads all answers at once. A folder that cannot be loaded ends Begin with false
    // before the host's network is touched.
    FolderAnswerStore store(folder_);
    std::vector<RecordedAnswer> answers;
    std::string error;
    if (!store.Load(answers, error)) {
      ctx_.err << "rivadov-cli " << command_ << ": cannot replay: " << ToTerminal(error) << "\n";
      return false;
    }
    // With replayCookies false the sink is empty, so replayed cookies are not stored.
    replay_ = std::make_shared<ReplayingNetwork>(std::move(answers),
                                                 replayCookies ? ReplayingNetwork::CookieSink(StoreReplayedCookies)
                                                               : ReplayingNetwork::CookieSink());
    host_.SetNetwork(replay_);
  }
  return true;
}

bool ScriptRunScope::Finish() {
  bool ok = true;
  // Finish does not stop at the first problem, so an incomplete recording and every missing fetch
  // are all reported.
  if (recording_ && recording_->Failed()) {
    ctx_.err << "rivadov-cli " << command_ << ": the recording in " << ToTerminal(folder_)
             << " is not complete: some answers could not be written (see the log)\n";
    ok = false;
  }
  if (replay_) {
    for (const FetchRequest& missing : replay_->Missing()) {
      ctx_.err << "rivadov-cli " << command_ << ": not in the recording " << ToTerminal(folder_) << ": "
               << ToTerminalEscaped(DescribeFetch(missing)) << "\n";
      ok = false;
    }
  }
  return ok;
}

std::vector<FetchRequest> ScriptRunScope::Missing() const {
  // Empty when not replaying, just as Recorded gives 0 when not recording.
  return replay_ ? replay_->Missing() : std::vector<FetchRequest>();
}

int ScriptRunScope::Recorded() const { return recording_ ? recording_->Recorded() : 0; }

TextEncoding ScriptFileEncoding(Settings& config, const std::string& path) {
  // Reads the catalogue as already loaded and does not load it. Files that are not .txt, files
  // outside the script folder, and stems that no UTF-8 entry names all get GBK.
  const std::filesystem::path file(path);
  std::error_code ec;
  if (file.extension() != ".txt" ||
      !std::filesystem::equivalent(std::filesystem::absolute(file, ec).parent_path(), config.scriptFolder.Get(), ec))
    return TextEncoding::kGbk;
  const std::string stem = file.stem().string();
  for (const ScriptEntry& entry : config.catalogue.Snapshot())
    if (entry.name == stem && entry.IsUtf8()) return TextEncoding::kUtf8;
  return TextEncoding::kGbk;
}

}  // namespace rivadov::cli
