// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/watch_backend.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/settings.h"
#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/watch_runner.h"
#include "engine/watch_store.h"

namespace rivadov {
namespace {

// The watches of the program folder (the store the command line's `watch`
// keeps), opened at the first call.
class StoredWatches : public WatchBackend {
 public:
  explicit StoredWatches(Engine& engine) : engine_(engine) {}

  std::optional<std::vector<Watch>> List(std::string& problem) override {
    if (!Opened(problem)) return std::nullopt;
    std::vector<Watch> watches = store_.List();
    // A watch without a folder of its own writes into the settings' one.
    const std::string folder = engine_.Config().PictureFolder();
    for (Watch& watch : watches)
      if (watch.folder.empty()) watch.folder = folder;
    return watches;
  }

  std::optional<std::int64_t> Add(const std::string& input, const std::string& folder, std::int64_t everySeconds,
                                  std::string& problem) override {
    if (!Opened(problem)) return std::nullopt;
    Watch watch;
    watch.input = input;
    watch.folder = folder;
    watch.interval = everySeconds;
    // What shapes its output now, as a run of the journal keeps it.
    watch.settings = WatchSettingsOf(engine_.Config());
    const std::int64_t id = store_.Add(watch, static_cast<std::int64_t>(std::time(nullptr)));
    if (id == 0) {
      problem = store_.Problem();
      return std::nullopt;
    }
    return id;
  }

  bool Remove(std::int64_t id, std::string& problem) override {
    if (!Opened(problem)) return false;
    if (store_.Remove(id)) return true;
    problem = Unknown(id);
    return false;
  }

  bool SetPaused(std::int64_t id, bool paused, std::string& problem) override {
    if (!Opened(problem)) return false;
    if (store_.SetPaused(id, paused)) return true;
    problem = Unknown(id);
    return false;
  }

  WatchRunOutcome RunNow(std::int64_t id) override {
    WatchRunOutcome outcome;
    if (!Opened(outcome.problem)) return outcome;
    Engine& engine = engine_;
    WatchRunOptions options;
    // This worker is one of the engine's: it waits for the job it started
    // (the flags are set as the job starts), not for every worker to end.
    options.waitForJob = [&engine] {
      const EngineState& state = engine.State();
      while ((state.listingRunning || state.downloadRunning || state.batchRunning) && !engine.ShuttingDown())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    options.stopped = [&engine] { return engine.ShuttingDown(); };
    const WatchRunEnd end = RunWatch(engine_, store_, id, options);
    outcome.ran = end.ran;
    outcome.problem = end.why;
    outcome.run = end.result;
    return outcome;
  }

 private:
  bool Opened(std::string& problem) {
    std::lock_guard lock(openMutex_);
    if (store_.IsOpen()) return true;
    if (store_.Open(WatchStorePath(engine_.ProgramFolder()))) return true;
    problem = store_.Problem();
    return false;
  }
  std::string Unknown(std::int64_t id) const {
    return FormatText(engine_.ScreenText("watch_unknown", "there is no watch %s"), {std::to_string(id)});
  }

  Engine& engine_;
  std::mutex openMutex_;
  WatchStore store_;
};

}  // namespace

std::unique_ptr<WatchBackend> MakeWatchBackend(Engine& engine) { return std::make_unique<StoredWatches>(engine); }

}  // namespace rivadov
