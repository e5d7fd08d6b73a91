// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The image download job against an in-process HTTP server.
#include "engine/download_job.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "core/settings.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "engine/album_records.h"
#include "engine/download_control.h"
#include "engine/download_history.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/job_events.h"
#include "engine/transfers.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/web_client.h"
#include "support/download_fixture.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/pictures.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::DownloadJobTest;
using test::FilesUnder;
using test::Names;
using test::PngBytes;
using test::Today;

TEST_F(DownloadJobTest, NumberedFoldersAndFiles) {
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Winter') AddOneAlbum('', 'Autumn') AddOneAlbum('', 'Spring') end\n"
                  "function onGetPhotos(n)\n"
                  "  if n ~= 3 then return end\n"
                  "  for k = 1, 6 do AddOnePhoto('', 'p' .. k, '', '" + Img(10, 10, "p.jpg") + "') end\n"
                  "  AddOnePhoto('', 'red', '', '" + Img(10, 10, "red.png") + "')\n"
                  "end");
  EXPECT_TRUE(fs::exists(Pics() + "3.Spring/7.red.png"));
  EXPECT_TRUE(fs::exists(Pics() + "3.Spring/1.p1.jpg"));
  EXPECT_FALSE(fs::exists(Pics() + "1.Winter"));  // albums without pictures get no folder
  Names statuses = Statuses();
  // The elapsed time is whole seconds: a loaded machine may take one or two.
  EXPECT_TRUE(std::regex_match(statuses.back(), std::regex("done in [0-9]s at " + Pics() + " \\(7 stored\\)")))
      << statuses.back();
}

TEST_F(DownloadJobTest, PlainNamesAndTheirFallbacks) {
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  fs::create_directories(Pics() + "Shop");
  test::WriteFileBytes(Pics() + "Shop/taken.png", "older file");
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Shop') end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', '', '', '" + Img(5, 5, "a.png") + "')\n"
                  "  AddOnePhoto('', 'taken', '', '" + Img(5, 5, "b.png") + "')\n"
                  "  AddOnePhoto('', 'plain', 'nodot', '" + server_.Url("/img/5x5/nodot") + "')\n"
                  "end");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"Shop", "Shop/1.png", "Shop/2.png", "Shop/plain.jpg", "Shop/taken.png"}));
  EXPECT_EQ(test::ReadFileBytes(Pics() + "Shop/taken.png"), "older file");  // never overwritten
}

TEST_F(DownloadJobTest, ExportWritesTheAddressesInsteadOfDownloading) {
  EXPECT_TRUE(engine_->Config().SetNumber("exporturl", 1));
  const int before = server_.RequestCount();
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'one', '', 'http://x/1.jpg') "
                  "AddOnePhoto('', 'two', '', 'http://x/2.jpg') end");
  EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A/download urls.txt"), "http://x/1.jpg\r\nhttp://x/2.jpg\r\n");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.A", "1.A/download urls.txt"}));
  EXPECT_EQ(server_.RequestCount(), before);
}

TEST_F(DownloadJobTest, ThePictureDateFilterSkipsOldPicturesWithoutMeasuringThem) {
  Settings& c = engine_->Config();
  EXPECT_TRUE(c.SetNumber("onlynewphoto", 1));
  EXPECT_TRUE(c.SetNumber("newphotodays", 3));
  EXPECT_TRUE(c.SetNumber("minwidth", 50));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', 'today', '', '" + Img(100, 100, "t.png") + "', '" + Today() + "')\n"
                  "  AddOnePhoto('', 'old', '', '" + Img(100, 100, "o.png") + "', '2001-01-01 00:00:00')\n"
                  "end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.today.png"}));
  Names statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "old picture"), 1);
}

TEST_F(DownloadJobTest, TheSizeFilterDeletesSmallPicturesOnlyWhenAMinimumIsSet) {
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 50));
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                             "function onGetPhotos(n) AddOnePhoto('', 'thin', '', '" + Img(40, 600, "thin.png") +
                             "') AddOnePhoto('', 'wide', '', '" + Img(60, 10, "wide.png") + "') end";
  ListAndDownload(script);
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"2.wide.png"}));
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 0));
  EXPECT_TRUE(engine_->Config().SetNumber("minheight", 0));
  ListAndDownload(script);
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.thin.png", "2.wide.png"}));
}

// The filter's log lines name the picture as the naming step left it: with the
// extension it appended.
TEST_F(DownloadJobTest, TheSizeFilterLogNamesThePictureWithItsExtension) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 50));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'thin', '', '" + Img(40, 600, "thin.gif") + "') end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
  const std::string log = LogText();
  EXPECT_NE(log.find("图片尺寸不符合设置已被过滤：thin.gif 尺寸：40 x 600"), std::string::npos) << log;
}

TEST_F(DownloadJobTest, TheAlbumFilterAndNoCheckedAlbum) {
  Settings& c = engine_->Config();
  EXPECT_TRUE(c.SetNumber("onlynewalbum", 1));
  EXPECT_TRUE(c.SetNumber("newalbumdays", 2));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Old', '', '', 1, '', '', '', '1000000000') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(5, 5, "p.png") + "') end");
  EXPECT_EQ(FilesUnder(Pics()), Names{});
  Names statuses = Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "old album"), statuses.end());
  std::vector<std::string> calls = port_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|0|nothing downloaded"), calls.end());
  EXPECT_TRUE(fs::exists(Pics()));  // the picture folder itself is never removed

  port_.Clear();
  for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) a->checked = false;
  engine_->State().subFolder.Set("run");
  Download();
  calls = port_.Calls();
  // Nothing ticked: that one box, not a second one that blames the settings.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("message|", 0) == 0; }), 1);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|7|select albums"), calls.end());
  EXPECT_FALSE(fs::exists(Pics() + "run"));  // the empty run folder is removed
}

