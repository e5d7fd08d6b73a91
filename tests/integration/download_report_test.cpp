// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a download says when it ends: the counts of what became of every
// picture and why, a stop said as a stop, a folder that cannot be written to
// said before the first transfer, and album folders the run made and left
// empty taken away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "core/settings.h"
#include "core/lang_text.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "engine/picture_reasons.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "support/download_fixture.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::DownloadJobTest;
using test::FilesUnder;
using test::Names;

class DownloadReportTest : public DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    // The English pack's texts of the reports.
    LangTable table = *engine_->Lang().Table();
    for (const auto& [key, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"down_image_of_album", "Album %d: downloading picture %d of %d: %s"},
             {"tip_down_stopped", "Download stopped after %s: %s."},
             {"tip_down_nothing_stored", "Download ended in %s: nothing was stored (%s)."},
             {"tip_down_counts", "%s (%s)"},
             {"count_join", "%s, %s"},
             {"count_stored", "%d stored"},
             {"count_skipped", "%d downloaded before"},
             {"count_filtered_date", "%d older than the date filter"},
             {"count_filtered_size", "%d below the size filter"},
             {"count_failed", "%d failed (mostly: %s)"},
             {"reason_not_found", "not found on the site"},
             {"tip_folder_not_writable", "The pictures cannot be written to the folder %s: %s. The download stopped."},
         })
      table[key] = text;
    engine_->Lang().SetTable(std::make_shared<LangTable>(table));
  }
  bool Said(const std::string& status) {
    const Names statuses = Statuses();
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }
  std::string Last() {
    const Names statuses = Statuses();
    return statuses.empty() ? std::string() : statuses.back();
  }
};

// Seven pictures of which six are stored and one is below the minimum size:
// the closing line says so; so do the run's counts with each kind of ending,
// the commonest failure named.
TEST_F(DownloadReportTest, TheRunEndsWithItsCounts) {
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 10));
  std::string photos;
  for (int k = 1; k <= 6; ++k) photos += "AddOnePhoto('', 'p" + std::to_string(k) + "', '', '" + Img(20 + k, 20, "p.png") + "')\n";
  photos += "AddOnePhoto('', 'small', '', '" + Img(4, 4, "s.png") + "')\n";
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n" + photos + "end");
  EXPECT_TRUE(std::regex_match(Last(), std::regex("done in [0-9]s at .* \\(6 stored, 1 below the size filter\\)")))
      << Last();
  const DownloadProgress run = port_.LastRun();
  EXPECT_EQ(run.counts.stored, 6);
  EXPECT_EQ(run.counts.filteredSize, 1);
  EXPECT_EQ(run.counts.failed, 0);

  // Every kind of ending in one run: stored, downloaded before, too old, too
  // small, and failures of which "not found" is the commonest.
  port_.Clear();
  EXPECT_TRUE(engine_->Config().SetNumber("dupfilter", 1));
  EXPECT_TRUE(engine_->Config().SetNumber("onlynewphoto", 1));
  EXPECT_TRUE(engine_->Config().SetNumber("newphotodays", 3));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'B') end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', 'again', '', '" + Img(21, 20, "p.png") + "')\n"  // stored in the first run
                  "  AddOnePhoto('', 'new', '', '" + Img(30, 20, "new.png") + "')\n"
                  "  AddOnePhoto('', 'old', '', '" + Img(30, 20, "old.png") + "', '2001-01-01 00:00:00')\n"
                  "  AddOnePhoto('', 'tiny', '', '" + Img(2, 2, "t.png") + "')\n"
                  "  AddOnePhoto('', 'gone1', '', '" + server_.Url("/missing.png") + "')\n"
                  "  AddOnePhoto('', 'gone2', '', '" + server_.Url("/missing.png") + "')\n"
                  "  AddOnePhoto('', 'closed', '', 'http://127.0.0.1:1/x.png')\n"
                  "end");
  const DownloadProgress second = port_.LastRun();
  EXPECT_EQ(second.counts.stored, 1);
  EXPECT_EQ(second.counts.skipped, 1);
  EXPECT_EQ(second.counts.filteredDate, 1);
  EXPECT_EQ(second.counts.filteredSize, 1);
  EXPECT_EQ(second.counts.failed, 3);
  EXPECT_EQ(second.counts.reasons, (std::map<std::string, int>{{"not found", 2}, {"no connection", 1}}));
  EXPECT_EQ(second.stored + second.notStored, 7);
  EXPECT_NE(Last().find("(1 stored, 1 downloaded before, 1 older than the date filter, 1 below the size filter, "
                        "3 failed (mostly: not found on the site))"),
            std::string::npos)
      << Last();
}

