// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite file under the run journal and the download history: how a
// failure is said, what a statement stores, kept statements and batches.
#include "engine/database_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/sandbox.h"

namespace rivadov {
namespace {

const char kSchema[] = "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t (v);";

class DatabaseFileTest : public test::SandboxTest {
 protected:
  std::string Path() const { return Home() + "file.db"; }
};

// Each way a file can fail is told apart: a file that is not a database is
// damaged; a missing folder is neither damaged nor refused; a file another
// connection holds locked fails the write after the injected wait, in
// SQLite's words, and is said once.
TEST_F(DatabaseFileTest, EachFailureIsSaidForWhatItIs) {
  {
    test::WriteFileBytes(Path(), std::string(4096, 'x'));
    DatabaseFile file(nullptr);
    EXPECT_FALSE(file.Open(Path(), kSchema, kDatabaseBusyWait));
    EXPECT_TRUE(file.Damaged());
    EXPECT_FALSE(file.Refused());
    EXPECT_EQ(file.Problem(), "file is not a database");
    EXPECT_EQ(file.Path(), Path());
    EXPECT_FALSE(file.Begin());
    EXPECT_FALSE(file.TakeFailureToReport());  // opening is said by its caller
    file.MarkFailed();
    EXPECT_TRUE(file.TakeFailureToReport());
    EXPECT_FALSE(file.TakeFailureToReport());
  }
  {
    DatabaseFile file(nullptr);
    EXPECT_FALSE(file.Open(Home() + "no/such/folder/file.db", kSchema, kDatabaseBusyWait));
    EXPECT_FALSE(file.Damaged());
    EXPECT_FALSE(file.Refused());
    EXPECT_FALSE(file.Problem().empty());
  }
  std::remove(Path().c_str());
  DatabaseFile file(nullptr);
  ASSERT_TRUE(file.Open(Path(), kSchema, std::chrono::milliseconds(20))) << file.Problem();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(file.Begin());
  EXPECT_FALSE(file.InTransaction());
  EXPECT_NE(file.Problem().find("locked"), std::string::npos) << file.Problem();
  EXPECT_FALSE(file.Damaged());
  EXPECT_TRUE(file.TakeFailureToReport());
  EXPECT_FALSE(file.TakeFailureToReport());  // said once
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  // Free again: the write goes through and another connection sees it once committed.
  ASSERT_TRUE(file.Begin());
  EXPECT_TRUE(file.InTransaction());
  EXPECT_TRUE(file.CommitIfDue());  // not a second old: still open
  EXPECT_TRUE(file.InTransaction());
  ASSERT_TRUE(file.Exec("INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(file.Commit());
  EXPECT_FALSE(file.InTransaction());
  SqlStatement count(other, "SELECT COUNT(*) FROM t");
  ASSERT_EQ(count.Step(), SQLITE_ROW);
  EXPECT_EQ(count.Int(0), 1);
  count.Reset();
  sqlite3_close_v2(other);
}

// Bytes are stored as a blob, texts as text, exactly as given; a kept
// statement is prepared once and left reset after each use (no read lock
// held, no value left bound).
TEST_F(DatabaseFileTest, StatementsStoreWhatTheyAreGivenAndKeptOnesAreReset) {
  DatabaseFile file(nullptr);
  ASSERT_TRUE(file.Open(Path(), kSchema, kDatabaseBusyWait)) << file.Problem();
  const std::string bytes("a\0b\xff", 4);
  const std::string utf8 = "相册 1";
  ASSERT_EQ(SqlStatement(file.Db(), "INSERT INTO t VALUES (?)").Bind(1, bytes).Step(), SQLITE_DONE);
  ASSERT_EQ(SqlStatement(file.Db(), "INSERT INTO t VALUES (?)").BindText(1, utf8).Step(), SQLITE_DONE);
  ASSERT_EQ(SqlStatement(file.Db(), "INSERT INTO t VALUES (?)").Bind(1, "state").Step(), SQLITE_DONE);
  ASSERT_EQ(SqlStatement(file.Db(), "INSERT INTO t VALUES (?)").Bind(1, std::int64_t{-7}).Step(), SQLITE_DONE);
  const struct {
    const char* type;
    std::string value;
  } rows[] = {{"blob", bytes}, {"text", utf8}, {"text", "state"}, {"integer", "-7"}};
  SqlStatement read(file.Db(), "SELECT typeof(v), v FROM t ORDER BY rowid");
  for (const auto& row : rows) {
    ASSERT_EQ(read.Step(), SQLITE_ROW);
    EXPECT_EQ(read.Blob(0), row.type);
    EXPECT_EQ(read.Blob(1), row.value);
  }
  EXPECT_EQ(read.Step(), SQLITE_DONE);

  const char* sql = "SELECT COUNT(*) FROM t WHERE v = ?";
  sqlite3_stmt* kept = file.Kept(sql);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(file.Kept(sql), kept);
  {
    SqlStatement use(file.Kept(sql));
    ASSERT_EQ(use.Bind(1, std::int64_t{-7}).Step(), SQLITE_ROW);
    EXPECT_EQ(use.Int(0), 1);
    EXPECT_NE(sqlite3_stmt_busy(kept), 0);
  }
  EXPECT_EQ(sqlite3_stmt_busy(kept), 0);
  {
    SqlStatement again(file.Kept(sql));
    ASSERT_EQ(again.Step(), SQLITE_ROW);
    EXPECT_EQ(again.Int(0), 0);  // nothing bound: NULL matches no row
  }

  // What cannot be prepared fails without a crash, and is said.
  SqlStatement wrong(file.Db(), "SELECT v FROM nowhere");
  EXPECT_FALSE(wrong);
  EXPECT_EQ(wrong.Step(), SQLITE_MISUSE);
  EXPECT_EQ(file.Kept("SELECT v FROM nowhere"), nullptr);
  file.NoteFailure(SQLITE_ERROR);
  EXPECT_NE(file.Problem().find("nowhere"), std::string::npos) << file.Problem();
  file.Close();
  EXPECT_EQ(file.Db(), nullptr);
  EXPECT_EQ(file.Kept(sql), nullptr);
}

}  // namespace
}  // namespace rivadov