TEST_F(DownloadJobTest, AMissingPictureFolderEndsTheJob) {
  EXPECT_TRUE(engine_->Config().SetUncheckedForTest("savepath", Home() + "gone/"));
  ListAndDownload("function onMatch() return true end function onGetAlbums() AddOneAlbum('', 'A') end");
  std::vector<std::string> calls = port_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|6|"), calls.end());
  EXPECT_FALSE(fs::exists(Home() + "gone"));
}

TEST_F(DownloadJobTest, FailedPicturesUseTheFallbackThenGoOn) {
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', 'second', '" + Img(5, 5, "fallback.png") + "', '" + server_.Url("/missing.png") + "')\n"
                  "  AddOnePhoto('', 'never', 'not an address', '" + server_.Url("/missing.png") + "')\n"
                  "  AddOnePhoto('', 'third', '', '" + Img(5, 5, "third.png") + "')\n"
                  "end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.second.png", "3.third.png"}));
  Names statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "failed twice"), 1);
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "retrying " + server_.Url("/missing.png")), statuses.end());
}

TEST_F(DownloadJobTest, TheEndHookThatStopsAfterTheFirstAlbum) {
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(5, 5, "p.png") + "') end\n"
                  "function OnOneAlbumFetchEnd(n, folder) seen = folder return true end");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.A", "1.A/1.p.png"}));
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("seen"), Pics() + "1.A/");
  EXPECT_EQ(Statuses().back().rfind("done in", 0), 0u);  // the final report still comes
}

TEST_F(DownloadJobTest, TheRetryLadderFallsBackFromHttpsInDirectMode) {
  std::vector<std::string> tried;
  engine_->SetTransferModesForTesting(
      [&](const std::string& url, const std::string& target) {
        tried.push_back("direct " + url);
        if (url.rfind("https:", 0) == 0) return web::kInvalidArgument;
        test::WriteFileBytes(target, "picture");
        return web::kOk;
      },
      [&](const std::string& url, const std::string&) {
        tried.push_back("system " + url);
        return web::kDownloadFailure;
      });
  engine_->State().transferMode = kTransferDirect;
  const std::string target = Home() + "pics/one.jpg";
  EXPECT_EQ(TransferFile(*engine_, "https://shop.example/a/b.jpg", target), web::kOk);
  EXPECT_EQ(tried, (std::vector<std::string>{"direct https://shop.example/a/b.jpg", "system https://shop.example/a/b.jpg",
                                             "direct http://shop.example/a/b.jpg"}));
  // Codes the ladder does not handle end it with a log line.
  tried.clear();
  engine_->SetTransferModesForTesting([&](const std::string& u, const std::string&) {
    tried.push_back(u);
    return web::kTransferFailure;
  }, nullptr);
  EXPECT_EQ(TransferFile(*engine_, "http://x/y.jpg", target), web::kTransferFailure);
  EXPECT_EQ(tried.size(), 1u);
}

TEST_F(DownloadJobTest, AStalledOrBrokenTransferLeavesNoFileAndCannotHang) {
  test::RawTcpServer stalls([](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
    test::RawTcpServer::WaitForClose(fd);  // never sends the rest
  });
  engine_->WebRequestHooks().SetTimeoutCap(std::chrono::milliseconds(500));
  EXPECT_TRUE(engine_->Config().SetNumber("downtimeout", 1));
  for (int mode : {kTransferDirect, kTransferSystem}) {
    engine_->State().transferMode = mode;
    auto start = std::chrono::steady_clock::now();
    const std::string target = Pics() + "stalled.jpg";
    EXPECT_EQ(DownloadPicture(*engine_, stalls.Url("/a.jpg"), "", target), PictureOutcome::kFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(FilesUnder(Pics()), Names{}) << "mode " << mode;  // not even a temporary file
  }
}

TEST_F(DownloadJobTest, PicturesOverTheSizeCapAreRefusedLoggedAndLeaveNoFile) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  std::string error;
  ASSERT_TRUE(engine_->Config().SetValueText("maxphotosize", "1", &error)) << error;  // MiB
  // A JPEG's first bytes, then far more than the cap allows.
  auto huge = std::make_shared<const std::string>(std::string("\xFF\xD8\xFF\xE0", 4) + std::string((3 << 20) - 4, 'h'));
  auto asked = std::make_shared<std::atomic<int>>(0);
  server_.Server().Get(R"(/huge-(known|chunked)\.jpg)", [huge, asked](const httplib::Request& req, httplib::Response& res) {
    ++*asked;
    if (req.matches[1] == "known") {
      res.set_content(*huge, "image/jpeg");
      return;
    }
    test::SetChunkedBody(res, "image/jpeg", huge, 65536);
  });
  // Each refused picture names a fallback address: a refusal is not a failure,
  // so neither the fallback nor another transfer mode is tried.
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                             "function onGetPhotos(n)\n"
                             "  AddOnePhoto('', 'known', '" + server_.Url("/huge-known.jpg") + "', '" + server_.Url("/huge-known.jpg") + "')\n"
                             "  AddOnePhoto('', 'chunked', '" + server_.Url("/huge-chunked.jpg") + "', '" + server_.Url("/huge-chunked.jpg") + "')\n"
                             "  AddOnePhoto('', 'small', '', '" + Img(4, 4, "small.png") + "')\n"
                             "end";
  for (int mode : {1, 0}) {  // downmode: direct, then the system download
    SCOPED_TRACE("downmode " + std::to_string(mode));
    fs::remove_all(Pics() + "1.A");
    *asked = 0;
    EXPECT_TRUE(engine_->Config().SetNumber("downmode", mode));
    ListAndDownload(script);
    EXPECT_EQ(FilesUnder(Pics()), (Names{"1.A", "1.A/3.small.png"}));  // not even a temporary file
    EXPECT_EQ(*asked, 2);
  }
  const std::string log = LogText();
  for (const char* path : {"/huge-known.jpg", "/huge-chunked.jpg"})
    EXPECT_NE(log.find("larger than 1 MiB, refused: " + server_.Url(path)), std::string::npos) << log;
}

