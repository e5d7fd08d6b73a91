// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine.h"

#include "engine/host_globals.h"

namespace rivadov {

Engine::Engine(AppOptions options)
    : AppContext(std::move(options)),
      nullPort_(*this),
      scripts_(*this, this, RegisterHostGlobals,
               [this](ScriptFailure kind, const std::string& text) { ReportScriptFailure(*this, kind, text); }) {
  // A page request of a script is abandoned when the engine abandons its
  // requests; a listing's script is stopped by its host (StopJob).
}

Engine::~Engine() {
  Shutdown();
  CloseHistory();
}

void Engine::Shutdown() {
  if (workers_.Stopped()) return;
  ending_.Set();
  // As StopJob, without its reports: the window may be gone.
  state_.jobStopped = true;
  scripts_.Interrupt();
  state_.downloadState = kDownloadStopped;
  state_.resume.Set();
  // What is under way is abandoned at once, leaving no file.
  cancelTransfers_ = true;
  RequestCancelFlag() = true;
  // A script that waits for the browser goes on with nothing.
  state_.navigationEvent.Set();
  state_.sourceEvent.Set();
  state_.scriptEvent.Set();
  workers_.StopAndJoin();
}

DownloadHistory& Engine::History() {
  std::lock_guard lock(historyMutex_);
  if (!history_) {
    history_ = std::make_unique<DownloadHistory>();
    history_->Open(ProgramFolder() + kDownloadHistoryFileName);
  }
  return *history_;
}

void Engine::CloseHistory() {
  std::lock_guard lock(historyMutex_);
  history_.reset();
}

void Engine::SetWindowPort(WindowPort* port) { installedPort_.store(port, std::memory_order_release); }

WindowPort& Engine::Port() {
  WindowPort* port = installedPort_.load(std::memory_order_acquire);
  return port ? *port : nullPort_;
}

}  // namespace rivadov
