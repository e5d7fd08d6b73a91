// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal: runs, albums, pictures and listing answers kept in SQLite,
// read back for a resume; batches, damage, locks and pruning.
#include "engine/run_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "core/net_routines.h"
#include "engine/resume_network.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class RunJournalTest : public test::SandboxTest {
 protected:
  std::string Path() const { return Home() + "journal.db"; }
  JournalRun SomeRun(const std::string& input = "shop:x") {
    JournalRun run;
    run.input = input;
    run.params = "p=1";
    run.albumLimit = 7;
    run.settings = {{"savepath", "/pics/"}, {"needno", "1"}};
    return run;
  }
  static JournalPicture Picture(int album, int k, const std::string& url) {
    JournalPicture p;
    p.album = album;
    p.number = k;
    p.name = "p" + std::to_string(k);
    p.url = url;
    p.fallbackUrl = url + ".fallback";
    p.dateText = "2020-01-01 00:00:00";
    return p;
  }
};

// Everything a resume needs comes back as it was written: the run and its
// settings, the albums with their records and ticks, each album's pictures
// with the names the run gave them and what became of them. Texts are the
// program's bytes (GBK here), kept exactly.
TEST_F(RunJournalTest, ARunComesBackAsItWasWritten) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path())) << journal.Problem();
  const std::string gbk = "\xC9\xCF\xBA\xA3";  // 上海
  JournalRun run = SomeRun(gbk);
  const std::int64_t id = journal.BeginRun(run);
  ASSERT_GT(id, 0);
  journal.SetScript(id, "shop");
  journal.SetSubFolder(id, gbk);
  JournalAlbum a;
  a.number = 1;
  a.name = gbk;
  a.address = "http://shop/a/1";
  a.count = 3;
  a.countText = "3";
  a.dateText = "1525132800";
  a.kept.number10 = 9;
  a.kept.text6 = std::string("nul\0inside", 10);
  journal.AddAlbum(id, a);
  a.number = 2;
  a.name = "Two";
  a.address = "http://shop/a/2";
  journal.AddAlbum(id, a);
  journal.SetTicked(id, 2, false);
  journal.SetPictures(id, 1, "/pics/1." + gbk + "/",
                      {Picture(1, 1, "http://img/1.jpg"), Picture(1, 2, "http://img/2.jpg"), Picture(1, 3, "")});
  journal.SetTarget(id, 1, 1, "/pics/1.x/1.p1.jpg");
  journal.SetPictureState(id, 1, 1, JournalState::kStored, "", 1234);
  journal.SetPictureState(id, 1, 3, JournalState::kFailed, "bad address", 0);
  journal.EndAlbum(id, 1);
  ASSERT_TRUE(journal.Flush());
  journal.Close();

  RunJournal again;
  ASSERT_TRUE(again.Open(Path()));
  std::optional<JournalRun> loaded = again.LoadRun(id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->input, gbk);
  EXPECT_EQ(loaded->params, "p=1");
  EXPECT_EQ(loaded->albumLimit, 7);
  EXPECT_EQ(loaded->script, "shop");
  EXPECT_EQ(loaded->subFolder, gbk);
  EXPECT_EQ(loaded->state, "unfinished");
  EXPECT_EQ(loaded->settings, run.settings);
  EXPECT_EQ(again.NewestUnfinished(), id);
  const std::vector<JournalAlbum> albums = again.Albums(id);
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(albums[0].name, gbk);
  EXPECT_EQ(albums[0].count, 3);
  EXPECT_EQ(albums[0].kept.number10, 9);
  EXPECT_EQ(albums[0].kept.text6, std::string("nul\0inside", 10));
  EXPECT_TRUE(albums[0].ticked);
  EXPECT_TRUE(albums[0].picturesListed);
  EXPECT_TRUE(albums[0].ended);
  EXPECT_EQ(albums[0].folder, "/pics/1." + gbk + "/");
  EXPECT_FALSE(albums[1].ticked);
  EXPECT_FALSE(albums[1].picturesListed);
  const std::vector<JournalPicture> pictures = again.Pictures(id, 1);
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].target, "/pics/1.x/1.p1.jpg");
  EXPECT_EQ(pictures[0].state, JournalState::kStored);
  EXPECT_EQ(pictures[0].bytes, 1234u);
  EXPECT_EQ(pictures[1].state, JournalState::kWaiting);
  EXPECT_EQ(pictures[1].fallbackUrl, "http://img/2.jpg.fallback");
  EXPECT_EQ(pictures[2].state, JournalState::kFailed);
  EXPECT_EQ(pictures[2].reason, "bad address");
  const std::vector<JournalRunSummary> runs = again.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].stored, 1);
  EXPECT_EQ(runs[0].waiting, 1);
  EXPECT_EQ(runs[0].failed, 1);
  EXPECT_EQ(runs[0].albums, 2);
  again.EndRun(id, "finished");
  EXPECT_EQ(again.NewestUnfinished(), 0);
  EXPECT_EQ(again.LoadRun(id)->state, "finished");
  EXPECT_GT(again.LoadRun(id)->ended, 0);
  // The journal names every address: the owner's only.
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Writes are gathered: another reader sees them once they are committed (a
// second after the batch began, or when flushed), and a run is on disk at once.
TEST_F(RunJournalTest, WritesAreCommittedInBatches) {
  RunJournal writer, reader;
  ASSERT_TRUE(writer.Open(Path()));
  ASSERT_TRUE(reader.Open(Path()));
  const std::int64_t id = writer.BeginRun(SomeRun());
  EXPECT_EQ(reader.Runs().size(), 1u);  // the run itself at once
  JournalAlbum a;
  a.number = 1;
  writer.AddAlbum(id, a);
  EXPECT_TRUE(reader.Albums(id).empty());  // not yet
  ASSERT_TRUE(writer.Flush());
  EXPECT_EQ(reader.Albums(id).size(), 1u);
  // A batch is committed a second after it began, though nothing more is
  // written (a slow picture): another copy of the program waits no longer.
  writer.SetTicked(id, 1, false);
  EXPECT_TRUE(test::WaitFor([&] { return !reader.Albums(id)[0].ticked; }));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(other);  // the write lock is free again
  sqlite3_close(other);
  EXPECT_FALSE(writer.TakeFailureToReport());
}

// A copy that finds the journal being written waits for it and keeps every
// record; only a lock held past its whole wait is a failure, said once.
TEST_F(RunJournalTest, AWriterWaitsForAnotherCopyAndLosesNothing) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path(), std::chrono::seconds(60)));
  const std::int64_t id = journal.BeginRun(SomeRun());
  ASSERT_GT(id, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE runs SET params = 'theirs';", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::atomic<bool> written{false};
  std::thread writing([&] {
    journal.SetScript(id, "shop");
    journal.Flush();
    written = true;
  });
  // It waits (as long as the other holds the lock) and writes once it can.
  EXPECT_FALSE(test::WaitFor([&] { return written.load(); }, std::chrono::milliseconds(300)));
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  writing.join();
  EXPECT_EQ(journal.LoadRun(id)->script, "shop");
  EXPECT_EQ(journal.LoadRun(id)->params, "theirs");
  EXPECT_FALSE(journal.TakeFailureToReport());

  // A lock held past the whole wait: the write fails and is said once.
  RunJournal impatient;
  ASSERT_TRUE(impatient.Open(Path(), std::chrono::milliseconds(20)));
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE runs SET params = 'x';", nullptr, nullptr, nullptr),
            SQLITE_OK);
  impatient.SetScript(id, "other");
  EXPECT_NE(impatient.Problem().find("locked"), std::string::npos) << impatient.Problem();
  EXPECT_TRUE(impatient.TakeFailureToReport());
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// The listing's answers are kept in order with their cookies; a resume answers
// each fetch from them and fetches (and keeps) only what they lack.
TEST_F(RunJournalTest, ListingAnswersReplayForAResumeAndWhatIsMissingIsFetched) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::int64_t id = journal.BeginRun(SomeRun());
  std::shared_ptr<AnswerStore> store = journal.AnswersOf(id);
  FetchAnswer first;
  first.ok = true;
  first.status = 200;
  first.body = "page one";
  first.cookiesSet = {"sid=1; Path=/"};
  store->Add(PageRequest(FetchKind::kPage, "http://shop/1"), first);
  FetchAnswer again = first;
  again.body = "page one, later";
  store->Add(PageRequest(FetchKind::kPage, "http://shop/1"), again);
  FetchAnswer data;
  data.ok = true;
  data.body = "posted";
  data.setCookie = "c=2";
  store->Add(HttpDataRequest("shop", "/api", "", "q=1", 1, true), data);
  ASSERT_TRUE(journal.Flush());

  std::vector<RecordedAnswer> answers = journal.Answers(id);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].answer.cookiesSet, std::vector<std::string>{"sid=1; Path=/"});
  EXPECT_EQ(answers[2].request.body, "q=1");
  EXPECT_EQ(answers[2].answer.setCookie, "c=2");

  struct CountingNetwork : ScriptNetwork {
    int fetches = 0;
    FetchAnswer Fetch(const FetchRequest& request) override {
      ++fetches;
      FetchAnswer a;
      a.ok = true;
      a.body = "live " + request.address;
      return a;
    }
  } live;
  ResumeNetwork resume(answers, live, journal.AnswersOf(id));
  EXPECT_EQ(resume.Fetch(PageRequest(FetchKind::kPage, "http://shop/1")).body, "page one");
  EXPECT_EQ(resume.Fetch(PageRequest(FetchKind::kPage, "http://shop/1")).body, "page one, later");
  EXPECT_EQ(resume.Fetch(HttpDataRequest("shop", "/api", "", "q=1", 1, true)).body, "posted");
  EXPECT_EQ(live.fetches, 0);
  // Another routine, or a third ask, is not in the journal: fetched and kept.
  EXPECT_EQ(resume.Fetch(PageRequest(FetchKind::kDirectPage, "http://shop/1")).body, "live http://shop/1");
  EXPECT_EQ(resume.Fetch(PageRequest(FetchKind::kPage, "http://shop/1")).body, "live http://shop/1");
  EXPECT_EQ(live.fetches, 2);
  EXPECT_EQ(resume.Replayed(), 3);
  EXPECT_EQ(resume.Fetched(), 2);
  journal.Flush();
  EXPECT_EQ(journal.Answers(id).size(), 5u);
}