TEST_F(DownloadJobTest, ACrawlingPictureIsAbandonedButASlowSteadyOneIsKept) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  // A chunk every 50 ms: the crawl sends one byte (20 bytes a second) for 6 s,
  // the steady one a kibibyte (20 KiB a second) for 750 ms.
  auto pictureServer = [](std::size_t chunk, int chunks) {
    return [chunk, chunks](int fd) {
      test::RawTcpServer::ReadRequestHead(fd);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk);
      // A JPEG's first bytes, then filling.
      const std::string body = std::string("\xFF\xD8\xFF", 3) + std::string(chunk * chunks - 3, 'p');
      if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
        return;
      for (int i = 0; i < chunks; ++i) {
        const std::string piece = size + body.substr(static_cast<size_t>(i) * chunk, chunk) + "\r\n";
        if (!test::RawTcpServer::SendAll(fd, piece)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      test::RawTcpServer::SendAll(fd, "0\r\n\r\n");
    };
  };
  test::RawTcpServer crawl(pictureServer(1, 120)), steady(pictureServer(1024, 15));
  std::vector<web::Request> seen;
  std::mutex seenMutex;
  engine_->WebRequestHooks().SetObserver([&](const web::Request& r) {
    std::lock_guard lock(seenMutex);
    seen.push_back(r);
  });
  // downtimeout is the floor's window; the hook brings that second down to 500 ms.
  EXPECT_TRUE(engine_->Config().SetNumber("downtimeout", 1));
  engine_->WebRequestHooks().SetTimeoutCap(std::chrono::milliseconds(500));
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                             "function onGetPhotos(n)\n"
                             "  AddOnePhoto('', 'crawl', '', '" + crawl.Url("/crawl.jpg") + "')\n"
                             "  AddOnePhoto('', 'steady', '', '" + steady.Url("/steady.jpg") + "')\n"
                             "end";
  for (int mode : {1, 0}) {  // downmode: direct, then the system download
    SCOPED_TRACE("downmode " + std::to_string(mode));
    fs::remove_all(Pics() + "1.A");
    const auto start = std::chrono::steady_clock::now();
    ListAndDownload(script);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 4000);  // the crawl alone would take 6 s a transfer
    EXPECT_EQ(FilesUnder(Pics()), (Names{"1.A", "1.A/2.steady.jpg"}));
    EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A/2.steady.jpg").size(), 15u * 1024);
  }
  engine_->WebRequestHooks().SetObserver(nullptr);
  std::lock_guard lock(seenMutex);
  ASSERT_FALSE(seen.empty());
  for (const web::Request& r : seen) {
    EXPECT_EQ(r.minSpeedWindow, std::chrono::seconds(1)) << r.url;
    EXPECT_GT(r.minSpeed, 0u) << r.url;
    EXPECT_EQ(r.maxBodyBytes, std::uint64_t{512} << 20) << r.url;  // the default cap
  }
  EXPECT_NE(LogText().find("abandoned: " + crawl.Url("/crawl.jpg")), std::string::npos);
}

