// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_history.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class DownloadHistoryTest : public test::SandboxTest {
 protected:
  std::string Db() const { return Utf8ToAnsi(Home() + "history.db"); }
};

TEST_F(DownloadHistoryTest, RecordsSurviveReopeningAndClearEmpties) {
  {
    DownloadHistory h;
    ASSERT_TRUE(h.Open(Db()));
    EXPECT_TRUE(h.Record("http://x/1.jpg", test::Ansi("/pics/相册/1.jpg"), 1000));
    EXPECT_TRUE(h.Record("http://x/2.jpg", "/pics/2.jpg", 24));
    EXPECT_TRUE(h.Record("http://x/1.jpg", "/pics/again/1.jpg", 1000));  // the latest file wins
  }
  DownloadHistory h;
  ASSERT_TRUE(h.Open(Db()));
  EXPECT_EQ(h.FileFor("http://x/1.jpg"), std::optional<std::string>("/pics/again/1.jpg"));
  EXPECT_EQ(h.FileFor("http://x/3.jpg"), std::nullopt);
  ASSERT_TRUE(h.GetSummary());
  EXPECT_EQ(h.GetSummary()->pictures, 2);
  EXPECT_EQ(h.GetSummary()->bytes, 1024);
  bool replaced = true;
  EXPECT_TRUE(h.Clear(&replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(h.GetSummary()->pictures, 0);
  EXPECT_EQ(h.FileFor("http://x/2.jpg"), std::nullopt);
  EXPECT_FALSE(h.TakeFailureToReport());
}

// A file that is not a database records and finds nothing, says so once, and
// is replaced by Clear; a history in a missing folder is never "damaged", and
// Clear leaves it alone.
TEST_F(DownloadHistoryTest, AnUnusableFileRecordsAndFindsNothing) {
  test::WriteFileBytes(Home() + "history.db", std::string(4096, '\x7F'));  // not a database
  DownloadHistory h;
  EXPECT_FALSE(h.Open(Db()));
  EXPECT_TRUE(h.IsDamaged());
  EXPECT_EQ(h.Problem(), "file is not a database");
  EXPECT_EQ(h.Path(), Db());
  EXPECT_FALSE(h.Record("http://x/1.jpg", "/p", 1));
  EXPECT_EQ(h.FileFor("http://x/1.jpg"), std::nullopt);
  EXPECT_EQ(h.GetSummary(), std::nullopt);
  EXPECT_TRUE(h.TakeFailureToReport());
  EXPECT_FALSE(h.TakeFailureToReport());  // once
  bool replaced = false;
  EXPECT_TRUE(h.Clear(&replaced));
  EXPECT_TRUE(replaced);
  EXPECT_FALSE(h.IsDamaged());
  EXPECT_TRUE(h.Record("http://x/1.jpg", "/p", 1));
  EXPECT_EQ(h.GetSummary()->pictures, 1);

  DownloadHistory folder;
  EXPECT_FALSE(folder.Open(Utf8ToAnsi(Home() + "no/such/folder/history.db")));
  EXPECT_FALSE(folder.IsDamaged());
  EXPECT_FALSE(folder.Problem().empty());
  EXPECT_FALSE(folder.Clear());
}

// Two engines in one process (two program folders) each keep the history of
// their own folder: a record of one is never seen by the other.
TEST_F(DownloadHistoryTest, EachEngineKeepsTheHistoryOfItsOwnFolder) {
  test::TempFolder otherHome;
  auto first = test::MakeTestEngine(Home());
  auto second = test::MakeTestEngine(otherHome.Path());
  ASSERT_TRUE(first->History().Record("http://x/1.jpg", "/pics/1.jpg", 10));
  ASSERT_TRUE(second->History().Record("http://x/2.jpg", "/pics/2.jpg", 20));
  EXPECT_EQ(second->History().FileFor("http://x/1.jpg"), std::nullopt);
  EXPECT_EQ(first->History().FileFor("http://x/2.jpg"), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(Home() + "history.db"));
  EXPECT_TRUE(std::filesystem::exists(otherHome.Path() + "history.db"));
  first->CloseHistory();
  // What the first recorded was committed: it is there when opened again.
  EXPECT_EQ(first->History().FileFor("http://x/1.jpg"), std::optional<std::string>("/pics/1.jpg"));
  first->CloseHistory();
  second->CloseHistory();
}

}  // namespace
}  // namespace rivadov
