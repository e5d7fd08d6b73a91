// The download history: every picture the download job stored, by address, in
// "history.db" (SQLite) in the program folder. With the setting dupfilter on, a
// picture whose address is in the history and whose file still exists is not
// downloaded again. Records are written in transactions, so a crash never
// leaves a half-written history (it loses at most the last uncommitted records).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace rivadov {

class DownloadHistory {
 public:
  DownloadHistory() = default;
  ~DownloadHistory();
  DownloadHistory(const DownloadHistory&) = delete;
  DownloadHistory& operator=(const DownloadHistory&) = delete;

  // Opens (creating when missing) the history file at `ansiPath`. False when it
  // cannot be opened; the history then records and finds nothing.
  bool Open(const std::string& ansiPath);
  void Close();
  bool IsOpen() const;

  // Records a stored picture: its address, file (ANSI), size and the time.
  // Records are gathered in one transaction that is committed every 64 records,
  // after a second, and by Flush, so a long job does not pay a commit per picture.
  bool Record(const std::string& url, const std::string& filePath, std::uint64_t size);
  // Commits what was recorded (the end of every album and of the job).
  bool Flush();
  // The file last stored for this address, when there is one.
  std::optional<std::string> FileFor(const std::string& url);
  // Empties the history.
  bool Clear();

  struct Summary {
    std::int64_t pictures = 0;
    std::int64_t bytes = 0;
  };
  Summary GetSummary();

 private:
  bool CommitLocked();

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  int pending_ = 0;  // records in the open transaction
  std::int64_t batchStarted_ = 0;
};

// The history of the program folder ("history.db"), opened on first use and
// opened again when the program folder has changed since.
DownloadHistory& GetDownloadHistory();
// Closes it (tests, and the next use opens the file of the then program folder).
void CloseDownloadHistory();

}  // namespace rivadov