// What an album had when it was last listed, by its address, for "new, there,
// gone": the newest older run that listed it (and that the caller accepts),
// with the file each stored picture went to.
TEST_F(RunJournalTest, PicturesListedBeforeComeFromTheNewestOtherRun) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  JournalAlbum a;
  a.number = 1;
  a.address = "http://shop/a";
  const std::int64_t first = journal.BeginRun(SomeRun());
  journal.AddAlbum(first, a);
  journal.SetPictures(first, 1, "/p/", {Picture(1, 1, "u1"), Picture(1, 2, "u2")});
  const std::int64_t second = journal.BeginRun(SomeRun());
  journal.AddAlbum(second, a);
  journal.SetPictures(second, 1, "/p/", {Picture(1, 1, "u2"), Picture(1, 2, "u3")});
  const std::int64_t third = journal.BeginRun(SomeRun());
  journal.AddAlbum(third, a);  // listed, its pictures not yet
  journal.Flush();
  journal.SetPictureState(second, 1, 2, JournalState::kStored, {}, 10);
  journal.SetTarget(second, 1, 2, "/p/u3.png");
  journal.Flush();
  using Listed = std::map<std::string, std::string>;
  EXPECT_EQ(journal.PicturesListedBefore("http://shop/a", third), (Listed{{"u2", ""}, {"u3", "/p/u3.png"}}));
  EXPECT_EQ(journal.PicturesListedBefore("http://shop/a", second), (Listed{{"u1", ""}, {"u2", ""}}));
  // A run that listed otherwise is passed over; a newer run is never "before".
  EXPECT_EQ(journal.PicturesListedBefore("http://shop/a", third,
                                         [second](const JournalRun& run) { return run.id != second; }),
            (Listed{{"u1", ""}, {"u2", ""}}));
  EXPECT_FALSE(journal.PicturesListedBefore("http://shop/a", first));
  EXPECT_FALSE(journal.PicturesListedBefore("http://shop/other", third));
  EXPECT_FALSE(journal.PicturesListedBefore("", third));
}