// Nothing stored at all: no "finished" and no folder opened.
TEST_F(DownloadReportTest, ARunThatStoredNothingDoesNotSayFinished) {
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'x', '', '" + server_.Url("/missing.png") + "') end");
  EXPECT_TRUE(std::regex_match(Last(), std::regex("Download ended in [0-9]s: nothing was stored \\(0 stored, 1 failed "
                                                  "\\(mostly: not found on the site\\)\\)\\.")))
      << Last();
  for (const std::string& call : port_.Calls()) EXPECT_EQ(call.rfind("open|", 0), std::string::npos) << call;
  EXPECT_FALSE(fs::exists(Pics() + "1.A"));  // the empty folder the run made went again
}

// A stop during a download is said as a stop with what was stored and what
// was not finished (the pictures never begun too: the counts add up to the
// album's twenty), never as "finished"; the folder is not opened.
TEST_F(DownloadReportTest, AStoppedRunSaysItStoppedAndWhatItStored) {
  std::atomic<int> served{0};
  server_.Server().Get(R"(/slow/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    if (++served == 3) StopDownload(*engine_);  // the user presses Stop while the third picture comes
    res.set_content(test::PngBytes(5, 5), "image/png");
  });
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 1));
  std::string photos;
  for (int k = 1; k <= 20; ++k) photos += "AddOnePhoto('', 'p" + std::to_string(k) + "', '', '" + server_.Url("/slow/") + std::to_string(k) + ".png')\n";
  InstallScript("site", "function onMatch() return true end\n"
                        "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                        "function onGetPhotos(n)\n" + photos + "end");
  SetCatalogue({"site"});
  ListOnThisThread("x");
  engine_->State().downloadRunning = 1;  // as the download's start sets it
  Download();
  EXPECT_EQ(served.load(), 3);
  EXPECT_TRUE(std::regex_match(Last(), std::regex("Download stopped after [0-9]s: 3 stored, 17 not finished\\."))) << Last();
  for (const std::string& call : port_.Calls()) {
    EXPECT_EQ(call.rfind("open|", 0), std::string::npos) << call;
    EXPECT_EQ(call.find("done in"), std::string::npos) << call;
  }
}

// Against a line of about 80 KB/s the run's speed is that line's, and the
// time left is the time the run then still took, within a factor, from the
// pictures left (those of the album not reached by its listed count too):
// never "0s left" while pictures remain, nor a time in the first second.
// Before, the time left came from the part of the albums done, so after an
// album of one picture, one of two albums, it said about as long as had
// passed: "0s left" for the nine pictures still to come.
TEST_F(DownloadReportTest, TheSpeedAndTimeLeftFollowAThrottledLine) {
  constexpr size_t kPictureBytes = 24 * 1024, kPiece = 2048;
  constexpr double kLine = 80 * 1024;  // bytes a second: a piece every 25 ms
  constexpr int kPictures = 10;  // one in album 1, nine in album 2
  // Shared with the server's threads, which may still be sending a body the
  // client has stopped reading when the test's body ends.
  const auto picture = std::make_shared<const std::string>([&] {
    std::string png = test::PngBytes(5, 5);
    png.resize(kPictureBytes, '\0');  // what follows the picture's end is not read
    return png;
  }());
  server_.Server().Get(R"(/throttled/(\d+)\.png)", [picture](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(picture->size(), "image/png", [picture, piece = kPiece](size_t offset, size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      const size_t n = std::min(piece, picture->size() - offset);
      return sink.write(picture->data() + offset, n);
    });
  });
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 1));
  std::string photos;
  for (int k = 1; k < kPictures; ++k)
    photos += "AddOnePhoto('', 'p" + std::to_string(k) + "', '', '" + server_.Url("/throttled/") + std::to_string(k) + ".png')\n";
  InstallScript("site", "function onMatch() return true end\n"
                        "function onGetAlbums() AddOneAlbum('', 'A', '', '', 1) AddOneAlbum('', 'B', '', '', 9) end\n"
                        "function onGetPhotos(n)\n"
                        "  if n == 1 then AddOnePhoto('', 'p0', '', '" + server_.Url("/throttled/0.png") + "') return end\n" +
                        photos + "end");
  SetCatalogue({"site"});
  ListOnThisThread("x");
  Download();
  const std::vector<DownloadProgress> progress = port_.Progress();
  ASSERT_EQ(progress.size(), static_cast<size_t>(kPictures));
  const double total = port_.LastRun().seconds;
  ASSERT_GT(total, 2.0);  // the line is slow enough to measure
  int told = 0;
  for (const DownloadProgress& p : progress) {
    SCOPED_TRACE("after " + std::to_string(p.stored) + " pictures, at " + std::to_string(p.seconds) + " s");
    EXPECT_LT(p.BytesPerSecond(), 2 * kLine);
    if (p.stored == kPictures) continue;
    if (p.seconds < 1) {
      EXPECT_LT(p.SecondsLeft(), 0);  // too early to tell
      continue;
    }
    EXPECT_GT(p.BytesPerSecond(), kLine / 3);
    const double really = total - p.seconds;
    EXPECT_GE(p.SecondsLeft(), 1);
    EXPECT_GT(p.SecondsLeft(), really / 2.5) << "really " << really;
    EXPECT_LT(p.SecondsLeft(), really * 2.5 + 1) << "really " << really;
    ++told;
  }
  EXPECT_GE(told, 3);
}