// One picture at a time and several at once: a pause lets the pictures under
// way finish and begins no other; a stop ends the job after the current album.
TEST_F(DownloadJobTest, PauseContinueAndStop) {
  std::atomic<int> asked{0}, served{0};  // requests that arrived, answers given
  server_.Server().Get(R"(/slow/(\d+).png)", [&](const httplib::Request&, httplib::Response& res) {
    ++asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++served;
    res.set_content(PngBytes(4, 4), "image/png");
  });
  InstallScript("site", "function onMatch() return true end\n"
                        "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                        "function onGetPhotos(n) for k = 1, 40 do AddOnePhoto('', 'p' .. k, '', '" +
                            server_.Url("/slow/") + "' .. k .. '.png') end end");
  SetCatalogue({"site"});
  for (int transfers : {1, 4}) {
    SCOPED_TRACE("maxtransfers " + std::to_string(transfers));
    fs::remove_all(Pics() + "1.A");
    asked = served = 0;
    EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", transfers));
    ListOnThisThread("x");
    std::thread job([this] { Download(); });
    ASSERT_TRUE(test::WaitFor([&] { return served >= 3; }));
    PauseDownload(*engine_);
    const int askedAtPause = asked;
    // The pause holds the job before its next picture. Requests may still
    // arrive for the pictures a transfer had already begun (at most one per
    // transfer: a picture waiting for a transfer checks the pause when a
    // transfer takes it, before it begins). Showing that nothing more happens needs a
    // bounded look; it spans about six pictures of an unpaused job, and a slow
    // machine can only make it pass more easily, never fail it wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(asked - askedAtPause, transfers);  // blocked before the next picture
    ASSERT_TRUE(test::WaitFor([&] { return served == asked; }));  // nothing is left in flight
    const int whilePaused = served;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(asked.load(), whilePaused);  // and nothing new begins
    ContinueDownload(*engine_);
    ASSERT_TRUE(test::WaitFor([&] { return served >= whilePaused + 3; }));
    StopDownload(*engine_);
    job.join();
    EXPECT_LT(served.load(), 40);
    EXPECT_FALSE(fs::exists(Pics() + "2.B"));  // the stop ends the job after the current album
    EXPECT_EQ(engine_->Control().State(), kDownloadRunning);  // the end notice resets it
    Names files = FilesUnder(Pics() + "1.A");
    EXPECT_EQ(files.size(), static_cast<size_t>(served.load()));  // every picture begun is stored whole
    for (const std::string& f : files) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
  }
}

// Counts the requests a handler is answering at once.
struct ConcurrencyGauge {
  std::atomic<int> active{0}, most{0};
  void Enter() {
    const int now = ++active;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
  }
  void Leave() { --active; }
};

// Every file under a folder with its bytes, and the log's lines without their
// times, sorted (the order of a parallel run differs).
struct RunOutput {
  std::vector<std::pair<std::string, std::string>> files;
  Names logLines;
};

// Log lines written after `skip` characters of the log, without their time
// stamps and without the final report (its elapsed time varies), sorted.
Names LogLinesAfter(const std::string& log, size_t skip) {
  const std::string text = log.substr(skip);
  Names lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const size_t bar = line.find('|'); bar != std::string::npos) line = line.substr(bar + 1);
    if (line.empty() || line.rfind("done in", 0) == 0) continue;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same album with one picture at a time and with several at once: the same
// files under the same names with the same bytes, the same export file, the
// same log lines. Names that collide (plain names), pictures that fail to their
// fallback or fail twice, and answers that come back in a shuffled order make
// the parallel run's order differ from the serial one.
TEST_F(DownloadJobTest, AParallelRunStoresWhatOneAtATimeStores) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  ConcurrencyGauge gauge;
  server_.Server().Get(R"(/mix/(\d+)/(\d+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    gauge.Enter();
    // Later pictures answer sooner, so completions come back out of order.
    const int k = std::stoi(req.matches[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * ((k * 7) % 11)));
    res.set_content(PngBytes(std::stoi(req.matches[2]), 3), "image/png");
    gauge.Leave();
  });
  // Album A: plain names with collisions; the first "dup" fails on both
  // addresses, but its name was given to it, so the second and third take
  // their numbers.
  const std::string mix = server_.Url("/mix/");
  const std::string script =
      "function onMatch() return true end\n"
      "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
      "function onGetPhotos(n)\n"
      "  AddOnePhoto('', 'dup', '" + server_.Url("/missing.png") + "', '" + server_.Url("/missing.png") + "')\n"
      "  for k = 2, 3 do AddOnePhoto('', 'dup', '', '" + mix + "' .. k .. '/' .. (n * 10 + k) .. '.png') end\n"
      "  AddOnePhoto('', 'back', '" + mix + "4/44.png', '" + server_.Url("/missing.png") + "')\n"
      "  for k = 5, 16 do AddOnePhoto('', 'p' .. (k % 4), '', '" + mix + "' .. k .. '/' .. (n * 10 + k) .. '.png') end\n"
      "  AddOnePhoto('', '', '', '" + mix + "17/17.png')\n"
      "end";
  auto run = [&](int transfers, int exportOnly) {
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", transfers));
    EXPECT_TRUE(engine_->Config().SetNumber("exporturl", exportOnly));
    gauge.most = 0;
    const size_t logBefore = LogText().size();
    ListAndDownload(script);
    RunOutput out;
    for (const std::string& name : FilesUnder(Pics()))
      out.files.emplace_back(name, fs::is_directory(Pics() + name) ? "" : test::ReadFileBytes(Pics() + name));
    out.logLines = LogLinesAfter(LogText(), logBefore);
    return out;
  };
  for (int needno : {0, 1}) {
    for (int exportOnly : {0, 1}) {
      SCOPED_TRACE("needno " + std::to_string(needno) + ", export " + std::to_string(exportOnly));
      EXPECT_TRUE(engine_->Config().SetNumber("needno", needno));
      const RunOutput serial = run(1, exportOnly);
      EXPECT_LE(gauge.most, 1);
      const RunOutput parallel = run(4, exportOnly);
      if (!exportOnly) {
        EXPECT_GT(gauge.most, 1);  // the run was parallel indeed
      }
      EXPECT_EQ(parallel.files, serial.files);
      EXPECT_EQ(parallel.logLines, serial.logLines);
      if (exportOnly) continue;
      EXPECT_EQ(serial.files.size(), 2u + 2u * 16u) << ::testing::PrintToString(serial.files);
      if (needno == 0) {
        const Names names = FilesUnder(Pics() + "A");
        EXPECT_EQ(std::find(names.begin(), names.end(), "dup.png"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "2.png"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "3.png"), names.end());
      }
    }
  }
}

// A pause between pictures is the user asking for politeness: one at a time.
TEST_F(DownloadJobTest, APauseBetweenPicturesMeansOneAtATime) {
  ConcurrencyGauge gauge;
  server_.Server().Get(R"(/one/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    gauge.Enter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    res.set_content(PngBytes(4, 4), "image/png");
    gauge.Leave();
  });
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 8));
  EXPECT_TRUE(engine_->Config().SetNumber("downsleep", 1));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) for k = 1, 8 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/one/") +
                  "' .. k .. '.png') end end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A").size(), 8u);
  EXPECT_EQ(gauge.most, 1);
}

// One stalled transfer holds one of the transfers until its time-out; the
// other pictures go on meanwhile, and the end hook comes after all of them.
TEST_F(DownloadJobTest, AStalledTransferInAParallelRunEndsAtItsTimeOutWhileOthersGoOn) {
  std::atomic<int> served{0};
  std::atomic<int> servedWhenStallEnded{-1};
  test::RawTcpServer stalls([&](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                        std::string("\xFF\xD8\xFF", 3) + std::string(997, 'x'));
    test::RawTcpServer::WaitForClose(fd);  // the client gives up
    servedWhenStallEnded = served.load();
  });
  server_.Server().Get(R"(/go/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(PngBytes(4, 4), "image/png");
    ++served;
  });
  engine_->WebRequestHooks().SetTimeoutCap(std::chrono::milliseconds(1000));
  EXPECT_TRUE(engine_->Config().SetNumber("downtimeout", 1));
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 3));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', 'stall', '', '" + stalls.Url("/stall.jpg") + "')\n"
                  "  for k = 2, 9 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/go/") + "' .. k .. '.png') end\n"
                  "end\n"
                  "function OnOneAlbumFetchEnd(n, folder)\n"
                  "  stored = 0\n"
                  "  for k = 2, 9 do if star.getfilesize(folder .. k .. '.p' .. k .. '.png') > 0 then stored = stored + 1 end end\n"
                  "end");
  Names files = FilesUnder(Pics() + "1.A");
  EXPECT_EQ(files.size(), 8u) << ::testing::PrintToString(files);
  EXPECT_EQ(std::count(files.begin(), files.end(), "1.stall.jpg"), 0);
  // The stalled connection's own thread notes the count once it sees the close.
  EXPECT_TRUE(test::WaitFor([&] { return servedWhenStallEnded.load() != -1; }));
  EXPECT_EQ(servedWhenStallEnded, 8);  // every other picture came while the stall lasted
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("stored"), "8");  // the end hook saw them all
  Names statuses = Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "failed twice"), statuses.end());
}

