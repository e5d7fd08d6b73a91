// The image download job against an in-process HTTP server.
#include "engine/download_job.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <filesystem>
#include <regex>
#include <thread>

#include "app/app_config.h"
#include "app/lang_text.h"
#include "app/log.h"
#include "engine/album_records.h"
#include "engine/download_history.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/job_events.h"
#include "engine/transfers.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/web_client.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using Names = std::vector<std::string>;

std::string PngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// Sorted file names under a folder (recursively, relative).
Names FilesUnder(const std::string& folder) {
  Names names;
  if (!fs::exists(folder)) return names;
  for (auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadJobTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::BypassProxiesForLoopback();
    fs::create_directories(Home() + "pics");
    APPCONFIG& c = GetAppConfig();
    c.savepath.Set(Utf8ToAnsi(Home() + "pics/"));
    c.minwidth = 0;
    c.minheight = 0;
    SetLangTable(std::make_shared<LangTable>(LangTable{
        {"tip_image_skipped_by_time", "old picture"}, {"tip_album_skipped_by_time", "old album"},
        {"tip_down_ok_image_at", "done in %s at %s"}, {"please_select_album_to_down", "select albums"},
        {"tip_no_down_maybe_filtered", "nothing downloaded"}, {"down_image_failed_twice", "failed twice"},
        {"down_origin_failed", "retrying "}, {"tip_image_skipped_downloaded_before", "had it"}}));
    server_.Server().Get(R"(/img/(\d+)x(\d+)/.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(PngBytes(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
    });
    server_.Server().Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Start();
  }
  void TearDown() override {
    SetTransferModesForTesting(nullptr, nullptr);
    web::SetTimeoutCapForTesting(std::nullopt);
    web::SetRequestObserverForTesting(nullptr);
    EngineTest::TearDown();
  }
  // Lists the albums of `script` for input "x" and downloads them on this thread.
  void ListAndDownload(const std::string& script) {
    InstallScript("site", script);
    SetCatalogue({"site"});
    ListOnThisThread("x");
    Download();
  }
  void Download() {
    port_.DownloadStarted();
    RunImageDownload();
    port_.DownloadEnded();
  }
  std::string Img(int w, int h, const std::string& name) { return server_.Url("/img/" + std::to_string(w) + "x" + std::to_string(h) + "/" + name); }
  std::string Pics() const { return Home() + "pics/"; }
  std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    for (const std::string& c : port_.Calls())
      if (c.rfind("status|", 0) == 0) out.push_back(c.substr(7));
    return out;
  }
  test::TestHttpServer server_;
};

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
  EXPECT_TRUE(std::regex_match(statuses.back(), std::regex("done in [0-9]s at " + Utf8ToAnsi(Pics()))))
      << statuses.back();
}

TEST_F(DownloadJobTest, PlainNamesAndTheirFallbacks) {
  GetAppConfig().needno = 0;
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
  GetAppConfig().exporturl = 1;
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
  APPCONFIG& c = GetAppConfig();
  c.onlynewphoto = 1;
  c.newphotodays = 3;
  c.minwidth = 50;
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
  GetAppConfig().minwidth = 50;
  const std::string script = "function onMatch() return true end\n"
                             "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                             "function onGetPhotos(n) AddOnePhoto('', 'thin', '', '" + Img(40, 600, "thin.png") +
                             "') AddOnePhoto('', 'wide', '', '" + Img(60, 10, "wide.png") + "') end";
  ListAndDownload(script);
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"2.wide.png"}));
  GetAppConfig().minwidth = 0;
  GetAppConfig().minheight = 0;
  ListAndDownload(script);
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.thin.png", "2.wide.png"}));
}

// The filter's log lines name the picture as the naming step left it: with the
// extension it appended.
TEST_F(DownloadJobTest, TheSizeFilterLogNamesThePictureWithItsExtension) {
  ASSERT_TRUE(OpenLog(DefaultLogPath()));
  GetAppConfig().minwidth = 50;
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'thin', '', '" + Img(40, 600, "thin.gif") + "') end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), Names{});
  const std::string log = test::ReadLogText();
  EXPECT_NE(log.find("图片尺寸不符合设置已被过滤：thin.gif 尺寸：40 x 600"), std::string::npos) << log;
}

TEST_F(DownloadJobTest, TheAlbumFilterAndNoCheckedAlbum) {
  APPCONFIG& c = GetAppConfig();
  c.onlynewalbum = 1;
  c.newalbumdays = 2;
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
  for (const AlbumPtr& a : GetAlbumView().Snapshot()) a->checked = false;
  GetEngineState().subFolder.Set("run");
  Download();
  calls = port_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|7|select albums"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|0|nothing downloaded"), calls.end());
  EXPECT_FALSE(fs::exists(Pics() + "run"));  // the empty run folder is removed
}

