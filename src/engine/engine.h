// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The engine: everything a running program holds, in one object that each
// front end makes and owns (rivadov, rivadov-cli, each test). On its program
// context (core/app_context.h: folder, settings, product record, language
// packs, log, the children's reaper, the box) it adds the script host with the
// global functions of every script state, the jobs' texts and counters, the
// download control, the journal hand-off, the browser bridge, the album, photo
// and web picture lists and the shown albums with their sort, the input
// history, the download history, the host throttle, the window port the front
// end installs, and the workers of its jobs.
//
// The jobs and the window reach this state through the engine they are given
// (site scripts through their Lua state: EngineOf in host_globals.h), never
// through anything process-wide, so two engines in one process share no list,
// script state, history or log. When the engine goes it stops what runs (as
// StopJob does, transfers and page requests abandoned, browser waits released)
// and joins every thread it started.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/app_context.h"
#include "engine/album_records.h"
#include "engine/browser_bridge.h"
#include "engine/download_control.h"
#include "engine/download_history.h"
#include "engine/engine_state.h"
#include "engine/host_throttle.h"
#include "engine/input_history.h"
#include "engine/journal_hand_off.h"
#include "engine/run_journal.h"
#include "engine/wall_gate.h"
#include "engine/window_port.h"
#include "engine/workers.h"
#include "script/script_host.h"

namespace rivadov {

class Engine : public AppContext {
 public:
  // Builds the engine for a program folder (see AppOptions); reads nothing
  // until Start (AppContext::Start).
  explicit Engine(AppOptions options);
  // Shutdown, then every record in reverse order.
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Stops every job and joins its thread: the job is stopped as StopJob does it
  // (quietly: nothing is reported), its transfers and page requests are
  // abandoned, every browser wait and pause released, and no worker starts
  // afterwards. The window port must answer at once by then (the desktop
  // closes it first). Idempotent.
  void Shutdown();
  bool ShuttingDown() const { return workers_.Stopped(); }
  // Set when Shutdown begins: a job that waits or loops on its own (the
  // delete switch's retries) ends when it is set.
  ManualResetEvent& Ending() { return ending_; }

  // The jobs' texts and counters.
  EngineState& State() { return state_; }
  const EngineState& State() const { return state_; }
  // Pause, continue and stop of the download, the job's stop, the transfers'
  // cancel and the quit.
  DownloadControl& Control() { return control_; }
  const DownloadControl& Control() const { return control_; }
  // How a journal run passes from the listing to the download.
  JournalHandOff& RunHandOff() { return handOff_; }
  // A script's requests to the embedded browser and their answers.
  BrowserBridge& Bridge() { return bridge_; }
  ScriptHost& Scripts() { return scripts_; }

  // The Album list (every album of the listing, in listing order), the shown
  // albums (in shown order: a sort or a search rebuilds it), the photo list of
  // the album being downloaded and the web picture list of the page grab.
  AlbumList& Albums() { return albums_; }
  AlbumList& ShownAlbums() { return shownAlbums_; }
  PhotoList& Photos() { return photos_; }
  PhotoList& WebPictures() { return webPictures_; }
  AlbumSort& Sort() { return sort_; }

  InputHistory& Inputs() { return inputs_; }
  // The download history of the program folder ("history.db"), opened on first use.
  DownloadHistory& History();
  // Closes it; the next use opens it again.
  void CloseHistory();
  // The run journal of the program folder ("journal.db"), opened on first use.
  RunJournal& Journal();
  // The journal when it can keep runs; else null, and the first time the reason
  // (its file, what is wrong, the fix) is written to the log and status line.
  // The job goes on without it.
  RunJournal* UsableJournal();
  void CloseJournal();
  // Opens the journal's file ahead of its first use, from any thread (at a
  // first start this makes it); its old runs are pruned at its first use, when
  // the settings are loaded.
  void OpenJournalAhead();
  HostThrottle& Throttle() { return throttle_; }
  // Where work waits while a person passes a site's wall (wall_gate.h); the
  // front end installs its WallPort there.
  WallGate& Walls() { return walls_; }
  Workers& Jobs() { return workers_; }

  // The window port the front end installs (null: none). The port must stay
  // until the engine has shut down or another is installed.
  void SetWindowPort(WindowPort* port);
  bool HasWindowPort() const { return installedPort_.load() != nullptr; }
  // The installed port, or one without a window (NullWindowPort).
  WindowPort& Port();
  FramePort& Frame() { return Port(); }
  AlbumPort& AlbumView() { return Port(); }
  BrowserPort& Browser() { return Port(); }

  // Tests only: the two picture transfer modes (transfers.h) in place of the
  // real ones, so that the retry ladder can be shown without real servers on
  // port 443 or 80; an empty function: the real one.
  using TransferFunction = std::function<std::int32_t(const std::string& url, const std::string& target)>;
  struct TransferModes {
    TransferFunction direct, system;
  };
  void SetTransferModesForTesting(TransferFunction direct, TransferFunction system);
  TransferModes TransferModesForTesting() const;

  // Only one update check runs at a time; a request while one runs is dropped.
  std::mutex& UpdateCheckRunning() { return updateCheckRunning_; }

 private:
  void OpenJournalLocked();  // journalMutex_ held

  EngineState state_;
  DownloadControl control_;
  JournalHandOff handOff_;
  BrowserBridge bridge_;
  ManualResetEvent ending_;
  NullWindowPort nullPort_;
  std::atomic<WindowPort*> installedPort_{nullptr};
  AlbumList albums_;
  AlbumList shownAlbums_;
  PhotoList photos_;
  PhotoList webPictures_;
  AlbumSort sort_;
  InputHistory inputs_;
  HostThrottle throttle_;
  WallGate walls_;
  std::mutex updateCheckRunning_;
  mutable std::mutex transferModesMutex_;
  TransferModes transferModes_;
  std::mutex historyMutex_;
  std::unique_ptr<DownloadHistory> history_;
  std::mutex journalMutex_;
  std::unique_ptr<RunJournal> journal_;
  bool journalReported_ = false;
  bool journalPruned_ = false;
  ScriptHost scripts_;
  // Last: its threads are joined (Shutdown) before anything above goes.
  Workers workers_;
};

}  // namespace rivadov
