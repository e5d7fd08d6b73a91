#include "engine/download_history.h"

#include <sqlite3.h>

#include <ctime>

#include "app/log.h"
#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// Runs a statement with its parameters bound as texts or numbers.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return stmt_ != nullptr; }
  void Bind(int i, const std::string& text) { sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
  void Bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::string Text(int column) {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

DownloadHistory* g_history = nullptr;
std::string g_historyPath;  // the file g_history was opened on
std::mutex g_historyMutex;

}  // namespace

DownloadHistory::~DownloadHistory() { Close(); }

bool DownloadHistory::Open(const std::string& ansiPath) {
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(NativePath(ansiPath).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    WriteLog("the download history cannot be opened: " + std::string(db ? sqlite3_errmsg(db) : "out of memory"));
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);  // another running copy of the program may be writing
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS pictures ("
      "  url TEXT PRIMARY KEY,"
      "  path TEXT NOT NULL,"
      "  size INTEGER NOT NULL,"
      "  stored INTEGER NOT NULL);";
  char* error = nullptr;
  if (sqlite3_exec(db, setup, nullptr, nullptr, &error) != SQLITE_OK) {
    WriteLog("the download history cannot be used: " + std::string(error ? error : ""));
    sqlite3_free(error);
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

void DownloadHistory::Close() {
  std::lock_guard lock(mutex_);
  CommitLocked();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool DownloadHistory::CommitLocked() {
  if (!db_ || pending_ == 0) return true;
  pending_ = 0;
  return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DownloadHistory::Flush() {
  std::lock_guard lock(mutex_);
  return CommitLocked();
}

bool DownloadHistory::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

bool DownloadHistory::Record(const std::string& url, const std::string& filePath, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  if (pending_ == 0) {
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    batchStarted_ = now;
  }
  ++pending_;
  Statement insert(db_, "INSERT OR REPLACE INTO pictures (url, path, size, stored) VALUES (?1, ?2, ?3, ?4)");
  bool ok = insert.Ok();
  if (ok) {
    insert.Bind(1, url);
    insert.Bind(2, filePath);
    insert.Bind(3, static_cast<std::int64_t>(size));
    insert.Bind(4, now);
    ok = insert.Step() == SQLITE_DONE;
  }
  if (pending_ >= 64 || now - batchStarted_ >= 1) ok = CommitLocked() && ok;
  return ok;
}

std::optional<std::string> DownloadHistory::FileFor(const std::string& url) {
  std::lock_guard lock(mutex_);
  Statement query(db_, "SELECT path FROM pictures WHERE url = ?1");
  if (!query.Ok()) return std::nullopt;
  query.Bind(1, url);
  if (query.Step() != SQLITE_ROW) return std::nullopt;
  return query.Text(0);
}

bool DownloadHistory::Clear() {
  std::lock_guard lock(mutex_);
  CommitLocked();
  Statement remove(db_, "DELETE FROM pictures");
  return remove.Ok() && remove.Step() == SQLITE_DONE;
}

DownloadHistory::Summary DownloadHistory::GetSummary() {
  std::lock_guard lock(mutex_);
  CommitLocked();
  Summary summary;
  Statement query(db_, "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM pictures");
  if (query.Ok() && query.Step() == SQLITE_ROW) {
    summary.pictures = query.Int(0);
    summary.bytes = query.Int(1);
  }
  return summary;
}

DownloadHistory& GetDownloadHistory() {
  std::lock_guard lock(g_historyMutex);
  const std::string path = ProgramFolder() + "history.db";
  if (!g_history) {
    g_history = new DownloadHistory();
    g_history->Open(path);
    g_historyPath = path;
  } else if (path != g_historyPath) {
    // The program folder changed since the history was opened (a later command
    // run in the same process): what was recorded is committed to the old file,
    // and the history of the folder now in use is opened.
    g_history->Close();
    g_history->Open(path);
    g_historyPath = path;
  }
  return *g_history;
}

void CloseDownloadHistory() {
  std::lock_guard lock(g_historyMutex);
  delete g_history;
  g_history = nullptr;
  g_historyPath.clear();
}

}  // namespace rivadov