// A listing adds at most `capalbums` albums and `cappictures` pictures of an
// album, whatever `maxalbum` says (0: all albums): beyond a cap nothing more
// is added, and it is said once (once per album for the pictures).
TEST_F(DownloadJobTest, SafetyCapsBoundTheAlbumsAndPicturesOfAListingEvenWithoutAnAlbumLimit) {
  std::string error;
  for (const auto& [key, value] : {std::pair{"maxalbum", "0"}, {"capalbums", "3"}, {"cappictures", "2"}})
    ASSERT_TRUE(engine_->Config().SetValueText(key, value, &error)) << key << ": " << error;
  EXPECT_FALSE(engine_->Config().SetValueText("capalbums", "0", &error));  // a cap is never off
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums()\n"
                  "  refused = 0\n"
                  "  for k = 1, 6 do if AddOneAlbum('', 'a' .. k) == 0 then refused = refused + 1 end end\n"
                  "end\n"
                  "function onGetPhotos(n)\n"
                  "  for k = 1, 5 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/img/4x4/") + "' .. k .. '.png') end\n"
                  "end");
  EXPECT_EQ(engine_->Albums().Size(), 3u);
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("refused"), "3");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.a1", "1.a1/1.p1.png", "1.a1/2.p2.png", "2.a2", "2.a2/1.p1.png",
                                       "2.a2/2.p2.png", "3.a3", "3.a3/1.p1.png", "3.a3/2.p2.png"}));
  const Names statuses = Statuses();
  auto said = [&statuses](const std::string& text) { return std::count(statuses.begin(), statuses.end(), text); };
  EXPECT_EQ(said("The listing reached the safety cap of 3 albums (setting capalbums) and adds no more."), 1);
  EXPECT_EQ(said("The album reached the safety cap of 2 pictures (setting cappictures); no more of its pictures are "
                 "added."),
            3);
}

// A site's error page or JSON answer sent with 200 where a picture was asked
// for is no picture: the fallback address is tried and nothing of the page is
// kept. Pictures are judged by their bytes, not by their Content-Type.
TEST_F(DownloadJobTest, APageOrTextAnswerIsNoPictureAndTriesTheFallback) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  const std::string png = PngBytes(6, 6), fallback = PngBytes(9, 9);
  const struct {
    const char* path;
    std::string body;
    const char* type;
    bool kept;  // false: the fallback's bytes are stored
  } cases[] = {
      {"/page.jpg", "<!DOCTYPE html>\n<html><body>Not found</body></html>", "text/html", false},
      {"/bare.jpg", "\xEF\xBB\xBF  <html><head><title>Login</title></head></html>", "image/jpeg", false},
      {"/json.jpg", "  {\"error\": \"no such picture\"}", "application/json", false},
      {"/list.png", "[1, 2, 3]", "image/png", false},
      {"/mislabeled.jpg", png, "text/html", true},
      {"/untyped.png", png, "application/octet-stream", true},
      {"/drawing.svg?v=2", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml", true},
      {"/inline.jpg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", "text/plain", true},
  };
  std::string photos;
  for (const auto& c : cases) {
    const std::string path = c.path, body = c.body, type = c.type;
    server_.Server().Get(path.substr(0, path.find('?')), [body, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, type);
    });
    photos += "  AddOnePhoto('', 'p', '" + Img(9, 9, "fb.png") + "', '" + server_.Url(path) + "')\n";
  }
  for (int mode : {1, 0}) {  // downmode: direct, then the system download
    SCOPED_TRACE("downmode " + std::to_string(mode));
    fs::remove_all(Pics() + "1.A");
    EXPECT_TRUE(engine_->Config().SetNumber("downmode", mode));
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                    "function onGetPhotos(n)\n" + photos + "end");
    Names files = FilesUnder(Pics() + "1.A");
    ASSERT_EQ(files.size(), std::size(cases)) << ::testing::PrintToString(files);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const std::string& name = files[i];  // "1.p.jpg" ... sorted: numbers 1 to 8 have one digit
      EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A/" + name), cases[i].kept ? cases[i].body : fallback) << cases[i].path;
    }
    Names statuses = Statuses();
    for (const auto& c : cases) {
      const bool retried = std::find(statuses.begin(), statuses.end(), "retrying " + server_.Url(c.path)) != statuses.end();
      EXPECT_EQ(retried, !c.kept) << c.path;
    }
  }
  EXPECT_NE(LogText().find("not a picture (a web page or text answer), refused: " + server_.Url("/page.jpg")),
            std::string::npos);
}

