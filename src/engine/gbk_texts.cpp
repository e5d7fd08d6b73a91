// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/gbk_texts.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"

namespace rivadov {
namespace {

// sqlite3_exec runs every statement of the text in turn, which lets one call create the marker
// table and insert its row; true only on SQLITE_OK.
bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Empty text counts as ASCII. A value of bytes below 0x80 reads the same in GBK and UTF-8, so it
// needs no conversion.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// False only when the lookup itself failed; `marked` then stays unset. This lets callers tell "not
// converted yet" from "could not check".
bool Marked(sqlite3* db, bool& marked) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'text_encoding'", -1, &stmt,
                         nullptr) != SQLITE_OK)
    return false;
  const int code = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  marked = code == SQLITE_ROW;
  return code == SQLITE_ROW || code == SQLITE_DONE;
}

// The table name is put into the SQL text while the column name is bound. A table that does not
// exist gives no rows, so the result is false.
bool HasColumn(sqlite3* db, const std::string& table, const std::string& column) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = "SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(stmt, 1, column.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

// All rows are read and converted first and written only after the read ends, so the update never
// changes rows the select is still stepping over. An ASCII value such as "abc" is skipped, and
// only rows whose bytes change are written.
bool ConvertColumn(sqlite3* db, const GbkColumn& c) {
  if (!HasColumn(db, c.table, c.column)) return true;  // a journal from before the column
  const std::string table = c.table, column = c.column;
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  const std::string select = "SELECT rowid, " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL";
  // A converted address may now equal another row's key: the newer row wins, as a new record would.
  const std::string update = "UPDATE OR REPLACE " + table + " SET " + column + " = ?1 WHERE rowid = ?2";
  bool ok = sqlite3_prepare_v2(db, select.c_str(), -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, update.c_str(), -1, &write, nullptr) == SQLITE_OK;
  std::vector<std::pair<sqlite3_int64, std::string>> changed;
  std::vector<bool> blob;
  int code = SQLITE_DONE;
  while (ok && (code = sqlite3_step(read)) == SQLITE_ROW) {
    const int type = sqlite3_column_type(read, 1);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) continue;
    // Read as a blob so the stored bytes come back unconverted; an empty value may give a null
    // pointer, hence the "" fallback.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, 1));
    const std::string_view value(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(read, 1)));
    if (IsAscii(value)) continue;
    changed.emplace_back(sqlite3_column_int64(read, 0), c.address ? GbkAddressToUtf8(value) : GbkToUtf8(value));
    // Remembers the storage type so each value is written back as the type it had.
    blob.push_back(type == SQLITE_BLOB);
  }
  // The loop must end in SQLITE_DONE, meaning every row was read; any other code is a read error,
  // and then nothing is written.
  ok = ok && code == SQLITE_DONE;
  for (size_t i = 0; ok && i < changed.size(); ++i) {
    // One prepared update is reset and rebound for each changed row.
    sqlite3_reset(write);
    const std::string& text = changed[i].second;
    if (blob[i]) sqlite3_bind_blob(write, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_text(write, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, changed[i].first);
    // The loop stops at the first failed write; the caller's rollback undoes the earlier ones.
    ok = sqlite3_step(write) == SQLITE_DONE;
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  return ok;
}

}  // namespace

// The marker is first checked outside a transaction, so a database already converted costs a
// single query.
bool ConvertGbkTextsOnce(sqlite3* db, const std::vector<GbkColumn>& columns, std::string* error) {
  bool marked = false;
  if (!db || !Marked(db, marked)) {
    if (error) *error = db ? sqlite3_errmsg(db) : "no database";
    return false;
  }
  if (marked) return true;
  // One writer at a time: another copy of the program may be doing the same.
  bool ok = Exec(db, "BEGIN IMMEDIATE") && Marked(db, marked);
  if (ok && !marked) {
    for (const GbkColumn& c : columns) ok = ok && ConvertColumn(db, c);
    // Made in the same transaction as the conversions, so the data and the marker land together or
    // not at all.
    ok = ok && Exec(db, "CREATE TABLE text_encoding (name TEXT NOT NULL); INSERT INTO text_encoding VALUES ('utf-8')");
  }
  if (ok && Exec(db, "COMMIT")) return true;
  if (error) *error = sqlite3_errmsg(db);
  // Undoes every conversion after any failure, including a failed COMMIT; its own result is
  // ignored.
  Exec(db, "ROLLBACK");
  return false;
}

const std::vector<GbkColumn>& JournalGbkColumns() {
  // The answers' texts stay: they are what the script got, in its own encoding.
  static const std::vector<GbkColumn> columns = {
      {"runs", "input", false},       {"runs", "params", false},      {"runs", "script", false},
      {"runs", "sub_folder", false},  {"runs", "settings", false},    {"answers", "address", true},
      {"albums", "text1", false},     {"albums", "name", false},      {"albums", "address", true},
      {"albums", "cover", true},      {"albums", "count_text", false}, {"albums", "text6", false},
      {"albums", "text7", false},     {"albums", "text8", false},     {"albums", "date", false},
      {"albums", "folder", false},    {"pictures", "name", false},    {"pictures", "url", true},
      {"pictures", "fallback", true}, {"pictures", "date", false},    {"pictures", "text1", false},
      {"pictures", "text6", false},   {"pictures", "text7", false},   {"pictures", "target", false},
  };
  return columns;
}

const std::vector<GbkColumn>& HistoryGbkColumns() {
  // Stored picture addresses convert as addresses, their file paths as plain text.
  static const std::vector<GbkColumn> columns = {{"pictures", "url", true}, {"pictures", "path", false}};
  return columns;
}

}  // namespace rivadov
