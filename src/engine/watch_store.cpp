// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/watch_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/run_claims.h"

namespace rivadov {
namespace {

// Numbers are never given twice (AUTOINCREMENT): a removed watch's number
// does not come back as another's, in a list a person remembers or a claim.
const char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS watches ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  input TEXT NOT NULL,"
    "  script TEXT NOT NULL DEFAULT '',"
    "  folder TEXT NOT NULL DEFAULT '',"
    "  every INTEGER NOT NULL,"
    "  paused INTEGER NOT NULL DEFAULT 0,"
    "  created INTEGER NOT NULL,"
    "  last_run INTEGER NOT NULL DEFAULT 0,"
    "  next_due INTEGER NOT NULL,"
    "  failures INTEGER NOT NULL DEFAULT 0,"
    "  last_reason TEXT NOT NULL DEFAULT '',"
    "  wall TEXT NOT NULL DEFAULT '',"
    "  pending_run INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS watch_albums ("
    "  watch INTEGER NOT NULL,"
    "  position INTEGER NOT NULL,"
    "  album TEXT NOT NULL,"
    "  PRIMARY KEY (watch, position));"
    "CREATE TABLE IF NOT EXISTS watch_settings ("
    "  watch INTEGER NOT NULL,"
    "  key TEXT NOT NULL,"
    "  value TEXT NOT NULL,"
    "  PRIMARY KEY (watch, key));"
    "CREATE TABLE IF NOT EXISTS watch_results ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  watch INTEGER NOT NULL,"
    "  ended INTEGER NOT NULL,"
    "  outcome TEXT NOT NULL,"
    "  new INTEGER NOT NULL, there INTEGER NOT NULL, gone INTEGER NOT NULL,"
    "  new_albums INTEGER NOT NULL, failed INTEGER NOT NULL,"
    "  reason TEXT NOT NULL, wall TEXT NOT NULL, run INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS watch_results_watch ON watch_results (watch, seq);";

// Columns are read by position in WatchFromRow, so their order here must match its indices 0 to
// 12; List and Get append their own ORDER BY or WHERE clause to this text.
const char kWatchColumns[] =
    "SELECT id, input, script, folder, every, paused, created, last_run, next_due, failures, last_reason, wall, "
    "pending_run FROM watches";

// Builds a watch from one row of kWatchColumns; `every` becomes interval and `failures` is
// narrowed to int. Albums, settings and results stay empty here, and ReadDetailsLocked fills them
// afterwards from the other tables.
Watch WatchFromRow(const SqlStatement& row) {
  Watch w;
  w.id = row.Int(0);
  w.input = row.Blob(1);
  w.script = row.Blob(2);
  w.folder = row.Blob(3);
  w.interval = row.Int(4);
  w.paused = row.Int(5) != 0;
  w.created = row.Int(6);
  w.lastRun = row.Int(7);
  w.nextDue = row.Int(8);
  w.failuresInRow = static_cast<int>(row.Int(9));
  w.lastReason = row.Blob(10);
  w.wall = row.Blob(11);
  w.pendingRun = row.Int(12);
  return w;
}

// The watches this process runs now, by store file: the lock file's record
// locks are the process's, so they alone cannot keep two runs of one process
// apart.
std::mutex& HeldMutex() {
  // Guards HeldHere, so one thread's check and insert in WatchClaim::Take cannot interleave with
  // another thread's for the same pair.
  static std::mutex mutex;
  return mutex;
}
// Pairs of lock file path and watch number; Take inserts a pair when it claims, and Release erases
// it.
std::set<std::pair<std::string, std::int64_t>>& HeldHere() {
  static std::set<std::pair<std::string, std::int64_t>> held;
  return held;
}

}  // namespace

// These names are what the outcome column of watch_results holds, and WatchOutcomeFromName reads
// them back; a value outside the four enumerators is named "failed".
const char* WatchOutcomeName(WatchOutcome outcome) {
  switch (outcome) {
    case WatchOutcome::kRan: return "ran";
    case WatchOutcome::kDeferred: return "deferred";
    case WatchOutcome::kBlocked: return "blocked";
    case WatchOutcome::kFailed: return "failed";
  }
  return "failed";
}

// Tries each of the four outcomes in turn; an unknown name gives nullopt, which ReadDetailsLocked
// reads as kFailed.
std::optional<WatchOutcome> WatchOutcomeFromName(const std::string& name) {
  for (WatchOutcome o : {WatchOutcome::kRan, WatchOutcome::kDeferred, WatchOutcome::kBlocked, WatchOutcome::kFailed})
    if (name == WatchOutcomeName(o)) return o;
  return std::nullopt;
}

// Digits, then an optional unit of s, m, h, d or w, with nothing else allowed. For example "90m"
// gives 5400, "2w" gives 1209600 and "15" gives 15 seconds. "1.5h" and " 5m" fail, because the
// unit left after the digits is ".5h" or the digit count is zero.
std::optional<std::int64_t> ParseWatchInterval(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Twelve digits at most keep stoll far from overflowing int64.
  if (digits == 0 || digits > 12) return std::nullopt;
  const std::string unit = text.substr(digits);
  std::int64_t scale = 0;
  if (unit.empty() || unit == "s") scale = 1;
  else if (unit == "m") scale = 60;
  else if (unit == "h") scale = 3600;
  else if (unit == "d") scale = 86400;
  else if (unit == "w") scale = 7 * 86400;
  else return std::nullopt;
  const std::int64_t n = std::stoll(text.substr(0, digits));
  // Refuses any n whose product with scale would pass half the int64 maximum, which leaves
  // headroom for sums such as last_run + every in RecordResult.
  if (n > std::numeric_limits<std::int64_t>::max() / scale / 2) return std::nullopt;
  return n * scale;
}

std::string FormatWatchInterval(std::int64_t seconds) {
  // Zero or a negative count prints as "0s".
  if (seconds <= 0) return "0s";
  // The largest unit that divides evenly wins. For example, 1209600 gives "2w". 5400 gives "90m",
  // because 5400 % 3600 is 1800. 90 gives "90s". Every result parses back to the same number
  // through ParseWatchInterval.
  for (const auto& [scale, unit] : {std::pair<std::int64_t, const char*>{7 * 86400, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}})
    if (seconds % scale == 0) return std::to_string(seconds / scale) + unit;
  return std::to_string(seconds) + "s";
}

// The folder is joined without a separator, so it must already end with one.
std::string WatchStorePath(const std::string& programFolder) { return programFolder + "watches.db"; }

// The timer is stopped first, without mutex_ held, and then Close takes the lock to close the
// file.
WatchStore::~WatchStore() {
  file_.StopTimer();
  Close();
}

// Any file open before is closed first; kSchema creates the tables and index only where they are
// missing, and busyWait goes to the file's open.
bool WatchStore::Open(const std::string& path, std::chrono::milliseconds busyWait) {
  std::lock_guard lock(mutex_);
  file_.Close();
  return file_.Open(path, kSchema, busyWait);
}

void WatchStore::Close() {
  std::lock_guard lock(mutex_);
  file_.Close();
}

bool WatchStore::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.Db() != nullptr;
}