// The status line names each picture by its own number when its transfer
// begins on a worker, never when it is only handed to the transfers: with
// four at once each of the twelve is named once.
TEST_F(DownloadReportTest, TheStatusLineNamesEachPictureWhenItsTransferBegins) {
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 4));
  std::string photos;
  for (int k = 1; k <= 12; ++k) photos += "AddOnePhoto('', 'p', '', '" + Img(k + 2, 3, "p.png") + "')\n";
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n" + photos + "end");
  std::multiset<int> named;
  for (const std::string& status : Statuses()) {
    int album = 0, picture = 0, of = 0;
    if (std::sscanf(status.c_str(), "Album %d: downloading picture %d of %d", &album, &picture, &of) != 3) continue;
    named.insert(picture);
    EXPECT_EQ(of, 12);
  }
  EXPECT_EQ(named, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// A folder that cannot take files is found before the first transfer: the
// picture folder itself (/proc/ takes none), or an album folder.
TEST_F(DownloadReportTest, AFolderThatCannotTakeFilesIsFoundBeforeTheFirstTransfer) {
  EXPECT_TRUE(engine_->Config().SetValueText("savepath", "/proc/", nullptr));
  const int before = server_.RequestCount();
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  EXPECT_EQ(server_.RequestCount(), before);
  EXPECT_EQ(engine_->State().runFailure.Get(),
            "The pictures cannot be written to the folder /proc/: No such file or directory. The download stopped.");
  EXPECT_TRUE(Said(engine_->State().runFailure.Get()));
}

// An album folder the run made is removed at the album's end when nothing was
// stored in it (all downloaded before, filtered, failed); one that was there
// before stays, even when empty.
TEST_F(DownloadReportTest, AlbumFoldersTheRunMadeAndLeftEmptyGo) {
  fs::create_directories(Pics() + "2.Kept");
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 10));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Small') AddOneAlbum('', 'Kept') AddOneAlbum('', 'Fine') end\n"
                  "function onGetPhotos(n)\n"
                  "  if n == 3 then AddOnePhoto('', 'ok', '', '" + Img(20, 20, "ok.png") + "') return end\n"
                  "  AddOnePhoto('', 'tiny', '', '" + Img(2, 2, "t.png") + "')\n"
                  "  AddOnePhoto('', 'gone', '', '" + server_.Url("/missing.png") + "')\n"
                  "end");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"2.Kept", "3.Fine", "3.Fine/1.ok.png"}));
}

TEST(PictureReasons, TheTableSaysWhatEachReasonCountsAs) {
  RunCounts counts;
  counts.Add(true, "");
  counts.Add(false, kReasonDownloadedBefore);
  counts.Add(false, kReasonTooOld);
  counts.Add(false, kReasonTooSmall);
  counts.Add(false, kReasonTimedOut);
  counts.Add(false, kReasonNotFound);
  counts.Add(false, kReasonNotFound);
  counts.Add(false, "a reason not in the table");
  EXPECT_EQ(counts.stored, 1);
  EXPECT_EQ(counts.skipped, 1);
  EXPECT_EQ(counts.filteredDate, 1);
  EXPECT_EQ(counts.filteredSize, 1);
  EXPECT_EQ(counts.failed, 4);
  EXPECT_EQ(counts.Ended(), 8);
  EXPECT_EQ(counts.CommonestReason(), "not found");
  const struct {
    long status;
    bool timedOut, bad;
    const char* reason;
  } transfers[] = {{404, false, false, kReasonNotFound}, {410, false, false, kReasonNotFound},
                   {403, false, false, kReasonRefused},  {503, false, false, kReasonServerError},
                   {0, true, false, kReasonTimedOut},    {0, false, false, kReasonNoConnection},
                   {0, false, true, kReasonBadAddress},  {200, false, false, kReasonFailed}};
  for (const auto& t : transfers) EXPECT_STREQ(TransferFailureReason(t.status, t.timedOut, t.bad), t.reason) << t.status;
  // Every reason has its text in each language pack.
  for (const PictureReason* row = PictureReasonsBegin(); row != PictureReasonsEnd(); ++row)
    for (const char* pack : {"en", "zh_CN", "zh_TW"})
      EXPECT_NE(test::ReadFileBytes(std::string(RIVADOV_SOURCE_DIR) + "/lang/" + pack + ".xml").find(
                    std::string("<") + row->langKey + ">"),
                std::string::npos)
          << row->langKey << " in " << pack;
}

}  // namespace
}  // namespace rivadov