// Runs are forgotten one by one or all finished ones; finished runs older than
// the days kept are pruned (and stopped and unfinished ones: see below).
TEST_F(RunJournalTest, ForgettingAndPruning) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::int64_t a = journal.BeginRun(SomeRun("a"));
  const std::int64_t b = journal.BeginRun(SomeRun("b"));
  const std::int64_t c = journal.BeginRun(SomeRun("c"));
  const std::int64_t d = journal.BeginRun(SomeRun("d"));
  JournalAlbum album;
  album.number = 1;
  journal.AddAlbum(a, album);
  journal.SetPictures(a, 1, "/p/", {Picture(1, 1, "u")});
  journal.EndRun(a, "finished");
  journal.EndRun(b, "finished");
  journal.EndRun(c, "stopped");
  // Run a ended long ago.
  journal.Flush();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    ASSERT_EQ(sqlite3_exec(db, ("UPDATE runs SET ended = ended - 40 * 86400 WHERE id = " + std::to_string(a)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(journal.Prune(30), 1);
  EXPECT_FALSE(journal.LoadRun(a));
  EXPECT_TRUE(journal.Pictures(a, 1).empty());  // its albums and pictures went with it
  EXPECT_EQ(journal.ForgetFinished(), 1);        // b
  EXPECT_TRUE(journal.Forget(d));
  EXPECT_FALSE(journal.Forget(d));
  ASSERT_EQ(journal.Runs().size(), 1u);
  EXPECT_EQ(journal.Runs()[0].run.id, c);  // a recent stopped run stays
  EXPECT_GT(journal.SizeOnDisk(), 0u);
}

// The journal is used only when it is the person's own: a regular file of
// the user with one link that others cannot change. A link (even to nothing),
// a FIFO, a second name of another file, another user's file or one others
// may change, at its name or at its write-ahead log's, is refused at once and
// never followed, waited on or changed; the reason says what to do.
TEST_F(RunJournalTest, OnlyThePersonsOwnFileIsUsed) {
  const std::string elsewhere = Home() + "elsewhere.db";
  auto makeJournal = [](const std::string& path) {
    RunJournal made;
    ASSERT_TRUE(made.Open(path));
    ASSERT_GT(made.BeginRun(JournalRun{}), 0);
  };
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"link to nothing", [&] { std::filesystem::create_symlink(elsewhere, Path()); }},
      {"link to a journal",
       [&] {
         makeJournal(elsewhere);
         std::filesystem::create_symlink(elsewhere, Path());
       }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0); }},
      {"hard link",
       [&] {
         makeJournal(elsewhere);
         std::filesystem::create_hard_link(elsewhere, Path());
       }},
      {"others may change it",
       [&] {
         makeJournal(Path());
         ASSERT_EQ(::chmod(Path().c_str(), 0666), 0);
       }},
      {"another user's",
       [&] {
         makeJournal(Path());
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(Path().c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(Path().c_str(), 0660), 0);  // at least refused as changeable by others
         }
       }},
      {"link at the write-ahead log",
       [&] {
         makeJournal(Path());
         std::filesystem::remove(Path() + "-wal");
         std::filesystem::create_symlink(elsewhere, Path() + "-wal");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* side : {"", "-wal", "-shm"}) {
      std::filesystem::remove(Path() + side);
      std::filesystem::remove(elsewhere + side);
    }
    c.make();
    const bool existed = std::filesystem::exists(elsewhere);
    const std::string before = existed ? test::ReadFileBytes(elsewhere) : std::string();
    struct stat st {};
    ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
    RunJournal journal;
    EXPECT_FALSE(journal.Open(Path()));
    EXPECT_TRUE(journal.IsRefused());
    EXPECT_FALSE(journal.IsDamaged());
    EXPECT_NE(journal.Problem().find("remove"), std::string::npos) << journal.Problem();
    EXPECT_EQ(journal.BeginRun(SomeRun()), 0);
    EXPECT_TRUE(journal.TakeFailureToReport());
    journal.Close();
    // Nothing was made, changed or followed.
    EXPECT_EQ(std::filesystem::exists(elsewhere), existed);
    if (existed) {
      EXPECT_TRUE(test::ReadFileBytes(elsewhere) == before);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, st.st_mode);
  }
  // A link in the folders above is no reason to refuse (a home reached through one).
  std::filesystem::create_directories(Home() + "real");
  std::filesystem::create_directory_symlink(Home() + "real", Home() + "linked");
  RunJournal beyondALink;
  EXPECT_TRUE(beyondALink.Open(Home() + "linked/journal.db")) << beyondALink.Problem();
  EXPECT_GT(beyondALink.BeginRun(SomeRun()), 0);
}