std::string WatchStore::Path() const {
  std::lock_guard lock(mutex_);
  return file_.Path();
}

std::string WatchStore::Problem() const {
  std::lock_guard lock(mutex_);
  return file_.Problem();
}

bool WatchStore::IsDamaged() const {
  std::lock_guard lock(mutex_);
  return file_.Damaged();
}

bool WatchStore::IsRefused() const {
  std::lock_guard lock(mutex_);
  return file_.Refused();
}

// True for SQLITE_DONE or SQLITE_ROW; otherwise it notes the failure. A statement that failed to
// prepare reports the connection's last error code, or SQLITE_MISUSE when there is no connection.
// Callers hold mutex_.
bool WatchStore::StepLocked(SqlStatement& statement) {
  const int code = statement ? statement.Step() : SQLITE_MISUSE;
  if (code == SQLITE_DONE || code == SQLITE_ROW) return true;
  file_.NoteFailure(statement ? code : (file_.Db() ? sqlite3_errcode(file_.Db()) : code));
  return false;
}

// Without a database it marks the failure and returns false. Otherwise `write` runs inside one
// transaction. A false from `write`, or a failed COMMIT, rolls everything back, and the ROLLBACK
// result is not checked.
bool WatchStore::WriteLocked(const std::function<bool()>& write) {
  if (!file_.Db()) {
    file_.MarkFailed();
    return false;
  }
  // A transaction of its own, taken with the write lock at once and ended
  // before this returns: a watch changes rarely, and never by halves.
  if (!file_.Exec("BEGIN IMMEDIATE")) return false;
  if (!write()) {
    sqlite3_exec(file_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (file_.Exec("COMMIT")) return true;
  sqlite3_exec(file_.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

// A statement that fails to prepare counts as unknown. The write lambdas start with this check, so
// an unknown id returns false and rolls back an empty transaction.
bool WatchStore::KnownLocked(std::int64_t id) {
  SqlStatement query(file_.Db(), "SELECT 1 FROM watches WHERE id = ?1");
  return query && query.Bind(1, id).Step() == SQLITE_ROW;
}

// Replaces the watch's albums and settings as a whole: the old rows are deleted, then each entry
// is inserted, with one statement reused through Reset. An album's position is its index, so
// ReadDetailsLocked's ORDER BY position keeps the list order. This must run inside WriteLocked, so
// that a failed insert also undoes the deletes.
bool WatchStore::WriteDetailsLocked(const Watch& watch) {
  SqlStatement dropAlbums(file_.Db(), "DELETE FROM watch_albums WHERE watch = ?1");
  dropAlbums.Bind(1, watch.id);
  SqlStatement dropSettings(file_.Db(), "DELETE FROM watch_settings WHERE watch = ?1");
  dropSettings.Bind(1, watch.id);
  // Either delete failing stops the whole write before any insert.
  if (!StepLocked(dropAlbums) || !StepLocked(dropSettings)) return false;
  SqlStatement album(file_.Db(), "INSERT INTO watch_albums (watch, position, album) VALUES (?1, ?2, ?3)");
  for (size_t i = 0; i < watch.albums.size(); ++i) {
    album.Bind(1, watch.id).Bind(2, static_cast<std::int64_t>(i)).BindText(3, watch.albums[i]);
    if (!StepLocked(album)) return false;
    album.Reset();
  }
  SqlStatement setting(file_.Db(), "INSERT INTO watch_settings (watch, key, value) VALUES (?1, ?2, ?3)");
  for (const auto& [key, value] : watch.settings) {
    setting.Bind(1, watch.id).BindText(2, key).BindText(3, value);
    if (!StepLocked(setting)) return false;
    setting.Reset();
  }
  return true;
}

// Appends to the watch's albums, settings and results, so the watch should come in without them,
// as WatchFromRow leaves it. A failing step simply ends that loop.
void WatchStore::ReadDetailsLocked(Watch& watch) {
  SqlStatement albums(file_.Db(), "SELECT album FROM watch_albums WHERE watch = ?1 ORDER BY position");
  albums.Bind(1, watch.id);
  while (albums.Step() == SQLITE_ROW) watch.albums.push_back(albums.Blob(0));
  SqlStatement settings(file_.Db(), "SELECT key, value FROM watch_settings WHERE watch = ?1");
  settings.Bind(1, watch.id);
  while (settings.Step() == SQLITE_ROW) watch.settings[settings.Blob(0)] = settings.Blob(1);
  // Newest first by seq, and at most kWatchResultsKept rows.
  SqlStatement results(file_.Db(),
                       "SELECT ended, outcome, new, there, gone, new_albums, failed, reason, wall, run "
                       "FROM watch_results WHERE watch = ?1 ORDER BY seq DESC LIMIT ?2");
  results.Bind(1, watch.id).Bind(2, std::int64_t{kWatchResultsKept});
  while (results.Step() == SQLITE_ROW) {
    WatchResult r;
    r.when = results.Int(0);
    // An outcome name not recognised is read as a failure.
    r.outcome = WatchOutcomeFromName(results.Blob(1)).value_or(WatchOutcome::kFailed);
    r.newPictures = static_cast<int>(results.Int(2));
    r.there = static_cast<int>(results.Int(3));
    r.gone = static_cast<int>(results.Int(4));
    r.newAlbums = static_cast<int>(results.Int(5));
    r.failed = static_cast<int>(results.Int(6));
    r.reason = results.Blob(7);
    r.wall = results.Blob(8);
    r.run = results.Int(9);
    watch.results.push_back(std::move(r));
  }
}

// The interval is raised to at least kWatchShortestInterval. A zero created or nextDue takes
// `now`, so a new watch is due at once unless it was given a later time. Returns the new number,
// or 0 if the insert, the details or the commit failed.
std::int64_t WatchStore::Add(const Watch& watch, std::int64_t now) {
  std::lock_guard lock(mutex_);
  std::int64_t id = 0;
  const bool written = WriteLocked([&] {
    SqlStatement insert(file_.Db(),
                        "INSERT INTO watches (input, script, folder, every, paused, created, next_due) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    insert.BindText(1, watch.input)
        .BindText(2, watch.script)
        .BindText(3, watch.folder)
        .Bind(4, std::max(watch.interval, kWatchShortestInterval))
        .Bind(5, std::int64_t{watch.paused ? 1 : 0})
        .Bind(6, watch.created ? watch.created : now)
        .Bind(7, watch.nextDue ? watch.nextDue : now);
    if (!StepLocked(insert)) return false;
    Watch added = watch;
    // This is read under mutex_ inside the same transaction, so it is the rowid of the insert just
    // made.
    added.id = sqlite3_last_insert_rowid(file_.Db());
    if (!WriteDetailsLocked(added)) return false;
    id = added.id;
    return true;
  });
  // A failed COMMIT also yields 0, even though `id` was already set.
  return written ? id : 0;
}

// Empty when the store is not open; in id order, each with its albums, settings and recent
// results.
std::vector<Watch> WatchStore::List() {
  std::lock_guard lock(mutex_);
  std::vector<Watch> watches;
  if (!file_.Db()) return watches;
  SqlStatement query(file_.Db(), (std::string(kWatchColumns) + " ORDER BY id").c_str());
  while (query.Step() == SQLITE_ROW) watches.push_back(WatchFromRow(query));
  for (Watch& w : watches) ReadDetailsLocked(w);
  return watches;
}

// nullopt when the store is not open or the id is unknown. The main query is reset before the
// detail queries run.
std::optional<Watch> WatchStore::Get(std::int64_t id) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return std::nullopt;
  SqlStatement query(file_.Db(), (std::string(kWatchColumns) + " WHERE id = ?1").c_str());
  if (query.Bind(1, id).Step() != SQLITE_ROW) return std::nullopt;
  Watch w = WatchFromRow(query);
  query.Reset();
  ReadDetailsLocked(w);
  return w;
}

// Deletes the watch and its rows in the three other tables in one transaction; an unknown id gives
// false. AUTOINCREMENT keeps the removed number from being given again.
bool WatchStore::Remove(std::int64_t id) {
  std::lock_guard lock(mutex_);
  return WriteLocked([&] {
    if (!KnownLocked(id)) return false;
    for (const char* sql : {"DELETE FROM watches WHERE id = ?1", "DELETE FROM watch_albums WHERE watch = ?1",
                            "DELETE FROM watch_settings WHERE watch = ?1", "DELETE FROM watch_results WHERE watch = ?1"}) {
      SqlStatement remove(file_.Db(), sql);
      remove.Bind(1, id);
      if (!StepLocked(remove)) return false;
    }
    return true;
  });
}

// Only the flag changes. next_due stays as it was, so a watch resumed after its due time shows up
// in Due at once.
bool WatchStore::SetPaused(std::int64_t id, bool paused) {
  std::lock_guard lock(mutex_);
  return WriteLocked([&] {
    if (!KnownLocked(id)) return false;
    SqlStatement update(file_.Db(), "UPDATE watches SET paused = ?1 WHERE id = ?2");
    update.Bind(1, std::int64_t{paused ? 1 : 0}).Bind(2, id);
    return StepLocked(update);
  });
}

// Changes the input, script, folder and interval (raised to the shortest allowed), and replaces
// the albums and settings. Paused, the times, failures, pending_run and the results stay as they
// were.
bool WatchStore::Update(const Watch& watch) {
  std::lock_guard lock(mutex_);
  return WriteLocked([&] {
    if (!KnownLocked(watch.id)) return false;
    SqlStatement update(file_.Db(), "UPDATE watches SET input = ?1, script = ?2, folder = ?3, every = ?4 WHERE id = ?5");
    update.BindText(1, watch.input)
        .BindText(2, watch.script)
        .BindText(3, watch.folder)
        .Bind(4, std::max(watch.interval, kWatchShortestInterval))
        .Bind(5, watch.id);
    return StepLocked(update) && WriteDetailsLocked(watch);
  });
}

// Unpaused watches whose next_due has come, earliest due first, with ties broken by id; empty when
// the store is not open.
std::vector<std::int64_t> WatchStore::Due(std::int64_t now) {
  std::lock_guard lock(mutex_);
  std::vector<std::int64_t> due;
  if (!file_.Db()) return due;
  SqlStatement query(file_.Db(), "SELECT id FROM watches WHERE paused = 0 AND next_due <= ?1 ORDER BY next_due, id");
  query.Bind(1, now);
  while (query.Step() == SQLITE_ROW) due.push_back(query.Int(0));
  return due;
}

// The run number stays until a kRan result sets it back to 0; the other outcomes leave it alone.
bool WatchStore::SetPendingRun(std::int64_t id, std::int64_t run) {
  std::lock_guard lock(mutex_);
  return WriteLocked([&] {
    if (!KnownLocked(id)) return false;
    SqlStatement update(file_.Db(), "UPDATE watches SET pending_run = ?1 WHERE id = ?2");
    update.Bind(1, run).Bind(2, id);
    return StepLocked(update);
  });
}

// Updates the watch row for the outcome, appends a row to watch_results, then trims that history,
// all in one transaction. Every outcome sets next_due to when + every; for example, when 1000 and
// every 3600 give 4600.
bool WatchStore::RecordResult(std::int64_t id, const WatchResult& result) {
  std::lock_guard lock(mutex_);
  return WriteLocked([&] {
    if (!KnownLocked(id)) return false;
    // A deferral is the site's doing: the failures in a row stay as they were.
    const char* sql = nullptr;
    // kRan clears failures, reason, wall and pending_run. kDeferred clears only wall. kBlocked
    // stores the wall. kFailed adds one to failures and stores the reason.
    switch (result.outcome) {
      case WatchOutcome::kRan:
        sql = "UPDATE watches SET last_run = ?1, next_due = ?1 + every, failures = 0, last_reason = '', wall = '', "
              "pending_run = 0 WHERE id = ?2";
        break;
      case WatchOutcome::kDeferred:
        sql = "UPDATE watches SET last_run = ?1, next_due = ?1 + every, wall = '' WHERE id = ?2";
        break;
      case WatchOutcome::kBlocked:
        sql = "UPDATE watches SET last_run = ?1, next_due = ?1 + every, wall = ?4 WHERE id = ?2";
        break;
      case WatchOutcome::kFailed:
        sql = "UPDATE watches SET last_run = ?1, next_due = ?1 + every, failures = failures + 1, last_reason = ?3, "
              "wall = '' WHERE id = ?2";
        break;
    }
    SqlStatement update(file_.Db(), sql);
    update.Bind(1, result.when).Bind(2, id);
    // Parameters ?3 and ?4 are bound only for the outcomes whose SQL uses them.
    if (result.outcome == WatchOutcome::kFailed) update.BindText(3, result.reason);
    if (result.outcome == WatchOutcome::kBlocked) update.BindText(4, result.wall);
    if (!StepLocked(update)) return false;
    SqlStatement insert(file_.Db(),
                        "INSERT INTO watch_results (watch, ended, outcome, new, there, gone, new_albums, failed, "
                        "reason, wall, run) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    insert.Bind(1, id)
        .Bind(2, result.when)
        .Bind(3, WatchOutcomeName(result.outcome))
        .Bind(4, std::int64_t{result.newPictures})
        .Bind(5, std::int64_t{result.there})
        .Bind(6, std::int64_t{result.gone})
        .Bind(7, std::int64_t{result.newAlbums})
        .Bind(8, std::int64_t{result.failed})
        .BindText(9, result.reason)
        .BindText(10, result.wall)
        .Bind(11, result.run);
    if (!StepLocked(insert)) return false;
    // Keeps only the kWatchResultsKept highest seq rows of this watch and deletes the older ones.
    SqlStatement trim(file_.Db(),
                      "DELETE FROM watch_results WHERE watch = ?1 AND seq NOT IN "
                      "(SELECT seq FROM watch_results WHERE watch = ?1 ORDER BY seq DESC LIMIT ?2)");
    trim.Bind(1, id).Bind(2, std::int64_t{kWatchResultsKept});
    return StepLocked(trim);
  });
}

// Releasing on destruction gives up the lock number and this process's record of the claim.
WatchClaim::~WatchClaim() { Release(); }

// The source's id_ becomes 0, so its own destructor's Release does nothing.
WatchClaim::WatchClaim(WatchClaim&& other) noexcept
    : lockFile_(std::move(other.lockFile_)), id_(std::exchange(other.id_, 0)) {}

// A claim this object already holds is released before it takes over the other's.
WatchClaim& WatchClaim::operator=(WatchClaim&& other) noexcept {
  if (this != &other) {
    Release();
    lockFile_ = std::move(other.lockFile_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// Returns an empty claim (id_ 0) when it cannot claim. `holder` then gets the holding process's
// number, or this process's number when another run here holds the watch. It stays 0 for a
// non-positive id, a refused lock file, or a lock file still missing. The lock file is the store
// path plus "-runs".
WatchClaim WatchClaim::Take(const std::string& storePath, std::int64_t id, long* holder) {
  WatchClaim claim;
  if (holder) *holder = 0;
  if (id <= 0) return claim;
  const std::string lockFile = storePath + "-runs";
  std::lock_guard lock(HeldMutex());
  if (HeldHere().count({lockFile, id})) {
    if (holder) *holder = ThisProcessNumber();
    return claim;
  }
  // ClaimNumber also answers nothing when claims cannot be kept: a lock file
  // that is not the person's own, or that could not be made, holds nothing.
  if (!OwnFileRefusal(lockFile).empty()) return claim;
  if (std::optional<long> other = ClaimNumber(lockFile, id)) {
    if (holder) *holder = *other;
    return claim;
  }
  // ClaimNumber found no holder, but without the lock file nothing is locked, so the claim stays
  // empty.
  if (!PathExists(lockFile)) return claim;
  HeldHere().insert({lockFile, id});
  claim.lockFile_ = lockFile;
  claim.id_ = id;
  return claim;
}

// Does nothing for an empty claim; afterwards id_ is 0, so a second call, or the destructor, does
// nothing more.
void WatchClaim::Release() {
  if (id_ <= 0) return;
  std::lock_guard lock(HeldMutex());
  ReleaseNumber(lockFile_, id_);
  HeldHere().erase({lockFile_, id_});
  id_ = 0;
}

}  // namespace rivadov
