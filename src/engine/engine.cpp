// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine.h"

#include "core/text_format.h"
#include "engine/host_globals.h"
#include "engine/report.h"
#include "script/script_network.h"

namespace rivadov {

Engine::Engine(AppOptions options)
    : AppContext(std::move(options)),
      nullPort_(*this),
      scripts_(*this, this, RegisterHostGlobals,
               [this](ScriptFailure kind, const std::string& text) { ReportScriptFailure(*this, kind, text); }) {
  // A page request of a script is abandoned when the engine abandons its
  // requests; a listing's script is stopped by its host (StopJob).
  // A page fetch that meets a site's wall waits while a person passes it.
  scripts_.SetFetchWatcher([this](const FetchRequest& request, const FetchAnswer& answer) {
    return PassWallOfFetch(*this, request, answer);
  });
}

Engine::~Engine() {
  Shutdown();
  CloseHistory();
  // A listing that was never downloaded leaves nothing to go on with.
  {
    std::lock_guard lock(journalMutex_);
    if (const std::int64_t unused = handOff_.UnusedNewRun(); unused != 0 && journal_ && journal_->IsOpen())
      journal_->Forget(unused);
  }
  CloseJournal();
}

void Engine::Shutdown() {
  if (workers_.Stopped()) return;
  ending_.Set();
  // As StopJob, without its reports: the window may be gone. What is under
  // way is abandoned at once, leaving no file.
  control_.End();
  scripts_.Interrupt();
  RequestCancelFlag() = true;
  // A script that waits for the browser goes on with nothing.
  bridge_.ReleaseAll();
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

RunJournal& Engine::Journal() {
  std::lock_guard lock(journalMutex_);
  OpenJournalLocked();
  if (!journalPruned_ && journal_->IsOpen()) {
    journalPruned_ = true;
    // Finished runs past their keeping time go when the journal is first used.
    if (const int days = Config().KeepRunsDays(); days > 0) journal_->Prune(days);
  }
  return *journal_;
}

void Engine::OpenJournalLocked() {
  if (journal_) return;
  journal_ = std::make_unique<RunJournal>();
  journal_->Open(JournalPath(ProgramFolder()));
}

void Engine::OpenJournalAhead() {
  std::lock_guard lock(journalMutex_);
  OpenJournalLocked();
}

RunJournal* Engine::UsableJournal() {
  RunJournal& journal = Journal();
  const bool usable = journal.IsOpen();
  const bool writeFailed = usable && journal.TakeFailureToReport();
  if (usable && !writeFailed) return &journal;
  {
    std::lock_guard lock(journalMutex_);
    if (journalReported_) return usable ? &journal : nullptr;
    journalReported_ = true;
  }
  const std::string format =
      journal.IsDamaged()
          ? ScreenText("tip_journal_damaged",
                       "The run journal %s is damaged (%s); remove it (the next run makes a new one). Runs go on "
                       "without it and cannot be continued after a stop.")
      : journal.IsRefused()
          ? ScreenText(
                "tip_journal_refused",
                "The run journal %s is not used: %s. Runs go on without it and cannot be continued after a stop.")
          : ScreenText("tip_journal_unusable",
                       "The run journal %s cannot be used (%s); if another copy of the program holds it, close that "
                       "one. Runs go on without it and cannot be continued after a stop.");
  ReportMessage(*this, FormatText(format, {journal.Path(), RefusalText(journal.Problem())}), kReportStatus);
  return usable ? &journal : nullptr;
}

void Engine::CloseJournal() {
  std::lock_guard lock(journalMutex_);
  journal_.reset();
  journalReported_ = false;
  journalPruned_ = false;
}

void Engine::SetWindowPort(WindowPort* port) { installedPort_.store(port, std::memory_order_release); }

WindowPort& Engine::Port() {
  WindowPort* port = installedPort_.load(std::memory_order_acquire);
  return port ? *port : nullPort_;
}

void Engine::SetTransferModesForTesting(TransferFunction direct, TransferFunction system) {
  std::lock_guard lock(transferModesMutex_);
  transferModes_ = {std::move(direct), std::move(system)};
}

Engine::TransferModes Engine::TransferModesForTesting() const {
  std::lock_guard lock(transferModesMutex_);
  return transferModes_;
}

}  // namespace rivadov