// With a minimum size set, a picture whose header shows it smaller is
// abandoned as soon as its header has arrived: the server below sends only the
// picture's own bytes of a much longer body and then waits, so a client that
// read on would stall until its time-out instead. The size filter's log line
// names it and nothing is stored.
TEST_F(DownloadJobTest, ASmallPictureIsRejectedByItsHeaderInEveryFormat) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  // Qt writes no GIF: a 3 x 2 one by hand.
  const std::string gif("GIF89a\x03\x00\x02\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF,\x00\x00\x00\x00\x03\x00\x02\x00\x00\x02\x04\x44\x18\x10\x29\x00;",
                        37);
  const struct {
    const char* name;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"jpeg", test::FilledImage("JPG", 30, 20), 30, 20}, {"png", test::FilledImage("PNG", 12, 80), 12, 80},
      {"gif", gif, 3, 2},                          {"bmp", test::FilledImage("BMP", 8, 8), 8, 8},
      {"webp", test::FilledImage("WEBP", 16, 16), 16, 16},
  };
  std::atomic<int> closedEarly{0};
  std::mutex servedMutex;
  std::map<std::string, std::string> byPath;
  for (const auto& c : cases) byPath["/" + std::string(c.name)] = c.bytes;
  test::RawTcpServer pictures([&](int fd) {
    const std::string head = test::RawTcpServer::ReadRequestHead(fd);
    const size_t start = head.find(' ') + 1;
    const std::string path = head.substr(start, head.find(' ', start) - start);
    std::string bytes;
    {
      std::lock_guard lock(servedMutex);
      bytes = byPath[path];
    }
    test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size() + 4000000) +
                                        "\r\nContent-Type: image/x-any\r\n\r\n" + bytes);
    test::RawTcpServer::WaitForClose(fd);
    ++closedEarly;
  });
  engine_->WebRequestHooks().SetTimeoutCap(std::chrono::milliseconds(3000));
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 100));
  EXPECT_TRUE(engine_->Config().SetNumber("minheight", 100));
  std::string photos;
  for (const auto& c : cases) photos += "  AddOnePhoto('', '" + std::string(c.name) + "', '', '" + pictures.Url("/" + std::string(c.name)) + "')\n";
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n" + photos + "end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
  const std::string log = LogText();
  for (const auto& c : cases) {
    char line[160];
    std::snprintf(line, sizeof line, "图片尺寸不符合设置已被过滤：%s.jpg 尺寸：%d x %d", c.name, c.width, c.height);
    EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
  }
  EXPECT_EQ(log.find("abandoned"), std::string::npos) << log;  // none waited for the rest
  EXPECT_EQ(log.find("failed twice"), std::string::npos);
}

// A picture whose header told its size as it arrived is not measured again
// after the download; one whose header does not tell (TIFF) still is. The PNG
// below declares 300 x 200 but its header chunk's checksum is wrong, so Qt's
// reader, asked afterwards, could not measure it and would log so.
TEST_F(DownloadJobTest, APictureMeasuredByItsHeaderIsNotMeasuredAgain) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  std::string png = test::FilledImage("PNG", 300, 200);
  ASSERT_GT(png.size(), 33u);
  png[29] = static_cast<char>(png[29] ^ 0xFF);  // the IHDR chunk's CRC
  const std::string tiff = test::FilledImage("TIFF", 20, 20);
  ASSERT_FALSE(tiff.empty());
  server_.Server().Get("/told.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  server_.Server().Get("/small.tif", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(tiff, "image/tiff");
  });
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 100));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'told', '', '" + server_.Url("/told.png") +
                  "') AddOnePhoto('', 'small', '', '" + server_.Url("/small.tif") + "') end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.told.png"}));
  const std::string log = LogText();
  EXPECT_EQ(log.find("获取图片尺寸失败"), std::string::npos) << log;
  EXPECT_NE(log.find("图片尺寸不符合设置已被过滤：small.tif 尺寸：20 x 20"), std::string::npos) << log;
}

// A site that answers 429 to more than two requests at once: the host gets
// fewer transfers and a wait, the pictures are tried again, one status line
// tells of each back-off, and every picture arrives.
TEST_F(DownloadJobTest, ASiteThatAsksToSlowDownGetsEveryPictureInTheEnd) {
  ConcurrencyGauge gauge;
  std::atomic<int> refused{0};
  server_.Server().Get(R"(/busy/(\d+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    gauge.Enter();
    if (gauge.active > 2) {
      res.status = 429;
      // Half the refusals name their wait; the others leave it to us.
      if (++refused % 2 == 0) res.set_header("Retry-After", "1");
      res.set_content("<html>slow down</html>", "text/html");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      res.set_content(PngBytes(4, 4 + std::stoi(req.matches[1])), "image/png");
    }
    gauge.Leave();
  });
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 6));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) for k = 1, 12 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/busy/") +
                  "' .. k .. '.png') end end");
  Names files = FilesUnder(Pics() + "1.A");
  EXPECT_EQ(files.size(), 12u) << ::testing::PrintToString(files);
  for (int k = 1; k <= 12; ++k) {
    const std::string file = Pics() + "1.A/" + std::to_string(k) + ".p" + std::to_string(k) + ".png";
    EXPECT_EQ(test::ReadFileBytes(file), PngBytes(4, 4 + k)) << file;
  }
  ASSERT_GT(refused, 0);  // the site did refuse
  Names statuses = Statuses();
  const auto slowDowns = std::count_if(statuses.begin(), statuses.end(),
                                       [](const std::string& s) { return s.find("slow down") != std::string::npos; });
  EXPECT_EQ(slowDowns, refused.load());
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "failed twice"), 0);
}

TEST_F(DownloadJobTest, TheHistorySkipsWhatWasDownloadedBefore) {
  // Counted in the handler, so a request is counted before its answer arrives.
  std::atomic<int> fetched{0};
  server_.Server().Get(R"(/hist/p\d.png)", [&](const httplib::Request&, httplib::Response& res) {
    ++fetched;
    res.set_content(PngBytes(8, 8), "image/png");
  });
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                             "function onGetPhotos(n) for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" +
                             server_.Url("/hist/p") + "' .. k .. '.png') end end";
  EXPECT_TRUE(engine_->Config().SetNumber("dupfilter", 1));
  ListAndDownload(script);
  EXPECT_EQ(fetched, 3);
  EXPECT_EQ(FilesUnder(Pics() + "1.A").size(), 3u);
  ListAndDownload(script);
  EXPECT_EQ(fetched, 3);  // nothing fetched the second time
  Names statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "had it"), 3);
  // A file that is gone is fetched again. With the filter off, a file that
  // is there under its name and came from the same address is the same
  // picture: not fetched either; one that is gone is.
  ASSERT_TRUE(fs::remove(Pics() + "1.A/2.p2.png"));
  ListAndDownload(script);
  EXPECT_EQ(fetched, 4);
  EXPECT_TRUE(engine_->Config().SetNumber("dupfilter", 0));
  ASSERT_TRUE(fs::remove(Pics() + "1.A/3.p3.png"));
  ListAndDownload(script);
  EXPECT_EQ(fetched, 5);
  EXPECT_EQ(FilesUnder(Pics() + "1.A").size(), 3u);
  EXPECT_EQ(engine_->History().GetSummary().value_or(DownloadHistory::Summary{}).pictures, 3);
  engine_->CloseHistory();
}