TEST_F(DownloadJobTest, AMissingPictureFolderEndsTheJob) {
  GetAppConfig().savepath.Set(Utf8ToAnsi(Home() + "gone/"));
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
  EXPECT_EQ(GetScriptHost().GetScriptGlobalText("seen"), Utf8ToAnsi(Pics() + "1.A/"));
  EXPECT_EQ(Statuses().back().rfind("done in", 0), 0u);  // the final report still comes
}

TEST_F(DownloadJobTest, TheRetryLadderFallsBackFromHttpsInDirectMode) {
  std::vector<std::string> tried;
  SetTransferModesForTesting(
      [&](const std::string& url, const std::string& target) {
        tried.push_back("direct " + url);
        if (url.rfind("https:", 0) == 0) return web::kInvalidArgument;
        test::WriteFileBytes(NativePath(target), "picture");
        return web::kOk;
      },
      [&](const std::string& url, const std::string&) {
        tried.push_back("system " + url);
        return web::kDownloadFailure;
      });
  GetEngineState().transferMode = kTransferDirect;
  const std::string target = Utf8ToAnsi(Home() + "pics/one.jpg");
  EXPECT_EQ(TransferFile("https://shop.example/a/b.jpg", target), web::kOk);
  EXPECT_EQ(tried, (std::vector<std::string>{"direct https://shop.example/a/b.jpg", "system https://shop.example/a/b.jpg",
                                             "direct http://shop.example/a/b.jpg"}));
  // Codes the ladder does not handle end it with a log line.
  tried.clear();
  SetTransferModesForTesting([&](const std::string& u, const std::string&) {
    tried.push_back(u);
    return web::kTransferFailure;
  }, nullptr);
  EXPECT_EQ(TransferFile("http://x/y.jpg", target), web::kTransferFailure);
  EXPECT_EQ(tried.size(), 1u);
}

TEST_F(DownloadJobTest, AStalledOrBrokenTransferLeavesNoFileAndCannotHang) {
  test::RawTcpServer stalls([](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
    test::RawTcpServer::WaitForClose(fd);  // never sends the rest
  });
  web::SetTimeoutCapForTesting(std::chrono::milliseconds(500));
  GetAppConfig().downtimeout = 1;
  for (int mode : {kTransferDirect, kTransferSystem}) {
    GetEngineState().transferMode = mode;
    auto start = std::chrono::steady_clock::now();
    const std::string target = Utf8ToAnsi(Pics() + "stalled.jpg");
    EXPECT_EQ(DownloadPicture(stalls.Url("/a.jpg"), "", target), PictureOutcome::kFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(FilesUnder(Pics()), Names{}) << "mode " << mode;  // not even a temporary file
  }
}

TEST_F(DownloadJobTest, PicturesOverTheSizeCapAreRefusedLoggedAndLeaveNoFile) {
  ASSERT_TRUE(OpenLog(DefaultLogPath()));
  std::string error;
  ASSERT_TRUE(GetAppConfig().SetValueText("maxphotosize", "1", &error)) << error;  // MiB
  auto huge = std::make_shared<const std::string>(3 << 20, 'h');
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
    GetAppConfig().downmode = mode;
    ListAndDownload(script);
    EXPECT_EQ(FilesUnder(Pics()), (Names{"1.A", "1.A/3.small.png"}));  // not even a temporary file
    EXPECT_EQ(*asked, 2);
  }
  const std::string log = test::ReadLogText();
  for (const char* path : {"/huge-known.jpg", "/huge-chunked.jpg"})
    EXPECT_NE(log.find("larger than 1 MiB, refused: " + server_.Url(path)), std::string::npos) << log;
}

