// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/run_journal.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <map>

#include "engine/gbk_texts.h"
#include "platform/files.h"

namespace rivadov {
namespace {

constexpr std::int64_t kBatchMilliseconds = 1000;

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The settings first (a new file then takes one sync less on its way to
// WAL), then the tables in one transaction rather than one each.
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
    "  settings BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS answers ("
    "  run INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    "  seq INTEGER NOT NULL,"
    "  kind TEXT NOT NULL,"
    "  method BLOB NOT NULL, address BLOB NOT NULL, body BLOB NOT NULL,"
    "  ok INTEGER NOT NULL, status INTEGER NOT NULL,"
    "  answer BLOB NOT NULL, set_cookie BLOB NOT NULL, cookies BLOB NOT NULL,"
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

const std::pair<JournalState, const char*> kStates[] = {
    {JournalState::kWaiting, "waiting"},          {JournalState::kStored, "stored"},
    {JournalState::kSkipped, "skipped-before"},   {JournalState::kFilteredDate, "filtered-date"},
    {JournalState::kFilteredSize, "filtered-size"}, {JournalState::kFailed, "failed"},
};

// A prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  // One the journal keeps prepared (a statement of every picture): reset for
  // its next use when this goes.
  explicit Statement(sqlite3_stmt* kept) : stmt_(kept), owned_(false) {}
  ~Statement() {
    if (owned_) sqlite3_finalize(stmt_);
    else if (stmt_) Reset();
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  Statement& Bind(int index, const std::string& text) {
    sqlite3_bind_blob(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, const char* text) {
    sqlite3_bind_text(stmt_, index, text, -1, SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, std::int64_t n) {
    sqlite3_bind_int64(stmt_, index, n);
    return *this;
  }
  // SQLITE_DONE or SQLITE_ROW for success.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
  std::string Blob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  // For the next row of values.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = true;
};

// Settings as "key=value" lines.
std::string JoinSettings(const std::map<std::string, std::string>& settings) {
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
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

JournalRun RunFromRow(const Statement& s) {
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
  return run;
}

constexpr const char* kRunColumns = "id, started, ended, state, input, params, album_limit, script, sub_folder, settings";

// The answers of one run, kept in the journal as they come.
class JournalAnswerStore : public AnswerStore {
 public:
  JournalAnswerStore(RunJournal& journal, std::int64_t run) : journal_(journal), run_(run) {}
  bool Add(const FetchRequest& request, const FetchAnswer& answer) override {
    journal_.AddAnswer(run_, request, answer);
    return true;
  }
  bool Load(std::vector<RecordedAnswer>& answers, std::string&) override {
    answers = journal_.Answers(run_);
    return true;
  }
  std::string Error() const override { return journal_.Problem(); }

 private:
  RunJournal& journal_;
  std::int64_t run_;
};

}  // namespace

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

std::string JournalPath(const std::string& programFolder) { return programFolder + "journal.db"; }

RunJournal::~RunJournal() { Close(); }

bool RunJournal::Open(const std::string& ansiPath) {
  std::lock_guard lock(mutex_);
  return OpenLocked(ansiPath);
}

bool RunJournal::OpenLocked(const std::string& ansiPath) {
  CloseLocked();
  path_ = ansiPath;
  problem_.clear();
  damaged_ = failed_ = reported_ = false;
  // The journal lists every address a run listed and fetched: the owner's only
  // (its side files take the database file's mode).
  EnsurePrivateFile(ansiPath);
  for (const char* side : {"-wal", "-shm"})
    if (PathExists(ansiPath + side)) MakeFilePrivate(ansiPath + side);
  int code = sqlite3_open_v2(NativePath(ansiPath).c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (code == SQLITE_OK) {
    // Another running copy of the program may be writing.
    sqlite3_busy_timeout(db_, 5000);
    char* error = nullptr;
    code = sqlite3_exec(db_, kSchema, nullptr, nullptr, &error);
    sqlite3_free(error);
    // A journal from before albums kept whether the run made their folder
    // gains the column (it is there already in every other).
    if (code == SQLITE_OK)
      sqlite3_exec(db_, "ALTER TABLE albums ADD COLUMN made INTEGER NOT NULL DEFAULT 0", nullptr, nullptr, nullptr);
    // Texts written while the program held GBK become UTF-8, once.
    if (code == SQLITE_OK && !ConvertGbkTextsOnce(db_, JournalGbkColumns()))
      code = sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
  }
  if (code != SQLITE_OK) {
    NoteFailureLocked(code);
    CloseLocked();
    return false;
  }
  return true;
}

void RunJournal::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

sqlite3_stmt* RunJournal::KeptLocked(const char* sql) {
  sqlite3_stmt*& kept = kept_[sql];
  if (!kept && db_) sqlite3_prepare_v2(db_, sql, -1, &kept, nullptr);
  return kept;
}

void RunJournal::CloseLocked() {
  if (!db_) return;
  if (inTransaction_) CommitLocked();
  for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  nextAnswer_.clear();
}

bool RunJournal::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

std::string RunJournal::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool RunJournal::IsDamaged() const {
  std::lock_guard lock(mutex_);
  return damaged_;
}

std::string RunJournal::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

bool RunJournal::TakeFailureToReport() {
  std::lock_guard lock(mutex_);
  if (!failed_ || reported_) return false;
  reported_ = true;
  return true;
}

void RunJournal::NoteFailureLocked(int code) {
  failed_ = true;
  if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) damaged_ = true;
  const char* message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  problem_ = message ? message : sqlite3_errstr(code);
}

bool RunJournal::ExecLocked(const char* sql) {
  if (!db_) return false;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) NoteFailureLocked(code);
  return code == SQLITE_OK;
}

bool RunJournal::BeginLocked() {
  if (!db_) return false;
  if (inTransaction_) return true;
  if (!ExecLocked("BEGIN IMMEDIATE")) return false;
  inTransaction_ = true;
  batchStarted_ = NowMilliseconds();
  return true;
}

// After a write: the batch is committed once it is a second old.
void RunJournal::WroteLocked() {
  if (inTransaction_ && NowMilliseconds() - batchStarted_ >= kBatchMilliseconds) CommitLocked();
}

bool RunJournal::CommitLocked() {
  if (!inTransaction_) return true;
  inTransaction_ = false;
  return ExecLocked("COMMIT");
}

bool RunJournal::Flush() {
  std::lock_guard lock(mutex_);
  return CommitLocked();
}

std::int64_t RunJournal::BeginRun(const JournalRun& run) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return 0;
  Statement s(db_,
              "INSERT INTO runs (started, state, input, params, album_limit, script, sub_folder, settings) "
              "VALUES (?, 'unfinished', ?, ?, ?, ?, ?, ?)");
  s.Bind(1, run.started != 0 ? run.started : static_cast<std::int64_t>(std::time(nullptr)))
      .Bind(2, run.input)
      .Bind(3, run.params)
      .Bind(4, std::int64_t{run.albumLimit})
      .Bind(5, run.script)
      .Bind(6, run.subFolder)
      .Bind(7, JoinSettings(run.settings));
  const int code = s.Step();
  if (code != SQLITE_DONE) {
    NoteFailureLocked(code);
    return 0;
  }
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  // A run is on disk before anything of it is done.
  CommitLocked();
  return id;
}

void RunJournal::SetScript(std::int64_t run, const std::string& script) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE runs SET script = ? WHERE id = ?");
  if (const int code = s.Bind(1, script).Bind(2, run).Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::SetSubFolder(std::int64_t run, const std::string& subFolder) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE runs SET sub_folder = ? WHERE id = ?");
  if (const int code = s.Bind(1, subFolder).Bind(2, run).Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::SetSettings(std::int64_t run, const std::map<std::string, std::string>& settings) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE runs SET settings = ? WHERE id = ?");
  if (const int code = s.Bind(1, JoinSettings(settings)).Bind(2, run).Step(); code != SQLITE_DONE)
    NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::AddAnswer(std::int64_t run, const FetchRequest& request, const FetchAnswer& answer) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  auto next = nextAnswer_.find(run);
  if (next == nextAnswer_.end()) {
    Statement last(db_, "SELECT COALESCE(MAX(seq) + 1, 0) FROM answers WHERE run = ?");
    last.Bind(1, run);
    next = nextAnswer_.emplace(run, last.Step() == SQLITE_ROW ? last.Int(0) : 0).first;
  }
  Statement s(db_,
              "INSERT INTO answers (run, seq, kind, method, address, body, ok, status, answer, set_cookie, cookies) "
              "VALUES (?1, ?11, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  s.Bind(11, next->second++);
  s.Bind(1, run)
      .Bind(2, FetchKindName(request.kind))
      .Bind(3, request.method)
      .Bind(4, request.address)
      .Bind(5, request.body)
      .Bind(6, std::int64_t{answer.ok ? 1 : 0})
      .Bind(7, static_cast<std::int64_t>(answer.status))
      .Bind(8, answer.body)
      .Bind(9, answer.setCookie)
      .Bind(10, JoinLines(answer.cookiesSet));
  if (const int code = s.Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::AddAlbum(std::int64_t run, const JournalAlbum& a) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_,
              "INSERT OR REPLACE INTO albums (run, number, text1, name, address, cover, count, count_text, text6, "
              "text7, text8, date, number10, ticked, listed, ended, folder) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, '')");
  s.Bind(1, run)
      .Bind(2, std::int64_t{a.number})
      .Bind(3, a.text1)
      .Bind(4, a.name)
      .Bind(5, a.address)
      .Bind(6, a.coverUrl)
      .Bind(7, std::int64_t{a.count})
      .Bind(8, a.countText)
      .Bind(9, a.text6)
      .Bind(10, a.text7)
      .Bind(11, a.text8)
      .Bind(12, a.dateText)
      .Bind(13, std::int64_t{a.number10})
      .Bind(14, std::int64_t{a.ticked ? 1 : 0});
  if (const int code = s.Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::SetTicked(std::int64_t run, int album, bool ticked) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE albums SET ticked = ? WHERE run = ? AND number = ?");
  if (const int code = s.Bind(1, std::int64_t{ticked ? 1 : 0}).Bind(2, run).Bind(3, std::int64_t{album}).Step();
      code != SQLITE_DONE)
    NoteFailureLocked(code);
  WroteLocked();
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
  held();
  SetPicturesLocked(run, album, folder, pictures);
  CommitLocked();
}

void RunJournal::SetPicturesLocked(std::int64_t run, int album, const std::string& folder,
                                   const std::vector<JournalPicture>& pictures) {
  if (!BeginLocked()) return;
  {
    Statement clear(db_, "DELETE FROM pictures WHERE run = ? AND album = ?");
    clear.Bind(1, run).Bind(2, std::int64_t{album}).Step();
  }
  Statement insert(db_,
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
        .Bind(8, p.text1)
        .Bind(9, p.text6)
        .Bind(10, p.text7)
        .Bind(11, p.target)
        .Bind(12, JournalStateName(p.state))
        .Bind(13, p.reason.c_str())
        .Bind(14, static_cast<std::int64_t>(p.bytes));
    if (const int code = insert.Step(); code != SQLITE_DONE) {
      NoteFailureLocked(code);
      break;
    }
    insert.Reset();
  }
  Statement listed(db_, "UPDATE albums SET listed = 1, folder = ? WHERE run = ? AND number = ?");
  listed.Bind(1, folder).Bind(2, run).Bind(3, std::int64_t{album}).Step();
  WroteLocked();
}

void RunJournal::SetFolderMade(std::int64_t run, int album, const std::string& folder) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE albums SET made = 1, folder = ? WHERE run = ? AND number = ?");
  s.Bind(1, folder).Bind(2, run).Bind(3, std::int64_t{album});
  if (const int code = s.Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::SetTarget(std::int64_t run, int album, int picture, const std::string& target) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(KeptLocked("UPDATE pictures SET target = ? WHERE run = ? AND album = ? AND number = ?"));
  if (const int code =
          s.Bind(1, target).Bind(2, run).Bind(3, std::int64_t{album}).Bind(4, std::int64_t{picture}).Step();
      code != SQLITE_DONE)
    NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::SetPictureState(std::int64_t run, int album, int picture, JournalState state,
                                 const std::string& reason, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(KeptLocked("UPDATE pictures SET state = ?, reason = ?, bytes = ? WHERE run = ? AND album = ? AND number = ?"));
  s.Bind(1, JournalStateName(state))
      .Bind(2, reason.c_str())
      .Bind(3, static_cast<std::int64_t>(bytes))
      .Bind(4, run)
      .Bind(5, std::int64_t{album})
      .Bind(6, std::int64_t{picture});
  if (const int code = s.Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  WroteLocked();
}

void RunJournal::EndAlbum(std::int64_t run, int album) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE albums SET ended = 1 WHERE run = ? AND number = ?");
  if (const int code = s.Bind(1, run).Bind(2, std::int64_t{album}).Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  CommitLocked();
}

void RunJournal::EndRun(std::int64_t run, const std::string& state) {
  std::lock_guard lock(mutex_);
  if (!BeginLocked()) return;
  Statement s(db_, "UPDATE runs SET state = ?, ended = ? WHERE id = ?");
  s.Bind(1, state.c_str()).Bind(2, static_cast<std::int64_t>(std::time(nullptr))).Bind(3, run);
  if (const int code = s.Step(); code != SQLITE_DONE) NoteFailureLocked(code);
  CommitLocked();
}

std::shared_ptr<AnswerStore> RunJournal::AnswersOf(std::int64_t run) {
  return std::make_shared<JournalAnswerStore>(*this, run);
}

std::vector<JournalRunSummary> RunJournal::Runs() {
  std::lock_guard lock(mutex_);
  std::vector<JournalRunSummary> runs;
  if (!db_) return runs;
  CommitLocked();
  const std::string sql =
      std::string("SELECT ") + kRunColumns +
      ", (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'stored'),"
      " (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'waiting'),"
      " (SELECT COUNT(*) FROM pictures p WHERE p.run = r.id AND p.state = 'failed'),"
      " (SELECT COUNT(*) FROM albums a WHERE a.run = r.id)"
      " FROM runs r ORDER BY id";
  Statement s(db_, sql.c_str());
  while (s.Step() == SQLITE_ROW) {
    JournalRunSummary summary;
    summary.run = RunFromRow(s);
    summary.stored = static_cast<int>(s.Int(10));
    summary.waiting = static_cast<int>(s.Int(11));
    summary.failed = static_cast<int>(s.Int(12));
    summary.albums = static_cast<int>(s.Int(13));
    runs.push_back(std::move(summary));
  }
  return runs;
}

std::optional<JournalRun> RunJournal::LoadRun(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!db_) return std::nullopt;
  const std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?";
  Statement s(db_, sql.c_str());
  s.Bind(1, run);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return RunFromRow(s);
}

std::int64_t RunJournal::NewestUnfinished() {
  std::lock_guard lock(mutex_);
  if (!db_) return 0;
  Statement s(db_, "SELECT id FROM runs WHERE state <> 'finished' ORDER BY id DESC LIMIT 1");
  return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

std::vector<JournalAlbum> RunJournal::Albums(std::int64_t run) {
  std::lock_guard lock(mutex_);
  std::vector<JournalAlbum> albums;
  if (!db_) return albums;
  Statement s(db_,
              "SELECT number, text1, name, address, cover, count, count_text, text6, text7, text8, date, number10, "
              "ticked, listed, ended, folder, made FROM albums WHERE run = ? ORDER BY number");
  s.Bind(1, run);
  while (s.Step() == SQLITE_ROW) {
    JournalAlbum a;
    a.number = static_cast<int>(s.Int(0));
    a.text1 = s.Blob(1);
    a.name = s.Blob(2);
    a.address = s.Blob(3);
    a.coverUrl = s.Blob(4);
    a.count = static_cast<std::int32_t>(s.Int(5));
    a.countText = s.Blob(6);
    a.text6 = s.Blob(7);
    a.text7 = s.Blob(8);
    a.text8 = s.Blob(9);
    a.dateText = s.Blob(10);
    a.number10 = static_cast<std::int32_t>(s.Int(11));
    a.ticked = s.Int(12) != 0;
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
  if (!db_) return pictures;
  Statement s(db_,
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
    p.text1 = s.Blob(5);
    p.text6 = s.Blob(6);
    p.text7 = s.Blob(7);
    p.target = s.Blob(8);
    p.state = JournalStateFromName(s.Blob(9)).value_or(JournalState::kWaiting);
    p.reason = s.Blob(10);
    p.bytes = static_cast<std::uint64_t>(s.Int(11));
    pictures.push_back(std::move(p));
  }
  return pictures;
}

std::vector<RecordedAnswer> RunJournal::Answers(std::int64_t run) {
  std::lock_guard lock(mutex_);
  std::vector<RecordedAnswer> answers;
  if (!db_) return answers;
  Statement s(db_,
              "SELECT kind, method, address, body, ok, status, answer, set_cookie, cookies FROM answers "
              "WHERE run = ? ORDER BY seq");
  s.Bind(1, run);
  while (s.Step() == SQLITE_ROW) {
    RecordedAnswer r;
    r.request.kind = FetchKindFromName(s.Blob(0)).value_or(FetchKind::kPage);
    r.request.method = s.Blob(1);
    r.request.address = s.Blob(2);
    r.request.body = s.Blob(3);
    r.answer.ok = s.Int(4) != 0;
    r.answer.status = static_cast<long>(s.Int(5));
    r.answer.body = s.Blob(6);
    r.answer.setCookie = s.Blob(7);
    r.answer.cookiesSet = SplitLines(s.Blob(8));
    answers.push_back(std::move(r));
  }
  return answers;
}

std::optional<std::set<std::string>> RunJournal::PicturesListedBefore(const std::string& albumAddress,
                                                                       std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!db_ || albumAddress.empty()) return std::nullopt;
  Statement last(db_,
                 "SELECT run, number FROM albums WHERE address = ? AND listed = 1 AND run <> ? "
                 "ORDER BY run DESC LIMIT 1");
  last.Bind(1, albumAddress).Bind(2, run);
  if (last.Step() != SQLITE_ROW) return std::nullopt;
  const std::int64_t before = last.Int(0), album = last.Int(1);
  std::set<std::string> urls;
  Statement s(db_, "SELECT url FROM pictures WHERE run = ? AND album = ?");
  s.Bind(1, before).Bind(2, album);
  while (s.Step() == SQLITE_ROW) urls.insert(s.Blob(0));
  return urls;
}

bool RunJournal::Forget(std::int64_t run) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  CommitLocked();
  Statement s(db_, "DELETE FROM runs WHERE id = ?");
  s.Bind(1, run);
  if (const int code = s.Step(); code != SQLITE_DONE) {
    NoteFailureLocked(code);
    return false;
  }
  return sqlite3_changes(db_) > 0;
}

int RunJournal::ForgetFinished() {
  std::lock_guard lock(mutex_);
  if (!db_) return 0;
  CommitLocked();
  if (!ExecLocked("DELETE FROM runs WHERE state = 'finished'")) return 0;
  return sqlite3_changes(db_);
}

int RunJournal::Prune(int days) {
  std::lock_guard lock(mutex_);
  if (!db_ || days <= 0) return 0;
  CommitLocked();
  Statement s(db_, "DELETE FROM runs WHERE state = 'finished' AND ended > 0 AND ended < ?");
  s.Bind(1, static_cast<std::int64_t>(std::time(nullptr)) - std::int64_t{days} * 86400);
  if (const int code = s.Step(); code != SQLITE_DONE) {
    NoteFailureLocked(code);
    return 0;
  }
  return sqlite3_changes(db_);
}

std::uint64_t RunJournal::SizeOnDisk() const {
  std::lock_guard lock(mutex_);
  std::uint64_t bytes = 0;
  for (const char* side : {"", "-wal"}) bytes += FileSize(path_ + side).value_or(0);
  return bytes;
}

}  // namespace rivadov
