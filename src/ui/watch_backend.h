// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's Watched page needs of the watches: the list (the store's
// own watches with their results), adding, pausing, removing, and one run
// now. Every call reads or writes the watch store (and a run the network), so
// the page makes them on a worker, never on the window thread; an
// implementation may be called from several workers at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/watch_store.h"

namespace rivadov {

class Engine;

// The result of a run started from the window.
struct WatchRunOutcome {
  bool ran = false;      // false: it could not run (`problem` says why)
  std::string problem;
  WatchResult run;
};

class WatchBackend {
 public:
  virtual ~WatchBackend() = default;
  // Every watch, oldest first, each with its results newest first; a watch
  // without a folder of its own has the settings' picture folder (where its
  // pictures go). Nullopt when the store cannot be read (`problem` says why).
  virtual std::optional<std::vector<Watch>> List(std::string& problem) = 0;
  // A new watch of `input` into `folder`, every `everySeconds`, of all its
  // albums, those that appear later too; its number, or nullopt (`problem`).
  virtual std::optional<std::int64_t> Add(const std::string& input, const std::string& folder,
                                          std::int64_t everySeconds, std::string& problem) = 0;
  virtual bool Remove(std::int64_t id, std::string& problem) = 0;
  virtual bool SetPaused(std::int64_t id, bool paused, std::string& problem) = 0;
  // Runs the watch now (on the calling worker) and records its result.
  virtual WatchRunOutcome RunNow(std::int64_t id) = 0;
};

// The watches of `engine`'s program folder.
std::unique_ptr<WatchBackend> MakeWatchBackend(Engine& engine);

}  // namespace rivadov