TEST_F(DownloadJobTest, ACrawlingPictureIsAbandonedButASlowSteadyOneIsKept) {
  ASSERT_TRUE(OpenLog(DefaultLogPath()));
  // A chunk every 50 ms: the crawl sends one byte (20 bytes a second) for 6 s,
  // the steady one a kibibyte (20 KiB a second) for 750 ms.
  auto pictureServer = [](std::size_t chunk, int chunks) {
    return [chunk, chunks](int fd) {
      test::RawTcpServer::ReadRequestHead(fd);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk);
      const std::string piece = size + std::string(chunk, 'p') + "\r\n";
      if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
        return;
      for (int i = 0; i < chunks; ++i) {
        if (!test::RawTcpServer::SendAll(fd, piece)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      test::RawTcpServer::SendAll(fd, "0\r\n\r\n");
    };
  };
  test::RawTcpServer crawl(pictureServer(1, 120)), steady(pictureServer(1024, 15));
  std::vector<web::Request> seen;
  std::mutex seenMutex;
  web::SetRequestObserverForTesting([&](const web::Request& r) {
    std::lock_guard lock(seenMutex);
    seen.push_back(r);
  });
  // downtimeout is the floor's window; the hook brings that second down to 500 ms.
  GetAppConfig().downtimeout = 1;
  web::SetTimeoutCapForTesting(std::chrono::milliseconds(500));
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
  web::SetRequestObserverForTesting(nullptr);
  std::lock_guard lock(seenMutex);
  ASSERT_FALSE(seen.empty());
  for (const web::Request& r : seen) {
    EXPECT_EQ(r.minSpeedWindow, std::chrono::seconds(1)) << r.url;
    EXPECT_GT(r.minSpeed, 0u) << r.url;
    EXPECT_EQ(r.maxBodyBytes, std::uint64_t{512} << 20) << r.url;  // the default cap
  }
  EXPECT_NE(test::ReadLogText().find("abandoned: " + crawl.Url("/crawl.jpg")), std::string::npos);
}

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
  ListOnThisThread("x");
  std::thread job([this] { Download(); });
  ASSERT_TRUE(test::WaitFor([&] { return served >= 3; }));
  PauseDownload();
  const int askedAtPause = asked;
  // The pause holds the job before its next picture. At most one more request
  // may still arrive: the picture that had passed the pause check just before
  // the pause came. Showing that nothing more happens needs a bounded look; it
  // spans about six pictures of an unpaused job, and a slow machine can only
  // make it pass more easily, never fail it wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(asked - askedAtPause, 1);  // blocked before the next picture
  ASSERT_TRUE(test::WaitFor([&] { return served == asked; }));  // nothing is left in flight
  const int whilePaused = served;
  ContinueDownload();
  ASSERT_TRUE(test::WaitFor([&] { return served >= whilePaused + 3; }));
  StopDownload();
  job.join();
  EXPECT_LT(served.load(), 40);
  EXPECT_FALSE(fs::exists(Pics() + "2.B"));  // the stop ends the job after the current album
  EXPECT_EQ(GetEngineState().downloadState, kDownloadRunning);  // the end notice resets it
  Names files = FilesUnder(Pics() + "1.A");
  for (const std::string& f : files) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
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
  GetAppConfig().dupfilter = 1;
  ListAndDownload(script);
  EXPECT_EQ(fetched, 3);
  EXPECT_EQ(FilesUnder(Pics() + "1.A").size(), 3u);
  ListAndDownload(script);
  EXPECT_EQ(fetched, 3);  // nothing fetched the second time
  Names statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "had it"), 3);
  // A file that is gone is fetched again; with the filter off everything is.
  ASSERT_TRUE(fs::remove(Pics() + "1.A/2.p2.png"));
  ListAndDownload(script);
  EXPECT_EQ(fetched, 4);
  GetAppConfig().dupfilter = 0;
  ListAndDownload(script);
  EXPECT_EQ(fetched, 7);
  EXPECT_EQ(GetDownloadHistory().GetSummary().value_or(DownloadHistory::Summary{}).pictures, 3);
  CloseDownloadHistory();
}

TEST_F(DownloadJobTest, HostileNamesStayInsideThePictureFolder) {
  GetEngineState().subFolder.Set("../../escape");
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
  GetAppConfig().exporturl = 1;
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Big') end\n"
                  "function onGetPhotos(n) for k = 1, 50000 do AddOnePhoto('', 'p' .. k, '', 'http://x/' .. k .. '.jpg') end end");
  std::string exported = test::ReadFileBytes(Pics() + "1.Big/download urls.txt");
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 50000);
}

TEST_F(DownloadJobTest, AnUnwritableAlbumFolderIsReportedNotFatal) {
  test::WriteFileBytes(Pics() + "1.A", "a file where the album folder would go");
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  Names statuses = Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "failed twice"), statuses.end());
  EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A"), "a file where the album folder would go");
}

TEST_F(DownloadJobTest, TheCoverFetchStoresATemporaryFileAndTellsTheWindow) {
  AlbumValues v;
  v.name = "C";
  v.coverUrl = Img(7, 9, "cover.png");
  ASSERT_TRUE(AddAlbumRecord(v));
  AlbumPtr album = GetAlbumList().Snapshot()[0];
  FetchAlbumCover(album);
  ASSERT_TRUE(WaitForWorkers(std::chrono::seconds(20)));
  ASSERT_FALSE(album->coverFile.empty());
  EXPECT_TRUE(fs::exists(NativePath(album->coverFile)));
  std::vector<std::string> calls = port_.Calls();
  EXPECT_EQ(calls.back(), "cover|C");
  fs::remove(NativePath(album->coverFile));
}

TEST_F(DownloadJobTest, ABatchListsAndDownloadsEachLine) {
  InstallScript("site", "function onMatch() return true end\n"
                        "function onGetAlbums(i) AddOneAlbum('', string.match(i, '(%w+)$')) end\n"
                        "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  SetCatalogue({"site"});
  test::WriteFileBytes(Home() + "list.txt", "http://shop/first\nhttp://shop/second\n");
  ListOnThisThread(Utf8ToAnsi(Home() + "list.txt"));
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.first", "1.first/1.p.png", "1.second", "1.second/1.p.png"}));
  std::vector<std::string> calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "download-started"), 2);
  // No boxes and no final report during a batch.
  for (const std::string& c : calls) EXPECT_EQ(c.rfind("message|", 0), std::string::npos) << c;
}

}  // namespace
}  // namespace rivadov