// Two different pages both titled "Holiday", downloaded one after the other:
// the second never replaces the first one's picture. Where the manifest, the
// origin attributes or the history tie the folder to the first page, the
// second gets a folder of its own; where nothing tells, the folder is shared
// and the second picture takes the next free name. Before, both runs wrote
// 1.Holiday/1.pic.jpg and said "1 stored".
TEST_F(DownloadJobTest, ADifferentAlbumOfTheSameNameNeverReplacesAnEarlierOnesFiles) {
  std::map<std::string, int> fetched;
  std::mutex mutex;
  server_.Server().Get(R"(/page/(\w)/pic.jpg)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    ++fetched[req.matches[1]];
    res.set_content(test::FilledImage("JPG", req.matches[1] == "A" ? 10 : 12, 10), "image/jpeg");
  });
  // `secret`: the album's address differs only in a value the origin
  // attributes do not keep.
  auto script = [&](const std::string& page, bool secret) {
    const std::string album = secret ? server_.Url("/album?token=" + page) : server_.Url("/album/" + page);
    return "function onMatch() return true end\n"
           "function onGetAlbums() AddOneAlbum('', 'Holiday', '" + album + "') end\n"
           "function onGetPhotos() AddOnePhoto('', 'pic', '', '" + server_.Url("/page/" + page + "/pic.jpg") + "') end";
  };
  const struct {
    const char* what;
    int manifest, originattr;
    bool clearHistory, secret;
    Names files;  // after page A, then page B
  } cases[] = {
      {"the manifest tells", 1, 0, true, false,
       {"1.Holiday", "1.Holiday-2", "1.Holiday-2/1.pic.jpg", "1.Holiday-2/album.json", "1.Holiday/1.pic.jpg",
        "1.Holiday/album.json"}},
      {"the origin attributes tell", 0, 1, true, false,
       {"1.Holiday", "1.Holiday-2", "1.Holiday-2/1.pic.jpg", "1.Holiday/1.pic.jpg"}},
      {"the history tells", 0, 0, false, false,
       {"1.Holiday", "1.Holiday-2", "1.Holiday-2/1.pic.jpg", "1.Holiday/1.pic.jpg"}},
      {"nothing tells", 0, 0, true, false, {"1.Holiday", "1.Holiday/1.pic-2.jpg", "1.Holiday/1.pic.jpg"}},
      {"a shortened origin attribute proves nothing", 0, 1, true, true,
       {"1.Holiday", "1.Holiday/1.pic-2.jpg", "1.Holiday/1.pic.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    EXPECT_TRUE(engine_->Config().SetNumber("manifest", c.manifest));
    EXPECT_TRUE(engine_->Config().SetNumber("originattr", c.originattr));
    ASSERT_TRUE(engine_->History().Clear());
    port_.Clear();
    ListAndDownload(script("A", c.secret));
    const std::string first = test::ReadFileBytes(Pics() + "1.Holiday/1.pic.jpg");
    ASSERT_FALSE(first.empty());
    if (c.clearHistory) {
      ASSERT_TRUE(engine_->History().Clear());
    }
    port_.Clear();
    ListAndDownload(script("B", c.secret));
    EXPECT_EQ(FilesUnder(Pics()), c.files);
    EXPECT_EQ(test::ReadFileBytes(Pics() + "1.Holiday/1.pic.jpg"), first);  // the first page's picture stays
    EXPECT_TRUE(std::regex_search(Statuses().back(), std::regex("\\(1 stored[,)]"))) << Statuses().back();
  }
  engine_->CloseHistory();
}

// The same picture again: the history says the file came from the same
// address, so it is not fetched; without the history the bytes are
// compared after the fetch. Either way it is "already there" and nothing new
// is written.
TEST_F(DownloadJobTest, TheSamePictureAgainIsAlreadyThere) {
  std::atomic<int> fetched{0};
  server_.Server().Get("/same/pic.jpg", [&](const httplib::Request&, httplib::Response& res) {
    ++fetched;
    res.set_content(test::FilledImage("JPG", 10, 10), "image/jpeg");
  });
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'Holiday', '" + server_.Url("/album") + "') end\n"
                             "function onGetPhotos() AddOnePhoto('', 'pic', '', '" + server_.Url("/same/pic.jpg") +
                             "') end";
  ListAndDownload(script);
  ASSERT_EQ(fetched, 1);
  for (const bool history : {true, false}) {
    SCOPED_TRACE(history ? "the history tells" : "the bytes tell");
    if (!history) {
      ASSERT_TRUE(engine_->History().Clear());
    }
    port_.Clear();
    const int before = fetched;
    ListAndDownload(script);
    EXPECT_EQ(fetched, before + (history ? 0 : 1));
    EXPECT_EQ(FilesUnder(Pics()), (Names{"1.Holiday", "1.Holiday/1.pic.jpg"}));
    const Names statuses = Statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "The picture is there already: not stored again"),
              statuses.end());
    EXPECT_TRUE(std::regex_search(statuses.back(), std::regex("\\(0 stored, 1 downloaded before[,)]"))) << statuses.back();
  }
  engine_->CloseHistory();
}

