// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/run_journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include "core/net_routines.h"
#include "engine/gbk_texts.h"
#include "platform/files.h"
#include "platform/run_claims.h"

#include <openssl/evp.h>

namespace rivadov {
namespace {

// The key a body is kept under: its SHA-256.
std::string ContentHash(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The result is the raw 32-byte digest, not hex, and it is stored as a BLOB in bodies.hash. If
  // the digest fails, the result is empty, and AddAnswer then treats the body as having no hash
  // and keeps it in the answer row itself.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// The settings first (a new file then takes one sync less on its way to
// WAL), then the tables in one transaction rather than one each.
// Columns an older journal lacks, added before the schema names them (each
// fails where the column is there already, or where there is no table yet: a
// new file gets them whole).
const std::vector<const char*> kUpgrades = {
    "ALTER TABLE runs ADD COLUMN touched INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE answers ADD COLUMN body_id INTEGER NOT NULL DEFAULT 0",
    // Whether the run made an album's folder.
    "ALTER TABLE albums ADD COLUMN made INTEGER NOT NULL DEFAULT 0",
};

const char kSchema[] =
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA journal_mode=WAL;"
    "PRAGMA foreign_keys=ON;"
    "BEGIN;"
    "CREATE TABLE IF NOT EXISTS runs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  started INTEGER NOT NULL,"
    "  ended INTEGER NOT NULL DEFAULT 0,"
    "  state TEXT NOT NULL,"
    "  input BLOB NOT NULL,"
    "  params BLOB NOT NULL,"
    "  album_limit INTEGER NOT NULL,"
    "  script BLOB NOT NULL DEFAULT '',"
    "  sub_folder BLOB NOT NULL DEFAULT '',"
    "  settings BLOB NOT NULL,"
    "  touched INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS bodies ("
    "  id INTEGER PRIMARY KEY,"
    "  hash BLOB NOT NULL UNIQUE,"
    "  body BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS answers ("
    "  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  kind TEXT NOT NULL,"
    "  method BLOB NOT NULL, address BLOB NOT NULL, body BLOB NOT NULL,"
    "  ok INTEGER NOT NULL, status INTEGER NOT NULL,"
    "  answer BLOB NOT NULL, set_cookie BLOB NOT NULL, cookies BLOB NOT NULL,"
    "  body_id INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (run, seq));"
    "CREATE TABLE IF NOT EXISTS albums ("
    "  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    "  number INTEGER NOT NULL,"
    "  text1 BLOB, name BLOB, address BLOB, cover BLOB, count INTEGER, count_text BLOB,"
    "  text6 BLOB, text7 BLOB, text8 BLOB, date BLOB, number10 INTEGER,"
    "  ticked INTEGER NOT NULL, listed INTEGER NOT NULL DEFAULT 0, ended INTEGER NOT NULL DEFAULT 0,"
    "  folder BLOB NOT NULL DEFAULT '',"
    "  made INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (run, number));"
    "CREATE INDEX IF NOT EXISTS albums_address ON albums(address);"
    "CREATE INDEX IF NOT EXISTS answers_body ON answers(body_id, run);"
    "CREATE TABLE IF NOT EXISTS pictures ("
    "  run INTEGER NOT NULL, album INTEGER NOT NULL, number INTEGER NOT NULL,"
    "  name BLOB, url BLOB, fallback BLOB, date BLOB, text1 BLOB, text6 BLOB, text7 BLOB,"
    "  target BLOB NOT NULL DEFAULT '',"
    "  state TEXT NOT NULL DEFAULT 'waiting',"
    "  reason TEXT NOT NULL DEFAULT '',"
    "  bytes INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (run, album, number),"
    "  FOREIGN KEY (run, album) REFERENCES albums(run, number) ON DELETE CASCADE);"
    "COMMIT;";

// These names are what pictures.state holds. Runs() compares with 'stored', 'waiting' and 'failed'
// as literals, and a name read back that is not listed here becomes waiting, so the names cannot
// change without those places and existing files.
const std::pair<JournalState, const char*> kStates[] = {
    {JournalState::kWaiting, "waiting"},          {JournalState::kStored, "stored"},
    {JournalState::kSkipped, "skipped-before"},   {JournalState::kFilteredDate, "filtered-date"},
    {JournalState::kFilteredSize, "filtered-size"}, {JournalState::kFailed, "failed"},
};

// Settings as "key=value" lines.
std::string JoinSettings(const std::map<std::string, std::string>& settings) {
  // One line per key, in the map's sorted key order. SplitSettings reads the text back whole only
  // while no key holds '=' and no key or value holds a line break.
  std::string text;
  for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
  return text;
}

std::map<std::string, std::string> SplitSettings(const std::string& text) {
  std::map<std::string, std::string> settings;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    // The line is split at its first '=', so "a=b=c" gives key "a" and value "b=c". A line without
    // '=', an empty one included, is dropped.
    if (const size_t eq = line.find('='); eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return settings;
}

// Set-Cookie values, one a line (a value never holds a line break).
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Empty lines between breaks are kept: "a\n\nb" gives a, an empty line, and b. An empty text
    // gives no line, and the final newline JoinLines writes adds none, so a joined list reads back
    // with the same count, {""} included.
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// Columns 0 to 10 are read in the order kRunColumns names them; the two must change together.
// Runs() reads its counts from column 11 on.
JournalRun RunFromRow(const SqlStatement& s) {
  JournalRun run;
  run.id = s.Int(0);
  run.started = s.Int(1);
  run.ended = s.Int(2);
  run.state = s.Blob(3);
  run.input = s.Blob(4);
  run.params = s.Blob(5);
  run.albumLimit = static_cast<std::int32_t>(s.Int(6));
  run.script = s.Blob(7);
  run.subFolder = s.Blob(8);
  run.settings = SplitSettings(s.Blob(9));
  run.touched = s.Int(10);
  return run;
}

constexpr const char* kRunColumns =
    "id, started, ended, state, input, params, album_limit, script, sub_folder, settings, touched";

// The answers of one run, kept in the journal as they come.
class JournalAnswerStore : public AnswerStore {
 public:
  // The store holds the journal by reference, so the store AnswersOf returns must not outlive the
  // journal. Add goes through AddAnswer, with its page cap and run cap.
  JournalAnswerStore(RunJournal& journal, std::int64_t run) : journal_(journal), run_(run) {}
  bool Add(const FetchRequest& request, const FetchAnswer& answer) override {
    return journal_.AddAnswer(run_, request, answer);
  }
  // Load always reports success and replaces `answers` with what Answers gives. Rows that are
  // unreadable or too large are left out without an error text.
  bool Load(std::vector<RecordedAnswer>& answers, std::string&) override {
    answers = journal_.Answers(run_);
    return true;
  }
  std::string Error() const override {
    // The cap message comes before the file's problem. kMaxRunAnswerBytes >> 20 is the cap in
    // whole MiB, rounded down.
    if (journal_.AnswersCapped(run_))
      return "the run's answers passed " + std::to_string(kMaxRunAnswerBytes >> 20) +
             " MiB: its listing will be asked again on resume";
    return journal_.Problem();
  }

 private:
  RunJournal& journal_;
  std::int64_t run_;
};

}  // namespace

// An unknown state falls back to "waiting". JournalStateFromName gives nullopt for an unknown name
// instead, and Pictures turns that into kWaiting.
const char* JournalStateName(JournalState state) {
  for (const auto& [s, name] : kStates)
    if (s == state) return name;
  return "waiting";
}

std::optional<JournalState> JournalStateFromName(const std::string& name) {
  for (const auto& [s, n] : kStates)
    if (name == n) return s;
  return std::nullopt;
}

// programFolder must already end with its separator, because the file name is appended with none
// added.
std::string JournalPath(const std::string& programFolder) { return programFolder + "journal.db"; }
std::string RunClaimsPath(const std::string& journalPath) { return journalPath + "-runs"; }

// This is the same last-event rule as Prune's SQL. Example: ended 1000, touched 5000 and 30 days
// give 5000 + 2,592,000 = 2,597,000; Prune removes the run once that is earlier than now.
std::int64_t RunPrunedAfter(const JournalRun& run, int days) {
  return std::max(run.ended > 0 ? run.ended : run.started, run.touched) + std::int64_t{days} * 86400;
}

// The file's timer is stopped first; then Close releases this copy's run claims and closes the
// file.
RunJournal::~RunJournal() {
  file_.StopTimer();
  Close();
}

bool RunJournal::Open(const std::string& path, std::chrono::milliseconds busyWait) {
  std::lock_guard lock(mutex_);
  return OpenLocked(path, busyWait);
}

bool RunJournal::OpenLocked(const std::string& path, std::chrono::milliseconds busyWait) {
  // A reopen closes the old file first. Its claims are released, and the caches of sequence
  // numbers, answer sizes and capped runs, which belong to that file, are cleared.
  CloseLocked();
  // The journal lists every address a run listed and fetched: the owner's
  // only, and only a file of the owner's own. An older file gains the
  // columns it lacks before the schema names them.
  if (file_.Open(path, kSchema, busyWait, kUpgrades, &JournalGbkColumns())) return true;
  file_.MarkFailed();
  return false;
}

void RunJournal::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void RunJournal::CloseLocked() {
  // Claims are released even when no file is open. The caches are cleared only when a file was
  // open.
  for (const std::int64_t run : claimed_) ReleaseNumber(RunClaimsPath(file_.Path()), run);
  claimed_.clear();
  if (!file_.Db()) return;
  file_.Close();
  nextAnswer_.clear();
  answerBytes_.clear();
  capped_.clear();
}

bool RunJournal::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.Db() != nullptr;
}

std::string RunJournal::Path() const {
  std::lock_guard lock(mutex_);
  return file_.Path();
}

bool RunJournal::IsDamaged() const {
  std::lock_guard lock(mutex_);
  return file_.Damaged();
}

bool RunJournal::IsRefused() const {
  std::lock_guard lock(mutex_);
  return file_.Refused();
}

std::string RunJournal::Problem() const {
  std::lock_guard lock(mutex_);
  return file_.Problem();
}

bool RunJournal::TakeFailureToReport() {
  std::lock_guard lock(mutex_);
  return file_.TakeFailureToReport();
}

bool RunJournal::Flush() {
  std::lock_guard lock(mutex_);
  // Commits the open write transaction now rather than when it is due.
  return file_.Commit();
}

std::int64_t RunJournal::BeginRun(const JournalRun& run) {
  std::lock_guard lock(mutex_);
  // Returns 0 on any failure. AUTOINCREMENT ids start at 1, so 0 never names a run.
  if (!file_.Begin()) return 0;
  SqlStatement s(file_.Db(),
              "INSERT INTO runs (started, state, input, params, album_limit, script, sub_folder, settings) "
              "VALUES (?, 'unfinished', ?, ?, ?, ?, ?, ?)");
  // started defaults to now when it is 0. The run begins as 'unfinished', and only EndRun sets
  // another state.
  s.Bind(1, run.started != 0 ? run.started : static_cast<std::int64_t>(std::time(nullptr)))
      .Bind(2, run.input)
      .Bind(3, run.params)
      .Bind(4, std::int64_t{run.albumLimit})
      .Bind(5, run.script)
      .Bind(6, run.subFolder)
      .Bind(7, JoinSettings(run.settings));
  const int code = s.Step();
  if (code != SQLITE_DONE) {
    file_.NoteFailure(code);
    return 0;
  }
  const std::int64_t id = sqlite3_last_insert_rowid(file_.Db());
  // A run is on disk before anything of it is done, and this copy's.
  file_.Commit();
  // ClaimNumber returns the holder when another process has the number and nothing when it took
  // the claim. Only a claim taken here is remembered, so that CloseLocked and EndRun release it.
  // The id is returned even when the claim was not taken.
  if (!ClaimNumber(RunClaimsPath(file_.Path()), id)) claimed_.insert(id);
  return id;
}

// Returns the other holder when the run belongs to another process. nullopt means the claim was
// taken, but it also means that no journal is open.
std::optional<long> RunJournal::ClaimRun(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return std::nullopt;
  if (std::optional<long> holder = ClaimNumber(RunClaimsPath(file_.Path()), run)) return holder;
  claimed_.insert(run);
  return std::nullopt;
}

std::optional<long> RunJournal::DownloadingProcess(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!file_.Db() || claimed_.count(run) > 0) return std::nullopt;
  // Probes by claiming. When the claim succeeds, no other process holds the run, and the claim is
  // let go at once; otherwise the holder is returned. A run this copy holds gives nullopt without
  // a probe.
  std::optional<long> holder = ClaimNumber(RunClaimsPath(file_.Path()), run);
  if (!holder) ReleaseNumber(RunClaimsPath(file_.Path()), run);
  return holder;
}

void RunJournal::ReleaseRunLocked(std::int64_t run) {
  // Releases only claims this copy took, so a run claimed by another process is left alone.
  if (claimed_.erase(run) > 0) ReleaseNumber(RunClaimsPath(file_.Path()), run);
}

void RunJournal::SetScript(std::int64_t run, const std::string& script) {
  std::lock_guard lock(mutex_);
  // Begin opens the write transaction, and a failed Begin drops the change. CommitIfDue leaves the
  // moment of the commit to the file, unlike Touch, EndAlbum and EndRun, which commit at once.
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE runs SET script = ? WHERE id = ?");
  if (const int code = s.Bind(1, script).Bind(2, run).Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetSubFolder(std::int64_t run, const std::string& subFolder) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE runs SET sub_folder = ? WHERE id = ?");
  if (const int code = s.Bind(1, subFolder).Bind(2, run).Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetSettings(std::int64_t run, const std::map<std::string, std::string>& settings) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE runs SET settings = ? WHERE id = ?");
  if (const int code = s.Bind(1, JoinSettings(settings)).Bind(2, run).Step(); code != SQLITE_DONE)
    file_.NoteFailure(code);
  file_.CommitIfDue();
}

// Bodies are shared across runs, so a body goes only when no answer of any run names it. The size
// cache is cleared whole because its totals count bodies; each run's total is then read again from
// the file on its next AddAnswer.
void RunJournal::DropUnusedBodiesLocked() {
  file_.Exec("DELETE FROM bodies WHERE NOT EXISTS (SELECT 1 FROM answers WHERE answers.body_id = bodies.id)");
  answerBytes_.clear();
}

// Each answer costs its texts and this, so that many tiny answers count too.
constexpr std::uint64_t kAnswerRowBytes = 64;

// A run's total is computed once from the file, kept in answerBytes_, and grown by AddAnswer
// through the returned reference. Each answer row counts its six texts plus kAnswerRowBytes, and
// each body the run names counts once, because IN removes duplicates. Example: two answers of 3+40
// bytes with no cookies that name one 1000-byte body give 2*(43+64) + 1000 = 1214.
std::uint64_t& RunJournal::AnswerBytesLocked(std::int64_t run) {
  auto known = answerBytes_.find(run);
  if (known != answerBytes_.end()) return known->second;
  std::uint64_t bytes = 0;
  SqlStatement rows(file_.Db(),
                 "SELECT COALESCE(SUM(length(method) + length(address) + length(body) + length(answer) + "
                 "length(set_cookie) + length(cookies) + ?), 0) FROM answers WHERE run = ?");
  rows.Bind(1, static_cast<std::int64_t>(kAnswerRowBytes)).Bind(2, run);
  if (rows.Step() == SQLITE_ROW) bytes += static_cast<std::uint64_t>(rows.Int(0));
  SqlStatement bodies(file_.Db(),
                   "SELECT COALESCE(SUM(length(body)), 0) FROM bodies WHERE id IN "
                   "(SELECT body_id FROM answers WHERE run = ? AND body_id <> 0)");
  bodies.Bind(1, run);
  if (bodies.Step() == SQLITE_ROW) bytes += static_cast<std::uint64_t>(bodies.Int(0));
  return answerBytes_[run] = bytes;
}

bool RunJournal::AddAnswer(std::int64_t run, const FetchRequest& request, const FetchAnswer& answer) {
  std::lock_guard lock(mutex_);
  // No page is longer than the page cap: anything longer is not kept.
  if (answer.body.size() > kMaxPageBytes) return false;
  if (!file_.Begin()) return false;
  auto next = nextAnswer_.find(run);
  // The first time this session sees a run, its sequence numbers go on after the largest seq in
  // the file, or start at 0 for a run with no answers. Requests replays answers in this order.
  if (next == nextAnswer_.end()) {
    SqlStatement last(file_.Db(), "SELECT COALESCE(MAX(seq) + 1, 0) FROM answers WHERE run = ?");
    last.Bind(1, run);
    next = nextAnswer_.emplace(run, last.Step() == SQLITE_ROW ? last.Int(0) : 0).first;
  }
  const std::string cookies = JoinLines(answer.cookiesSet);
  // The body is kept once by its content, whichever run or fetch got it.
  std::int64_t bodyId = 0;
  // An empty body gets no hash and stays, empty, in the answer row; it never goes into bodies.
  const std::string hash = answer.body.empty() ? std::string() : ContentHash(answer.body);
  if (!hash.empty()) {
    SqlStatement known(file_.Kept("SELECT id FROM bodies WHERE hash = ?"));
    if (known.Bind(1, hash).Step() == SQLITE_ROW) bodyId = known.Int(0);
  }
  // When this run already names the shared body, its bytes are already in the run's total and are
  // not counted again. A body that only other runs named still counts once for this run.
  bool bodyCounted = false;  // the run names this body already
  if (bodyId != 0) {
    SqlStatement named(file_.Kept("SELECT 1 FROM answers WHERE body_id = ? AND run = ? LIMIT 1"));
    bodyCounted = named.Bind(1, bodyId).Bind(2, run).Step() == SQLITE_ROW;
  }
  std::uint64_t& bytes = AnswerBytesLocked(run);
  const std::uint64_t adds = kAnswerRowBytes + request.method.size() + request.address.size() + request.body.size() +
                             answer.setCookie.size() + cookies.size() + (bodyCounted ? 0 : answer.body.size());
  // Example: GET, a 40-byte address, no cookies and a new 1000-byte body add 64+3+40+1000 = 1107
  // bytes. The answer is refused, and the run is marked capped for Error, when the total plus 1107
  // would pass kMaxRunAnswerBytes.
  if (bytes + adds > kMaxRunAnswerBytes) {
    capped_.insert(run);
    file_.CommitIfDue();
    return false;
  }
  if (!hash.empty() && bodyId == 0) {
    SqlStatement keep(file_.Kept("INSERT INTO bodies (hash, body) VALUES (?, ?)"));
    // If the body insert fails, the method returns before the sequence number is taken, and no
    // answer row is added.
    if (const int code = keep.Bind(1, hash).Bind(2, answer.body).Step(); code != SQLITE_DONE) {
      file_.NoteFailure(code);
      return false;
    }
    bodyId = sqlite3_last_insert_rowid(file_.Db());
  }
  SqlStatement s(file_.Kept(
      "INSERT INTO answers (run, seq, kind, method, address, body, ok, status, answer, set_cookie, cookies, body_id) "
      "VALUES (?1, ?11, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?12)"));
  // The seq is taken, and the counter moved on, before the step. A failed insert therefore leaves
  // a gap, which does no harm because Requests reads the rows by order of seq.
  s.Bind(11, next->second++);
  s.Bind(1, run)
      .Bind(2, FetchKindName(request.kind))
      .Bind(3, request.method)
      .Bind(4, request.address)
      .Bind(5, request.body)
      .Bind(6, std::int64_t{answer.ok ? 1 : 0})
      .Bind(7, static_cast<std::int64_t>(answer.status))
      .Bind(8, hash.empty() ? answer.body : std::string())
      .Bind(9, answer.setCookie)
      .Bind(10, cookies)
      .Bind(12, bodyId);
  const int code = s.Step();
  if (code != SQLITE_DONE) file_.NoteFailure(code);
  else bytes += adds;
  file_.CommitIfDue();
  return code == SQLITE_DONE;
}

bool RunJournal::AnswersCapped(std::int64_t run) const {
  std::lock_guard lock(mutex_);
  return capped_.count(run) > 0;
}

// Moves the run's last event to now, so Prune and RunPrunedAfter count from here; the change is
// committed at once.
void RunJournal::Touch(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE runs SET touched = ? WHERE id = ?");
  if (const int code = s.Bind(1, static_cast<std::int64_t>(std::time(nullptr))).Bind(2, run).Step();
      code != SQLITE_DONE)
    file_.NoteFailure(code);
  file_.Commit();
}

void RunJournal::AddAlbum(std::int64_t run, const JournalAlbum& a) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  // INSERT OR REPLACE means that adding an album number a second time replaces the row. listed,
  // ended, folder and made, the last left to its default, all return to 0 or empty.
  SqlStatement s(file_.Db(),
              "INSERT OR REPLACE INTO albums (run, number, text1, name, address, cover, count, count_text, text6, "
              "text7, text8, date, number10, ticked, listed, ended, folder) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, '')");
  s.Bind(1, run)
      .Bind(2, std::int64_t{a.number})
      .Bind(3, a.kept.text1)
      .Bind(4, a.name)
      .Bind(5, a.address)
      .Bind(6, a.coverUrl)
      .Bind(7, std::int64_t{a.count})
      .Bind(8, a.countText)
      .Bind(9, a.kept.text6)
      .Bind(10, a.kept.text7)
      .Bind(11, a.kept.text8)
      .Bind(12, a.dateText)
      .Bind(13, std::int64_t{a.kept.number10})
      .Bind(14, std::int64_t{a.ticked ? 1 : 0});
  if (const int code = s.Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetTicked(std::int64_t run, int album, bool ticked) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE albums SET ticked = ? WHERE run = ? AND number = ?");
  if (const int code = s.Bind(1, std::int64_t{ticked ? 1 : 0}).Bind(2, run).Bind(3, std::int64_t{album}).Step();
      code != SQLITE_DONE)
    file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetPictures(std::int64_t run, int album, const std::string& folder,
                             const std::vector<JournalPicture>& pictures) {
  std::lock_guard lock(mutex_);
  SetPicturesLocked(run, album, folder, pictures);
}

void RunJournal::SetPicturesCommitted(std::int64_t run, int album, const std::string& folder,
                                      const std::vector<JournalPicture>& pictures,
                                      const std::function<void()>& held) {
  std::lock_guard lock(mutex_);
  // `held` runs under the journal's mutex before the pictures are written, so no other journal
  // call comes between the two. The result is committed at once rather than when due.
  held();
  SetPicturesLocked(run, album, folder, pictures);
  file_.Commit();
}

void RunJournal::SetPicturesLocked(std::int64_t run, int album, const std::string& folder,
                                   const std::vector<JournalPicture>& pictures) {
  if (!file_.Begin()) return;
  {
    // The album's pictures are replaced whole: the old rows go first, so a shorter list leaves
    // none of the old rows behind.
    SqlStatement clear(file_.Db(), "DELETE FROM pictures WHERE run = ? AND album = ?");
    clear.Bind(1, run).Bind(2, std::int64_t{album}).Step();
  }
  SqlStatement insert(file_.Db(),
                   "INSERT INTO pictures (run, album, number, name, url, fallback, date, text1, text6, text7, target, "
                   "state, reason, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const JournalPicture& p : pictures) {
    insert.Bind(1, run)
        .Bind(2, std::int64_t{album})
        .Bind(3, std::int64_t{p.number})
        .Bind(4, p.name)
        .Bind(5, p.url)
        .Bind(6, p.fallbackUrl)
        .Bind(7, p.dateText)
        .Bind(8, p.kept.text1)
        .Bind(9, p.kept.text6)
        .Bind(10, p.kept.text7)
        .Bind(11, p.target)
        .Bind(12, JournalStateName(p.state))
        .Bind(13, p.reason.c_str())
        .Bind(14, static_cast<std::int64_t>(p.bytes));
    if (const int code = insert.Step(); code != SQLITE_DONE) {
      file_.NoteFailure(code);
      // The first failing row stops the loop. The rows before it stay in the open transaction.
      break;
    }
    // Reset lets the one prepared statement take the next row's bindings.
    insert.Reset();
  }
  // Marks the album listed and records its folder. From then on, Runs() counts the album's waiting
  // pictures by its rows, not by its listed count.
  SqlStatement listed(file_.Db(), "UPDATE albums SET listed = 1, folder = ? WHERE run = ? AND number = ?");
  listed.Bind(1, folder).Bind(2, run).Bind(3, std::int64_t{album}).Step();
  file_.CommitIfDue();
}

void RunJournal::SetFolderMade(std::int64_t run, int album, const std::string& folder) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  // The folder is recorded along with the mark, so it is known even for an album that was never
  // listed.
  SqlStatement s(file_.Db(), "UPDATE albums SET made = 1, folder = ? WHERE run = ? AND number = ?");
  s.Bind(1, folder).Bind(2, run).Bind(3, std::int64_t{album});
  if (const int code = s.Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetTarget(std::int64_t run, int album, int picture, const std::string& target) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Kept("UPDATE pictures SET target = ? WHERE run = ? AND album = ? AND number = ?"));
  if (const int code =
          s.Bind(1, target).Bind(2, run).Bind(3, std::int64_t{album}).Bind(4, std::int64_t{picture}).Step();
      code != SQLITE_DONE)
    file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::SetPictureState(std::int64_t run, int album, int picture, JournalState state,
                                 const std::string& reason, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  // A picture number with no row changes nothing; the UPDATE still finishes as done, so no failure
  // is noted.
  SqlStatement s(file_.Kept("UPDATE pictures SET state = ?, reason = ?, bytes = ? WHERE run = ? AND album = ? AND number = ?"));
  s.Bind(1, JournalStateName(state))
      .Bind(2, reason.c_str())
      .Bind(3, static_cast<std::int64_t>(bytes))
      .Bind(4, run)
      .Bind(5, std::int64_t{album})
      .Bind(6, std::int64_t{picture});
  if (const int code = s.Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.CommitIfDue();
}

void RunJournal::EndAlbum(std::int64_t run, int album) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE albums SET ended = 1 WHERE run = ? AND number = ?");
  if (const int code = s.Bind(1, run).Bind(2, std::int64_t{album}).Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  // A run that goes on is not old, however long ago it began.
  SqlStatement touched(file_.Db(), "UPDATE runs SET touched = ? WHERE id = ?");
  touched.Bind(1, static_cast<std::int64_t>(std::time(nullptr))).Bind(2, run).Step();
  // The commit comes at once rather than when due.
  file_.Commit();
}

void RunJournal::EndRun(std::int64_t run, const std::string& state) {
  std::lock_guard lock(mutex_);
  if (!file_.Begin()) return;
  SqlStatement s(file_.Db(), "UPDATE runs SET state = ?, ended = ? WHERE id = ?");
  // The state is whatever the caller gives. Only 'finished' makes NewestUnfinished pass the run
  // over and ForgetFinished remove it.
  s.Bind(1, state.c_str()).Bind(2, static_cast<std::int64_t>(std::time(nullptr))).Bind(3, run);
  if (const int code = s.Step(); code != SQLITE_DONE) file_.NoteFailure(code);
  file_.Commit();
  // The claim is let go only after the end is committed.
  ReleaseRunLocked(run);
}

std::shared_ptr<AnswerStore> RunJournal::AnswersOf(std::int64_t run) {
  return std::make_shared<JournalAnswerStore>(*this, run);
}

std::vector<JournalRunSummary> RunJournal::Runs() {
  std::lock_guard lock(mutex_);
  std::vector<JournalRunSummary> runs;
  if (!file_.Db()) return runs;
  // Writes still pending are committed before the counts are read.
  file_.Commit();
  // Example: 3 waiting pictures in listed albums, plus a ticked album that is neither listed nor
  // ended and whose count is 12, give 15 waiting. A count below 0 adds nothing, through
  // MAX(a.count, 0).
  const std::string sql =
      std::string("SELECT ") + kRunColumns +
      ", (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'stored'),"
      // Waiting: the pictures of ticked albums not tried yet, and those of
      // the ticked albums the run has not reached, by their listed count.
      " (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'waiting')"
      "  + (SELECT COALESCE(SUM(MAX(a.count, 0)), 0) FROM albums a"
      "     WHERE a.run = r.id AND a.ticked <> 0 AND a.listed = 0 AND a.ended = 0),"
      " (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'failed'),"
      " (SELECT COUNT(*) FROM albums a WHERE a.run = r.id)"
      " FROM runs r ORDER BY id";
  SqlStatement s(file_.Db(), sql.c_str());
  while (s.Step() == SQLITE_ROW) {
    JournalRunSummary summary;
    summary.run = RunFromRow(s);
    // The counts follow the run's 11 columns, at positions 11 to 14, in the order the SELECT names
    // them.
    summary.stored = static_cast<int>(s.Int(11));
    summary.waiting = static_cast<int>(s.Int(12));
    summary.failed = static_cast<int>(s.Int(13));
    summary.albums = static_cast<int>(s.Int(14));
    runs.push_back(std::move(summary));
  }
  return runs;
}

std::optional<JournalRun> RunJournal::LoadRun(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return std::nullopt;
  const std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?";
  SqlStatement s(file_.Db(), sql.c_str());
  s.Bind(1, run);
  // A run id with no row gives nullopt.
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return RunFromRow(s);
}

std::int64_t RunJournal::NewestUnfinished() {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return 0;
  // Any state other than 'finished' counts, stopped and cut-off runs included. The highest id
  // wins, and 0 means there is none.
  SqlStatement s(file_.Db(), "SELECT id FROM runs WHERE state <> 'finished' ORDER BY id DESC LIMIT 1");
  return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

std::vector<JournalAlbum> RunJournal::Albums(std::int64_t run) {
  std::lock_guard lock(mutex_);
  std::vector<JournalAlbum> albums;
  if (!file_.Db()) return albums;
  SqlStatement s(file_.Db(),
              "SELECT number, text1, name, address, cover, count, count_text, text6, text7, text8, date, number10, "
              "ticked, listed, ended, folder, made FROM albums WHERE run = ? ORDER BY number");
  s.Bind(1, run);
  while (s.Step() == SQLITE_ROW) {
    JournalAlbum a;
    a.number = static_cast<int>(s.Int(0));
    a.kept.text1 = s.Blob(1);
    a.name = s.Blob(2);
    a.address = s.Blob(3);
    a.coverUrl = s.Blob(4);
    a.count = static_cast<std::int32_t>(s.Int(5));
    a.countText = s.Blob(6);
    a.kept.text6 = s.Blob(7);
    a.kept.text7 = s.Blob(8);
    a.kept.text8 = s.Blob(9);
    a.dateText = s.Blob(10);
    a.kept.number10 = static_cast<std::int32_t>(s.Int(11));
    a.ticked = s.Int(12) != 0;
    // picturesListed mirrors the listed flag that SetPictures sets.
    a.picturesListed = s.Int(13) != 0;
    a.ended = s.Int(14) != 0;
    a.folder = s.Blob(15);
    a.folderMade = s.Int(16) != 0;
    albums.push_back(std::move(a));
  }
  return albums;
}

std::vector<JournalPicture> RunJournal::Pictures(std::int64_t run, int album) {
  std::lock_guard lock(mutex_);
  std::vector<JournalPicture> pictures;
  if (!file_.Db()) return pictures;
  SqlStatement s(file_.Db(),
              "SELECT number, name, url, fallback, date, text1, text6, text7, target, state, reason, bytes "
              "FROM pictures WHERE run = ? AND album = ? ORDER BY number");
  s.Bind(1, run).Bind(2, std::int64_t{album});
  while (s.Step() == SQLITE_ROW) {
    JournalPicture p;
    p.album = album;
    p.number = static_cast<int>(s.Int(0));
    p.name = s.Blob(1);
    p.url = s.Blob(2);
    p.fallbackUrl = s.Blob(3);
    p.dateText = s.Blob(4);
    p.kept.text1 = s.Blob(5);
    p.kept.text6 = s.Blob(6);
    p.kept.text7 = s.Blob(7);
    p.target = s.Blob(8);
    // A state name this build does not know reads back as waiting.
    p.state = JournalStateFromName(s.Blob(9)).value_or(JournalState::kWaiting);
    p.reason = s.Blob(10);
    p.bytes = static_cast<std::uint64_t>(s.Int(11));
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// The answers of one run in the journal, read one at a time. Their requests
// are read at once, as long as they stay within the run's cap (an edited
// journal may hold more); an answer longer than the page cap is left out.
class JournalAnswerSource : public RecordedAnswerSource {
 public:
  // The source holds the journal by reference and uses the journal's mutex and file directly, so
  // the journal must outlive it. seqs_ maps the index of each request that Requests returned to
  // that answer's seq, which is how Answer later finds the row.
  JournalAnswerSource(RunJournal& journal, std::int64_t run) : journal_(journal), run_(run) {}

  std::vector<FetchRequest> Requests() override {
    std::lock_guard lock(journal_.mutex_);
    std::vector<FetchRequest> requests;
    seqs_.clear();
    if (!journal_.file_.Db()) return requests;
    journal_.file_.Commit();
    SqlStatement s(journal_.file_.Db(),
                "SELECT seq, kind, length(method) + length(address) + length(body), "
                "CASE WHEN body_id <> 0 THEN (SELECT length(b.body) FROM bodies b WHERE b.id = body_id) "
                "ELSE length(answer) END, length(set_cookie) + length(cookies), method, address, body "
                "FROM answers WHERE run = ? ORDER BY seq");
    s.Bind(1, run_);
    // The budget counts only the request keys (method, address and body). Answer bodies are read
    // later and checked against the page cap. A row that does not fit is skipped rather than
    // ending the loop, so a later, smaller one may still be taken. Example: with 100 bytes left, a
    // 150-byte key is skipped and a 60-byte key taken, which leaves 40.
    std::uint64_t budget = kMaxRunAnswerBytes;
    while (s.Step() == SQLITE_ROW) {
      const auto keyBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.Int(2)));
      const std::int64_t bodyBytes = s.Int(3), cookieBytes = s.Int(4);
      const std::optional<FetchKind> kind = FetchKindFromName(s.Blob(1));
      // A row with an unknown kind, a negative length, or an answer body or cookie text beyond the
      // page cap is left out. Such a request then finds no recorded answer and is fetched on the
      // network.
      if (!kind || keyBytes > budget || bodyBytes < 0 || static_cast<std::uint64_t>(bodyBytes) > kMaxPageBytes ||
          cookieBytes < 0 || static_cast<std::uint64_t>(cookieBytes) > kMaxPageBytes)
        continue;
      budget -= keyBytes;
      FetchRequest r;
      r.kind = *kind;
      r.method = s.Blob(5);
      r.address = s.Blob(6);
      r.body = s.Blob(7);
      requests.push_back(std::move(r));
      seqs_.push_back(s.Int(0));
    }
    return requests;
  }

  std::optional<FetchAnswer> Answer(size_t index) override {
    std::lock_guard lock(journal_.mutex_);
    if (index >= seqs_.size()) return std::nullopt;
    // The row is read only now. nullopt comes for an index past the list, or for a row that no
    // longer reads or no longer fits.
    return journal_.AnswerLocked(run_, seqs_[index]);
  }

 private:
  RunJournal& journal_;
  const std::int64_t run_;
  std::vector<std::int64_t> seqs_;
};

std::optional<FetchAnswer> RunJournal::AnswerLocked(std::int64_t run, std::int64_t seq) {
  if (!file_.Db()) return std::nullopt;
  SqlStatement s(file_.Db(),
              "SELECT ok, status, body_id, length(answer), length(set_cookie) + length(cookies), answer, set_cookie, "
              "cookies FROM answers WHERE run = ? AND seq = ?");
  s.Bind(1, run).Bind(2, seq);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  // A length fits when it is between 0 and kMaxPageBytes. It is checked through SQL length()
  // before the blob is read, so an oversized blob is never loaded.
  const auto fits = [](std::int64_t bytes) { return bytes >= 0 && static_cast<std::uint64_t>(bytes) <= kMaxPageBytes; };
  if (!fits(s.Int(3)) || !fits(s.Int(4))) return std::nullopt;
  FetchAnswer answer;
  answer.ok = s.Int(0) != 0;
  answer.status = static_cast<long>(s.Int(1));
  answer.setCookie = s.Blob(6);
  answer.cookiesSet = SplitLines(s.Blob(7));
  // A body_id of 0 means the body is in the row's answer column. Any other value names a shared
  // row, which must still exist and must fit.
  if (const std::int64_t bodyId = s.Int(2); bodyId != 0) {
    SqlStatement body(file_.Db(), "SELECT length(body), body FROM bodies WHERE id = ?");
    body.Bind(1, bodyId);
    if (body.Step() != SQLITE_ROW || !fits(body.Int(0))) return std::nullopt;
    answer.body = body.Blob(1);
  } else {
    answer.body = s.Blob(5);
  }
  return answer;
}

std::vector<RecordedAnswer> RunJournal::Answers(std::int64_t run) {
  // Reads through the same source a resume uses, so the same rows are left out. An answer that
  // cannot be read drops its request too.
  JournalAnswerSource source(*this, run);
  std::vector<FetchRequest> requests = source.Requests();
  std::vector<RecordedAnswer> answers;
  for (size_t i = 0; i < requests.size(); ++i)
    if (std::optional<FetchAnswer> answer = source.Answer(i))
      answers.push_back({std::move(requests[i]), std::move(*answer)});
  return answers;
}

// The journal must outlive the source returned here.
std::unique_ptr<RecordedAnswerSource> RunJournal::AnswerSource(std::int64_t run) {
  return std::make_unique<JournalAnswerSource>(*this, run);
}

std::optional<std::map<std::string, std::string>> RunJournal::PicturesListedBefore(
    const std::string& albumAddress, std::int64_t run, const std::function<bool(const JournalRun&)>& comparable) {
  std::lock_guard lock(mutex_);
  // An empty album address is never looked up, so it never matches an earlier run.
  if (!file_.Db() || albumAddress.empty()) return std::nullopt;
  // Only earlier runs (smaller ids) that listed this address are considered, newest first. The
  // first one that `comparable` accepts gives the result, or simply the first one when
  // `comparable` is empty.
  SqlStatement listed(file_.Db(),
                   "SELECT run, number FROM albums WHERE address = ? AND listed = 1 AND run < ? "
                   "ORDER BY run DESC");
  listed.Bind(1, albumAddress).Bind(2, run);
  while (listed.Step() == SQLITE_ROW) {
    const std::int64_t before = listed.Int(0), album = listed.Int(1);
    if (comparable) {
      const std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?";
      SqlStatement r(file_.Db(), sql.c_str());
      r.Bind(1, before);
      if (r.Step() != SQLITE_ROW || !comparable(RunFromRow(r))) continue;
    }
    std::map<std::string, std::string> pictures;
    SqlStatement s(file_.Db(), "SELECT url, target, state FROM pictures WHERE run = ? AND album = ?");
    s.Bind(1, before).Bind(2, album);
    while (s.Step() == SQLITE_ROW) {
      // Each picture address maps to the file it was stored as, or to an empty name when it was
      // not stored. For an address listed twice, the map keeps the target of the last stored row
      // among them.
      std::string& file = pictures[s.Blob(0)];
      if (s.Blob(2) == JournalStateName(JournalState::kStored)) file = s.Blob(1);
    }
    // A run that listed no pictures still ends the search, with an empty map.
    return pictures;
  }
  return std::nullopt;
}

bool RunJournal::Forget(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return false;
  file_.Commit();
  // The run's albums, answers and pictures go with it through the cascades. sqlite3_changes counts
  // only the runs row, so false means no such run; the claim is released either way.
  SqlStatement s(file_.Db(), "DELETE FROM runs WHERE id = ?");
  s.Bind(1, run);
  if (const int code = s.Step(); code != SQLITE_DONE) {
    file_.NoteFailure(code);
    return false;
  }
  ReleaseRunLocked(run);
  const bool forgotten = sqlite3_changes(file_.Db()) > 0;
  if (forgotten) DropUnusedBodiesLocked();
  // The capped mark goes with the run, so a later run given the same id is not reported as capped.
  capped_.erase(run);
  return forgotten;
}

int RunJournal::ForgetFinished() {
  std::lock_guard lock(mutex_);
  if (!file_.Db()) return 0;
  file_.Commit();
  // Removes every finished run. The return value counts runs only, not their cascaded rows.
  if (!file_.Exec("DELETE FROM runs WHERE state = 'finished'")) return 0;
  const int forgotten = sqlite3_changes(file_.Db());
  if (forgotten > 0) DropUnusedBodiesLocked();
  return forgotten;
}

int RunJournal::Prune(int days) {
  std::lock_guard lock(mutex_);
  // A limit of 0 days or less prunes nothing.
  if (!file_.Db() || days <= 0) return 0;
  file_.Commit();
  // Finished, stopped or cut off: what nothing happened to for so long goes.
  // A run's last event: its end once it has one, else its start; or, later,
  // the last time it was taken up again or ended an album.
  SqlStatement old(file_.Db(), "SELECT id FROM runs WHERE max(CASE WHEN ended > 0 THEN ended ELSE started END, touched) < ?");
  // Example: 30 days at a now of 3,000,000 give a cutoff of 3,000,000 - 2,592,000 = 408,000. A run
  // whose last event is earlier than that is due.
  old.Bind(1, static_cast<std::int64_t>(std::time(nullptr)) - std::int64_t{days} * 86400);
  std::vector<std::int64_t> due;
  int code = SQLITE_ROW;
  while ((code = old.Step()) == SQLITE_ROW) due.push_back(old.Int(0));
  // All due ids are read before any run is deleted. A read that fails partway through deletes
  // nothing.
  if (code != SQLITE_DONE) {
    file_.NoteFailure(code);
    return 0;
  }
  int pruned = 0;
  for (const std::int64_t run : due) {
    // A run another running copy downloads is that copy's, however old.
    if (claimed_.count(run) > 0) continue;
    // A claim taken here means that no other process holds the run, so the claim is let go at once
    // and the run deleted. A failed delete stops the loop, and the runs already deleted stay
    // deleted.
    if (ClaimNumber(RunClaimsPath(file_.Path()), run)) continue;
    ReleaseNumber(RunClaimsPath(file_.Path()), run);
    SqlStatement drop(file_.Db(), "DELETE FROM runs WHERE id = ?");
    if (const int dropped = drop.Bind(1, run).Step(); dropped != SQLITE_DONE) {
      file_.NoteFailure(dropped);
      break;
    }
    pruned += sqlite3_changes(file_.Db());
  }
  if (pruned > 0) DropUnusedBodiesLocked();
  return pruned;
}

std::uint64_t RunJournal::SizeOnDisk() const {
  std::lock_guard lock(mutex_);
  std::uint64_t bytes = 0;
  // Counts the main file and its WAL; a file that is missing or cannot be sized counts 0. The -shm
  // file is not counted.
  for (const char* side : {"", "-wal"}) bytes += FileSize(file_.Path() + side).value_or(0);
  return bytes;
}

}  // namespace rivadov
