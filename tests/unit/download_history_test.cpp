// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class DownloadHistoryTest : public test::SandboxTest {
 protected:
  std::string Db() const { return Home() + "history.db"; }
};

TEST_F(DownloadHistoryTest, RecordsSurviveReopeningAndClearEmpties) {
  {
    DownloadHistory h;
    ASSERT_TRUE(h.Open(Db()));
    EXPECT_TRUE(h.Record("http://x/1.jpg", "/pics/相册/1.jpg", 1000));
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
  EXPECT_FALSE(folder.Open(Home() + "no/such/folder/history.db"));
  EXPECT_FALSE(folder.IsDamaged());
  EXPECT_FALSE(folder.Problem().empty());
  EXPECT_FALSE(folder.Clear());
}

// Records are committed a second after the first of a batch though no more
// come (a slow picture): another copy of the program sees them and can write.
TEST_F(DownloadHistoryTest, ABatchIsCommittedWithinASecond) {
  DownloadHistory h;
  ASSERT_TRUE(h.Open(Db()));
  ASSERT_TRUE(h.Record("http://x/1.jpg", "/pics/1.jpg", 10));
  DownloadHistory other;
  ASSERT_TRUE(other.Open(Db(), std::chrono::milliseconds(0)));
  EXPECT_TRUE(test::WaitFor([&] { return other.FileFor("http://x/1.jpg").has_value(); }));
  EXPECT_TRUE(other.Record("http://x/2.jpg", "/pics/2.jpg", 20));  // the write lock is free
  ASSERT_TRUE(other.Flush());
  EXPECT_EQ(h.FileFor("http://x/2.jpg"), std::optional<std::string>("/pics/2.jpg"));
  EXPECT_FALSE(h.TakeFailureToReport());
  EXPECT_FALSE(other.TakeFailureToReport());
}

// The history is used only when it is the person's own file (see the
// journal's test): a link, a FIFO, a hard link, another user's file or one
// others may change is refused without being followed, waited on or changed,
// and the reason says what to do; Clear leaves it alone.
TEST_F(DownloadHistoryTest, OnlyThePersonsOwnFileIsUsed) {
  const std::string path = Home() + "history.db", elsewhere = Home() + "elsewhere.db";
  auto makeHistory = [](const std::string& file) {
    DownloadHistory made;
    ASSERT_TRUE(made.Open(file));
    ASSERT_TRUE(made.Record("http://x/1.jpg", "/p", 1));
  };
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"link to nothing", [&] { std::filesystem::create_symlink(elsewhere, path); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"hard link",
       [&] {
         makeHistory(elsewhere);
         std::filesystem::create_hard_link(elsewhere, path);
       }},
      {"others may change it",
       [&] {
         makeHistory(path);
         ASSERT_EQ(::chmod(path.c_str(), 0646), 0);
       }},
      {"another user's",
       [&] {
         makeHistory(path);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
         }
       }},
      {"link at the shared memory file",
       [&] {
         makeHistory(path);
         std::filesystem::remove(path + "-shm");
         std::filesystem::create_symlink(elsewhere, path + "-shm");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* side : {"", "-wal", "-shm"}) {
      std::filesystem::remove(path + side);
      std::filesystem::remove(elsewhere + side);
    }
    c.make();
    const bool existed = std::filesystem::exists(elsewhere);
    const std::string before = existed ? test::ReadFileBytes(elsewhere) : std::string();
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    DownloadHistory h;
    EXPECT_FALSE(h.Open(Db()));
    EXPECT_FALSE(h.IsDamaged());
    EXPECT_NE(h.Problem().find("remove"), std::string::npos) << h.Problem();
    EXPECT_FALSE(h.Record("http://x/2.jpg", "/q", 2));
    EXPECT_FALSE(h.Clear());
    h.Close();
    EXPECT_EQ(std::filesystem::exists(elsewhere), existed);
    if (existed) {
      EXPECT_TRUE(test::ReadFileBytes(elsewhere) == before);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, st.st_mode);
    EXPECT_EQ(after.st_ino, st.st_ino);
  }
  // A link in the folders above is no reason to refuse (a home reached through one).
  std::filesystem::create_directories(Home() + "real");
  std::filesystem::create_directory_symlink(Home() + "real", Home() + "linked");
  DownloadHistory beyondALink;
  EXPECT_TRUE(beyondALink.Open(Home() + "linked/history.db")) << beyondALink.Problem();
  EXPECT_TRUE(beyondALink.Record("http://x/3.jpg", "/r", 3));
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