// A damaged file is said as such; a journal another program holds locked is
// said with SQLite's words; neither crashes, and writes to a journal that is
// not open do nothing.
TEST_F(RunJournalTest, ADamagedOrLockedJournalIsSaidAndNothingBreaks) {
  test::WriteFileBytes(Path(), std::string(8192, 'x'));
  RunJournal damaged;
  EXPECT_FALSE(damaged.Open(Path()));
  EXPECT_TRUE(damaged.IsDamaged());
  EXPECT_FALSE(damaged.Problem().empty());
  EXPECT_EQ(damaged.BeginRun(SomeRun()), 0);
  damaged.SetTicked(1, 1, true);
  EXPECT_TRUE(damaged.Runs().empty());

  ::unlink(Path().c_str());
  RunJournal first;
  ASSERT_TRUE(first.Open(Path()));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RunJournal locked;
  const bool opened = locked.Open(Path(), std::chrono::milliseconds(50));
  if (opened) {
    EXPECT_EQ(locked.BeginRun(SomeRun()), 0);  // it waits its time, then says so
  }
  EXPECT_NE(locked.Problem().find("locked"), std::string::npos) << locked.Problem();
  EXPECT_TRUE(locked.TakeFailureToReport());
  EXPECT_FALSE(locked.TakeFailureToReport());  // said once
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Runs the person never finished are pruned too, once nothing happened to
// them for the days kept: an unfinished run begun long ago and a run stopped
// long ago go; one begun long ago but taken up again lately, or that ended an
// album lately, stays. RunPrunedAfter says when each goes.
TEST_F(RunJournalTest, UnfinishedAndStoppedRunsArePrunedAfterTheDaysKept) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t longAgo = now - 40 * 86400;
  auto begun = [&](std::int64_t started) {
    JournalRun run = SomeRun();
    run.started = started;
    return journal.BeginRun(run);
  };
  const std::int64_t cutOff = begun(longAgo);
  const std::int64_t stopped = begun(longAgo);
  const std::int64_t takenUp = begun(longAgo);
  const std::int64_t albumEnded = begun(longAgo);
  const std::int64_t recent = begun(now - 86400);
  journal.EndRun(stopped, "stopped");
  journal.Touch(takenUp);
  JournalAlbum album;
  album.number = 1;
  journal.AddAlbum(albumEnded, album);
  journal.EndAlbum(albumEnded, 1);
  ASSERT_TRUE(journal.Flush());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    ASSERT_EQ(sqlite3_exec(db, ("UPDATE runs SET ended = " + std::to_string(longAgo + 60) + " WHERE id = " +
                                std::to_string(stopped)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::map<std::int64_t, std::int64_t> prunedAfter;
  for (const JournalRunSummary& r : journal.Runs()) prunedAfter[r.run.id] = RunPrunedAfter(r.run, 30);
  EXPECT_EQ(prunedAfter[cutOff], longAgo + 30 * 86400);
  EXPECT_EQ(prunedAfter[stopped], longAgo + 60 + 30 * 86400);
  EXPECT_GE(prunedAfter[takenUp], now + 30 * 86400);
  EXPECT_GE(prunedAfter[albumEnded], now + 30 * 86400);
  EXPECT_EQ(prunedAfter[recent], now - 86400 + 30 * 86400);

  // As at a start: no run of this copy's is under way (a run a copy
  // downloads is never pruned under it).
  journal.Close();
  ASSERT_TRUE(journal.Open(Path()));
  EXPECT_EQ(journal.Prune(30), 2);
  std::set<std::int64_t> left;
  for (const JournalRunSummary& r : journal.Runs()) left.insert(r.run.id);
  EXPECT_EQ(left, (std::set<std::int64_t>{takenUp, albumEnded, recent}));
  EXPECT_EQ(journal.Prune(0), 0);  // 0 keeps them all
}

// A body the listing's fetches got again and again, in one run or in several,
// is kept once; each run still reads its own answers back.
TEST_F(RunJournalTest, AListingAnswerIsStoredOnceByItsContent) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::string page(200000, 'p');
  FetchAnswer answer;
  answer.ok = true;
  answer.status = 200;
  answer.body = page;
  const std::int64_t first = journal.BeginRun(SomeRun());
  const std::int64_t second = journal.BeginRun(SomeRun());
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(journal.AddAnswer(first, PageRequest(FetchKind::kPage, "http://shop/" + std::to_string(i)), answer));
    ASSERT_TRUE(journal.AddAnswer(second, PageRequest(FetchKind::kPage, "http://shop/" + std::to_string(i)), answer));
  }
  FetchAnswer other = answer;
  other.body = "another page";
  ASSERT_TRUE(journal.AddAnswer(second, PageRequest(FetchKind::kPage, "http://shop/other"), other));
  ASSERT_TRUE(journal.Flush());
  EXPECT_LT(journal.SizeOnDisk(), 4 * page.size()) << "the page is on disk once, not 40 times";
  const std::vector<RecordedAnswer> firsts = journal.Answers(first), seconds = journal.Answers(second);
  ASSERT_EQ(firsts.size(), 20u);
  ASSERT_EQ(seconds.size(), 21u);
  EXPECT_EQ(firsts[7].answer.body, page);
  EXPECT_EQ(seconds[20].answer.body, "another page");
  // Forgetting one run keeps what the other names; forgetting both frees it.
  EXPECT_TRUE(journal.Forget(first));
  EXPECT_EQ(journal.Answers(second)[3].answer.body, page);
  EXPECT_TRUE(journal.Forget(second));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM bodies", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
}

// An answer longer than the page cap is not kept; a run keeps at most
// kMaxRunAnswerBytes of answers and then says that it left some out (a
// resume asks the site for those), while other runs keep theirs.
TEST_F(RunJournalTest, TheAnswersOfARunAreBounded) {
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::int64_t id = journal.BeginRun(SomeRun());
  FetchAnswer huge;
  huge.ok = true;
  huge.body.assign(static_cast<size_t>(kMaxPageBytes) + 1, 'h');
  EXPECT_FALSE(journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/huge"), huge));
  huge.body.clear();
  huge.body.shrink_to_fit();
  EXPECT_FALSE(journal.AnswersCapped(id));

  const size_t piece = 9u << 20;  // 7 fit in 64 MiB, the 8th does not
  int kept = 0;
  for (int i = 0; i < 8; ++i) {
    FetchAnswer a;
    a.ok = true;
    a.body.assign(piece, static_cast<char>('a' + i));
    if (journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/" + std::to_string(i)), a)) ++kept;
  }
  EXPECT_EQ(kept, 7);
  EXPECT_TRUE(journal.AnswersCapped(id));
  // A body the run holds already costs it nothing more; a small new one still
  // fits below the cap.
  FetchAnswer again;
  again.ok = true;
  again.body.assign(piece, 'a');
  EXPECT_TRUE(journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/again"), again));
  const std::int64_t other = journal.BeginRun(SomeRun());
  FetchAnswer small;
  small.body = "small";
  EXPECT_TRUE(journal.AddAnswer(other, PageRequest(FetchKind::kPage, "http://shop/s"), small));
  EXPECT_FALSE(journal.AnswersCapped(other));
  ASSERT_TRUE(journal.Flush());
  // The cap holds for a journal opened again (the bytes are counted anew).
  journal.Close();
  ASSERT_TRUE(journal.Open(Path()));
  FetchAnswer more;
  more.body.assign(piece, 'z');
  EXPECT_FALSE(journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/more"), more));
  EXPECT_TRUE(journal.AnswersCapped(id));
  EXPECT_EQ(journal.Answers(id).size(), 8u);
}

// A resume reads the answers it replays one at a time, as its fetches need
// them, never all at once; an answer an edited journal made longer than the
// page cap is not read at all but fetched.
TEST_F(RunJournalTest, AResumeReadsAnswersOneAtATime) {
  struct CountingSource : RecordedAnswerSource {
    std::vector<FetchRequest> requests;
    int read = 0;
    std::vector<FetchRequest> Requests() override { return requests; }
    std::optional<FetchAnswer> Answer(size_t index) override {
      ++read;
      FetchAnswer a;
      a.ok = true;
      a.body = "kept " + requests.at(index).address;
      return a;
    }
  };
  struct LiveNetwork : ScriptNetwork {
    int fetches = 0;
    FetchAnswer Fetch(const FetchRequest& request) override {
      ++fetches;
      FetchAnswer a;
      a.ok = true;
      a.body = "live " + request.address;
      return a;
    }
  } live;
  auto source = std::make_unique<CountingSource>();
  for (int i = 0; i < 3; ++i) source->requests.push_back(PageRequest(FetchKind::kPage, "http://shop/" + std::to_string(i)));
  CountingSource* counting = source.get();
  ResumeNetwork resume(std::move(source), live, nullptr);
  EXPECT_EQ(counting->read, 0);
  EXPECT_EQ(resume.Fetch(PageRequest(FetchKind::kPage, "http://shop/1")).body, "kept http://shop/1");
  EXPECT_EQ(counting->read, 1);
  EXPECT_EQ(live.fetches, 0);

  // From the journal: the answer made longer than the page cap is fetched.
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Path()));
  const std::int64_t id = journal.BeginRun(SomeRun());
  FetchAnswer page;
  page.ok = true;
  page.body = "page";
  ASSERT_TRUE(journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/a"), page));
  page.body = "page b";
  ASSERT_TRUE(journal.AddAnswer(id, PageRequest(FetchKind::kPage, "http://shop/b"), page));
  ASSERT_TRUE(journal.Flush());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const std::string edit = "UPDATE bodies SET body = zeroblob(" + std::to_string(kMaxPageBytes + 1) +
                             ") WHERE body = CAST('page b' AS BLOB)";
    ASSERT_EQ(sqlite3_exec(db, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  }
  ResumeNetwork fromJournal(journal.AnswerSource(id), live, nullptr);
  EXPECT_EQ(fromJournal.Fetch(PageRequest(FetchKind::kPage, "http://shop/a")).body, "page");
  EXPECT_EQ(fromJournal.Fetch(PageRequest(FetchKind::kPage, "http://shop/b")).body, "live http://shop/b");
  EXPECT_EQ(fromJournal.Replayed(), 1);
  EXPECT_EQ(fromJournal.Fetched(), 1);
}

}  // namespace
}  // namespace rivadov
