// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/watch_backend.h"

#include "engine/engine.h"

namespace rivadov {
namespace {

// Until the watch store is part of the engine: an empty list, and every
// change refused with the reason.
class NoWatchStore : public WatchBackend {
 public:
  explicit NoWatchStore(Engine& engine) : engine_(engine) {}
  std::optional<std::vector<WatchView>> List(std::string&) override { return std::vector<WatchView>(); }
  std::optional<std::int64_t> Add(const std::string&, const std::string&, std::int64_t, std::string& problem) override {
    problem = Missing();
    return std::nullopt;
  }
  bool Remove(std::int64_t, std::string& problem) override {
    problem = Missing();
    return false;
  }
  bool SetPaused(std::int64_t, bool, std::string& problem) override {
    problem = Missing();
    return false;
  }
  WatchRunOutcome RunNow(std::int64_t) override {
    WatchRunOutcome outcome;
    outcome.problem = Missing();
    return outcome;
  }

 private:
  std::string Missing() const { return engine_.ScreenText("watch_store_missing", "没有关注列表"); }
  Engine& engine_;
};

}  // namespace

std::unique_ptr<WatchBackend> MakeWatchBackend(Engine& engine) { return std::make_unique<NoWatchStore>(engine); }

}  // namespace rivadov
