// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// WatchedPage: the window's "Watched" page ("pageWatch.xml", page 4 of
// `tabSwitch`, its tab `btnWatchPage`). The input of the album page becomes a
// watch with its interval; each watch is one row ("watchitem.xml"): its input,
// its interval and state, its last result ("failed three times: …",
// "blocked by a verification page: …"), its earlier runs, and the buttons run
// now, pause/resume, open its folder and remove. A watch whose last run brought
// pictures after the person last looked at the page is marked new; when a run
// (from the window or from the timer, seen at the next look at the store)
// brings new pictures the tray says "12 new pictures from SHOP", and a click on
// that notice opens the watch's folder.
//
// Every read and write of the store and every run is made on a worker; the
// results come back to the window thread, where the rows are changed. The
// window builds the page with its layout, calls Bind once the tree exists and
// hands it every notification first (Notify answers true for its own).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/watch_store.h"
#include "toolkit/notify.h"
#include "ui/watch_backend.h"

namespace rivadov {

class AlbumWindow;
class Combo;
class Container;
class Control;
class Engine;
class PaintManager;

class WatchedPage {
 public:
  // The page index of `tabSwitch`.
  static constexpr int kPageIndex = 4;
  // The intervals the page offers, in seconds; the default is one day.
  static const std::int64_t kIntervals[6];
  static constexpr int kDefaultInterval = 4;

  WatchedPage(Engine& engine, AlbumWindow& window, PaintManager* manager, std::unique_ptr<WatchBackend> backend);
  ~WatchedPage();
  WatchedPage(const WatchedPage&) = delete;
  WatchedPage& operator=(const WatchedPage&) = delete;

  // Finds the page's controls, fills the interval list, reads what the person
  // last looked at and the watches (on a worker), and from then on looks at
  // the store again every minute (runs of the timer show up there).
  void Bind();
  // The page's words in the chosen pack, the rows' included.
  void ApplyLanguageTexts();
  // The tab button and the page's own buttons; true when it took `msg`.
  bool Notify(const Notification& msg);

  // --- what the buttons do (window thread; the work goes to a worker) ---
  // The album page's input as a new watch with the chosen interval.
  void AddCurrentInput();
  void RunNow(std::int64_t id);
  void PauseOrResume(std::int64_t id);
  void Remove(std::int64_t id);
  void OpenFolder(std::int64_t id);
  // Reads the watches again (a worker), then shows them.
  void Refresh();

  // Another store behind the page (tests); the watches are read again.
  void SetBackend(std::unique_ptr<WatchBackend> backend);

  // --- what the tests look at ---
  const std::vector<Watch>& Watches() const { return watches_; }
  // The row of a watch (null without one).
  Container* RowOf(std::int64_t id) const;
  bool IsMarkedNew(std::int64_t id) const;
  bool IsRunning(std::int64_t id) const { return running_.count(id) > 0; }
  // Store reads, writes and runs still under way.
  int Pending() const { return pending_; }
  // How many times the watches were read and shown.
  int Refreshes() const { return refreshes_; }

 private:
  // Runs `work` on a worker and then `done` with its result on the window
  // thread (dropped once the page has gone).
  void InBackground(std::function<std::function<void()>()> work);
  void ShowWatches(std::vector<Watch> watches);
  void UpdateRow(Container* row, const Watch& watch);
  Container* MakeRow(const Watch& watch);
  void UpdateEmptyHint();
  void UpdateInputLine();
  void SetNote(const std::string& text);
  // Notices for the runs that ended since the watches were last read.
  void NoticeNewRuns(const std::vector<Watch>& watches);
  // The page was left: what it showed has been seen.
  void MarkAllSeen();
  void SaveSeen();
  void FillIntervals();
  std::string IntervalText(std::int64_t seconds) const;
  std::string StateText(const Watch& watch) const;
  std::string ResultText(const Watch& watch) const;
  std::string RunsText(const Watch& watch) const;
  std::string RunsToolTip(const Watch& watch) const;
  std::string ShortName(const Watch& watch) const;
  const Watch* Find(std::int64_t id) const;
  std::int64_t RowId(Control* sender) const;
  std::string SeenFile() const;

  Engine& engine_;
  AlbumWindow& window_;
  PaintManager* manager_;
  std::shared_ptr<WatchBackend> backend_;
  // The context of the results posted back: they go with the page.
  QObject context_;
  QTimer lookAgain_;

  QPointer<Control> tab_;
  QPointer<Control> page_;
  QPointer<QObject> visibility_;  // watches the page being shown and hidden
  QPointer<Container> list_;
  QPointer<Control> hint_;
  QPointer<Control> note_;
  QPointer<Control> inputLine_;
  QPointer<Combo> intervals_;
  QPointer<Control> addButton_;

  std::vector<Watch> watches_;
  std::map<std::int64_t, QPointer<Container>> rows_;
  std::set<std::int64_t> running_;
  // The time of the newest run of each watch when the store was last read
  // (none before the first read: what was there at start is no news).
  std::optional<std::map<std::int64_t, std::int64_t>> lastRunKnown_;
  // The time of the newest run the person has seen, by watch (kept in the
  // program folder); a newer run that brought pictures is marked new.
  std::map<std::int64_t, std::int64_t> seen_;
  bool seenLoaded_ = false;
  bool pageShown_ = false;
  int pending_ = 0;
  int refreshes_ = 0;
  bool reading_ = false;    // a read of the watches is under way
  bool readAgain_ = false;  // and another was asked for meanwhile
};

}  // namespace rivadov
