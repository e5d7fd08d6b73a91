// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal: every download run as it goes, in "journal.db" (SQLite, WAL,
// mode 0600) in the program folder, so that a run a crash, a kill or a closed
// window ended can go on without listing its input again.
//
// A run keeps its input, its script, the settings that shape what it writes,
// the answers the album listing's page fetches got (so that a resume rebuilds
// the script's state without asking the site), its albums with their records
// and ticks, and each album's pictures with the name the run gave them and
// what became of them. Writes are gathered in transactions that are committed
// a second after they begin (by a timer, whatever comes next) and whenever the
// caller asks (the end of a listing, of each album, of the run), so a crash
// loses at most the last second, and another running copy of the program
// that shares the journal never waits longer than that to write.
//
// A listing's answers are kept once by their content (a page asked again and
// again, or by several runs, is one body), each at most the page cap, and a
// run's together at most kMaxRunAnswerBytes: beyond that the run keeps no
// more of them, and a resume asks the site for what it lacks. A resume reads
// them one at a time, as its fetches need them.
//
// All texts are UTF-8, kept as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/database_file.h"
#include "engine/script_values.h"
#include "script/fetch_recording.h"

namespace rivadov {

// What became of a picture of a run.
enum class JournalState { kWaiting, kStored, kSkipped, kFilteredDate, kFilteredSize, kFailed };
const char* JournalStateName(JournalState state);
std::optional<JournalState> JournalStateFromName(const std::string& name);

// The album's record as the listing gave it (the values of AddOneAlbum).
struct JournalAlbum {
  int number = 0;  // 1, 2, ...
  std::string name, address, coverUrl, countText, dateText;
  std::int32_t count = -1;
  ScriptValues kept;  // text1, text6, text7, text8, number10
  bool ticked = true;
  bool picturesListed = false;  // its pictures are in the journal
  bool ended = false;           // every picture's turn is over
  std::string folder;           // the album folder the run made or used
  bool folderMade = false;      // the run made it (and removes it if the album ends empty)
};

struct JournalPicture {
  int album = 0;
  int number = 0;  // k: 1, 2, ... in the album
  std::string name, url, fallbackUrl, dateText;
  ScriptValues kept;  // text1, text6, text7
  std::string target;  // the file the run named it (empty until named)
  JournalState state = JournalState::kWaiting;
  std::string reason;  // why it was not stored
  std::uint64_t bytes = 0;
};

// A run as the journal keeps it.
struct JournalRun {
  std::int64_t id = 0;
  std::int64_t started = 0;  // seconds since 1970
  std::int64_t ended = 0;    // 0 while it runs or was cut off
  std::string state;         // "unfinished", "finished" or "stopped"
  std::string input, params, script, subFolder;
  std::int32_t albumLimit = 0;
  // The settings that shape what the run writes (key -> value text).
  std::map<std::string, std::string> settings;
  // When a part of the run last began or an album of it ended (0: never
  // since it began).
  std::int64_t touched = 0;
};

// The run's answers together never pass this (beyond it the run keeps no more).
inline constexpr std::uint64_t kMaxRunAnswerBytes = std::uint64_t{64} << 20;

// The time after which Prune(days) removes the run: `days` after it began,
// was taken up again, ended an album or ended, whichever was last.
std::int64_t RunPrunedAfter(const JournalRun& run, int days);

// One line of `runs`: a run and its counts.
// `waiting` counts the pictures of the ticked albums the run has not reached
// yet too (by the count their listing gave).
struct JournalRunSummary {
  JournalRun run;
  int stored = 0, waiting = 0, failed = 0, albums = 0;
};

class RunJournal {
 public:
  RunJournal() = default;
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Opens (creating when missing) the journal at `path`. False when it
  // cannot be opened: Problem() says why, IsDamaged() whether the file itself
  // is damaged, IsRefused() whether it is not the person's own (a link,
  // another user's, ...: see DatabaseFile::Open); the journal then keeps nothing
  // and the program goes on. A write waits up to `busyWait` while another
  // running copy of the program writes.
  bool Open(const std::string& path, std::chrono::milliseconds busyWait = kDatabaseBusyWait);
  void Close();
  bool IsOpen() const;
  std::string Path() const;
  bool IsDamaged() const;
  bool IsRefused() const;
  std::string Problem() const;
  // True the first time a write has failed since Open (say it once, go on).
  bool TakeFailureToReport();