// A UTF-8 script's album titles and picture addresses in many scripts reach
// the disk as the page wrote them; a 300-character Korean title is cut to 255
// bytes at a character boundary; every picture is stored.
TEST_F(DownloadJobTest, AUtf8ScriptsNamesReachTheDiskAsThePageWroteThem) {
  const std::vector<std::string> titles = {"봄 사진", "صور الربيع", "春〜夏の写真", "春天的照片", "🌸 Spring",
                                           "𠮷野家",  "Ærøskøbing", "Łódź",         "naïve café", "Spring 2024"};
  std::string korean;
  for (int i = 0; i < 300; ++i) korean += "봄";
  std::string script = "local titles = {";
  for (const std::string& t : titles) script += "'" + t + "', ";
  script += "'" + korean + "'}\n"
            "function onMatch() return true end\n"
            "function onGetAlbums() for _, t in ipairs(titles) do AddOneAlbum('', t) end end\n"
            "function onGetPhotos(n)\n"
            "  local name = string.sub(titles[n], 1, 30)\n"
            "  AddOnePhoto('', '', '', '" + server_.Url("/img/4x4/") + "' .. name .. '-1.png')\n"
            "  AddOnePhoto('', name .. '-2', '', '" + server_.Url("/img/4x4/") + "' .. name .. '-2.png')\n"
            "end";
  InstallScript("site", script);
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"site\" desc=\"site\" ver=\"1\" encoding=\"utf-8\"/>\r\n");
  engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  ListOnThisThread("x");
  Download();
  for (size_t i = 0; i < titles.size(); ++i) {
    const std::string folder = Pics() + std::to_string(i + 1) + "." + titles[i] + "/";
    EXPECT_TRUE(fs::exists(folder + "1.png")) << titles[i];
    EXPECT_TRUE(fs::exists(folder + "2." + titles[i] + "-2.png")) << titles[i];
  }
  std::string kept;
  for (int i = 0; i < 84; ++i) kept += "봄";
  EXPECT_TRUE(fs::exists(Pics() + "11." + kept + "/1.png")) << ::testing::PrintToString(FilesUnder(Pics()));
  size_t pictures = 0;
  for (const std::string& file : FilesUnder(Pics())) pictures += file.size() > 4 && file.substr(file.size() - 4) == ".png";
  EXPECT_EQ(pictures, 2 * (titles.size() + 1));
}

TEST_F(DownloadJobTest, HostileNamesStayInsideThePictureFolder) {
  engine_->State().subFolder.Set("../../escape");
  ListAndDownload("function onMatch() setsavepath('../../escape') return true end\n"
                  "function onGetAlbums() AddOneAlbum('', '../..') AddOneAlbum('', '/etc/' .. string.rep('x', 300)) end\n"
                  "function onGetPhotos(n)\n"
                  "  AddOnePhoto('', '../../../evil', '', '" + Img(4, 4, "e.png") + "')\n"
                  "  AddOnePhoto('', 'con\\r\\n\\t:*?<>|', '', '" + Img(4, 4, "c.png") + "')\n"
                  "  AddOnePhoto('', string.rep('n', 300), '', '" + Img(4, 4, "n.png") + "')\n"
                  "  AddOnePhoto('', 'nodot', '', 'javascript:alert(1)')\n"
                  "end");
  Names files = FilesUnder(Pics());
  EXPECT_FALSE(files.empty());
  for (const auto& e : fs::recursive_directory_iterator(Home()))
    EXPECT_EQ(e.path().string().rfind(Home(), 0), 0u);
  EXPECT_FALSE(fs::exists(Home() + "../escape"));
  // "../../escape" and "../../../evil" lose their separators; the album "../.."
  // has no name left and takes its number.
  EXPECT_TRUE(fs::exists(Pics() + "....escape/1/1.......evil.png")) << ::testing::PrintToString(files);
  EXPECT_TRUE(fs::exists(Pics() + "....escape/1/2.con.png"));
  EXPECT_TRUE(fs::exists(Pics() + "....escape/1/3.png"));  // a 300-character name: its number
}

TEST_F(DownloadJobTest, FiftyThousandPicturesInOneAlbum) {
  EXPECT_TRUE(engine_->Config().SetNumber("exporturl", 1));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Big') end\n"
                  "function onGetPhotos(n) for k = 1, 50000 do AddOnePhoto('', 'p' .. k, '', 'http://x/' .. k .. '.jpg') end end");
  std::string exported = test::ReadFileBytes(Pics() + "1.Big/download urls.txt");
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 50000);
}

// An album folder that cannot be made is a local failure, not the site's: no
// picture is requested, the run stops with one error naming the folder.
TEST_F(DownloadJobTest, AnAlbumFolderThatCannotBeMadeStopsTheRunWithOneError) {
  test::WriteFileBytes(Pics() + "1.A", "a file where the album folder would go");
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  const int requests = server_.RequestCount();
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A"), "a file where the album folder would go");
  EXPECT_FALSE(fs::exists(Pics() + "2.B"));  // the run stopped at the first album
  const std::string failure = engine_->State().runFailure.Get();
  EXPECT_NE(failure.find(Pics() + "1.A/"), std::string::npos) << failure;
  Names statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), failure), 1);
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "failed twice"), statuses.end());
  const std::vector<std::string> calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "message|7|" + failure), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("open|", 0) == 0; }), 0);
}

TEST_F(DownloadJobTest, TheCoverFetchStoresATemporaryFileAndTellsTheWindow) {
  AlbumValues v;
  v.name = "C";
  v.coverUrl = Img(7, 9, "cover.png");
  ASSERT_TRUE(AddAlbumRecord(*engine_, v));
  AlbumPtr album = engine_->Albums().Snapshot()[0];
  FetchAlbumCover(*engine_, album);
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  ASSERT_FALSE(album->coverFile.empty());
  EXPECT_TRUE(fs::exists(album->coverFile));
  std::vector<std::string> calls = port_.Calls();
  EXPECT_EQ(calls.back(), "cover|C");
  fs::remove(album->coverFile);
}

TEST_F(DownloadJobTest, ABatchListsAndDownloadsEachLine) {
  InstallScript("site", "function onMatch() return true end\n"
                        "function onGetAlbums(i) AddOneAlbum('', string.match(i, '(%w+)$')) end\n"
                        "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  SetCatalogue({"site"});
  test::WriteFileBytes(Home() + "list.txt", "http://shop/first\nhttp://shop/second\n");
  ListOnThisThread(Home() + "list.txt");
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.first", "1.first/1.p.png", "1.second", "1.second/1.p.png"}));
  std::vector<std::string> calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "download-started"), 2);
  // No boxes and no final report during a batch.
  for (const std::string& c : calls) EXPECT_EQ(c.rfind("message|", 0), std::string::npos) << c;
}

}  // namespace
}  // namespace rivadov