  // --- writing a run (the job's thread) ---
  // A new run; 0 when it could not be written.
  std::int64_t BeginRun(const JournalRun& run);
  // The script that listed, and the sub-folder it asked for.
  void SetScript(std::int64_t run, const std::string& script);
  void SetSubFolder(std::int64_t run, const std::string& subFolder);
  // Replaces the run's settings (the date filters' cut-offs join them once
  // the run has computed them).
  void SetSettings(std::int64_t run, const std::map<std::string, std::string>& settings);
  // An answer of the listing's page fetches, in the order they came. False
  // when it is not kept: longer than the page cap, past the run's
  // kMaxRunAnswerBytes (AnswersCapped then says so), or not written.
  bool AddAnswer(std::int64_t run, const FetchRequest& request, const FetchAnswer& answer);
  // Whether an answer of run `run` was left out for the run's cap since the
  // journal was opened: its listing will be asked again on resume.
  bool AnswersCapped(std::int64_t run) const;
  // A part of the run begins again (it is taken up after a stop or a kill):
  // its keeping time starts again.
  void Touch(std::int64_t run);
  void AddAlbum(std::int64_t run, const JournalAlbum& album);
  void SetTicked(std::int64_t run, int album, bool ticked);
  // The album's pictures as its script listed them (numbered 1, 2, ... in order).
  void SetPictures(std::int64_t run, int album, const std::string& folder, const std::vector<JournalPicture>& pictures);
  // The same, committed at once. `held` is called as soon as the journal is
  // this call's, before anything is written: what any thread writes after
  // `held` returned comes after these pictures.
  void SetPicturesCommitted(std::int64_t run, int album, const std::string& folder,
                            const std::vector<JournalPicture>& pictures, const std::function<void()>& held);
  // The run is about to make the album's folder `folder`: it is the run's,
  // to be removed if the album ends without a picture (whichever part of the
  // run ends it).
  void SetFolderMade(std::int64_t run, int album, const std::string& folder);
  // The file a picture is to be stored as, fixed before its transfer begins.
  void SetTarget(std::int64_t run, int album, int picture, const std::string& target);
  void SetPictureState(std::int64_t run, int album, int picture, JournalState state, const std::string& reason,
                       std::uint64_t bytes);
  void EndAlbum(std::int64_t run, int album);
  // "finished" or "stopped"; the run keeps everything for a later look.
  void EndRun(std::int64_t run, const std::string& state);
  // Commits what was written (the end of a listing, of an album, of a run).
  bool Flush();
  // An AnswerStore that keeps the answers of run `run` here (a listing
  // recorded as it goes).
  std::shared_ptr<AnswerStore> AnswersOf(std::int64_t run);

  // --- which running copy downloads a run ---
  // Claims run `run` for this process until EndRun, Forget or Close (a new run
  // is claimed by BeginRun). Nothing when it is this process's now; else the
  // number of the living process that downloads it.
  std::optional<long> ClaimRun(std::int64_t run);
  // The living process other than this one that downloads run `run`; nothing
  // when none does. Claims nothing.
  std::optional<long> DownloadingProcess(std::int64_t run);

  // --- reading ---
  std::vector<JournalRunSummary> Runs();
  std::optional<JournalRun> LoadRun(std::int64_t run);
  // The newest run that is not finished (unfinished or stopped); 0 when none.
  std::int64_t NewestUnfinished();
  std::vector<JournalAlbum> Albums(std::int64_t run);
  std::vector<JournalPicture> Pictures(std::int64_t run, int album);
  // Every answer kept of the run (those a damaged or edited journal holds
  // beyond the caps are left out).
  std::vector<RecordedAnswer> Answers(std::int64_t run);
  // The same, one at a time as a resume's fetches need them.
  std::unique_ptr<RecordedAnswerSource> AnswerSource(std::int64_t run);
  // The pictures an album of this address had when it was last listed by a
  // run older than run `run` that `comparable` accepts (every older run when
  // empty; it is called with the journal held and must not call it): each
  // picture's address with the file that run stored it as (empty when it
  // did not store it). Nullopt when no such run listed it.
  std::optional<std::map<std::string, std::string>> PicturesListedBefore(
      const std::string& albumAddress, std::int64_t run,
      const std::function<bool(const JournalRun&)>& comparable = nullptr);

  // --- keeping it small ---
  bool Forget(std::int64_t run);
  int ForgetFinished();
  // Removes the runs, finished or not, that nothing happened to for more than
  // `days` days (RunPrunedAfter); the number removed.
  int Prune(int days);
  // The bytes the journal holds on disk (with its write-ahead log).
  std::uint64_t SizeOnDisk() const;

 private:
  bool OpenLocked(const std::string& path, std::chrono::milliseconds busyWait);
  void ReleaseRunLocked(std::int64_t run);
  void CloseLocked();
  void SetPicturesLocked(std::int64_t run, int album, const std::string& folder,
                         const std::vector<JournalPicture>& pictures);
  // Removes the answer bodies no answer names any more.
  void DropUnusedBodiesLocked();
  // The bytes of answers run `run` keeps (each body once), read once.
  std::uint64_t& AnswerBytesLocked(std::int64_t run);
  std::optional<FetchAnswer> AnswerLocked(std::int64_t run, std::int64_t seq);
  friend class JournalAnswerSource;

  mutable std::mutex mutex_;
  std::map<std::int64_t, std::int64_t> nextAnswer_;  // run -> the next answer's number
  std::map<std::int64_t, std::uint64_t> answerBytes_;  // run -> its answers' bytes (AnswerBytesLocked)
  std::set<std::int64_t> capped_;  // runs that left an answer out for their cap
  std::set<std::int64_t> claimed_;                   // the runs this journal claimed
  // The file; its timer commits a transaction a second after its start
  // (last: it goes first).
  DatabaseFile file_{[this] { Flush(); }};
};

// The journal's file in a program folder.
std::string JournalPath(const std::string& programFolder);
// The file whose locks say which running copy downloads which run, beside the journal.
std::string RunClaimsPath(const std::string& journalPath);

}  // namespace rivadov
