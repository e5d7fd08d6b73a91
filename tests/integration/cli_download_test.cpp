// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli download and history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "engine/album_records.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "platform/codepage.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"
#include "support/pictures.h"

namespace fs = std::filesystem;

namespace rivadov::cli {

bool ParseAlbumList(const std::string& text, std::set<int>& numbers);

namespace {

class CliDownloadTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    fs::create_directories(Home() + "pics");
    server_.Server().Get(R"(/big/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(test::FilledImage("PNG", 20 + std::stoi(req.matches[1]), 20), "image/png");
    });
    server_.Server().Get(R"(/p/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      ++pictureRequests_;
      // Longer than the command line takes to act on a Ctrl-C (it looks every
      // 100 ms), so that the pictures under way are still under way then.
      if (slow_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // A PNG's signature, then filling up to the length the tests count.
      res.set_content(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(2040 + std::stoi(req.matches[1]), 'x'),
                      "image/png");
    });
    // An album page that lists the picture numbers a test gives it.
    server_.Server().Get("/listed", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(listedMutex_);
      std::string page;
      for (int n : listed_) page += std::to_string(n) + ";";
      res.set_content(page, "text/plain");
    });
    server_.Start();
    leadingArgs_ = {"--set", "savepath=" + Home() + "pics", "--set", "minwidth=0", "--set", "minheight=0"};
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    test::WriteFileBytes(Home() + "script/shop.txt",
                         "function onMatch(i) return i:find('^shop:') end\n"
                         "function onGetAlbums() for n = 1, 5 do AddOneAlbum('', 'Album' .. n) end end\n"
                         "function onGetPhotos(n) for k = 1, 6 do AddOnePhoto('', 'p' .. k, '', '" +
                             server_.Url("/p/") + "' .. (n * 10 + k) .. '.png') end end");
    test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
  }
  std::set<std::string> Albums() {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(Home() + "pics")) names.insert(e.path().filename().string());
    return names;
  }
  std::atomic<bool> slow_{false};
  std::atomic<int> pictureRequests_{0};  // counted as each request arrives
  std::mutex listedMutex_;
  std::vector<int> listed_;  // what /listed lists
  // Last, so that it is stopped first: its handlers use the members above.
  test::TestHttpServer server_;
};

TEST(AlbumList, Numbers) {
  std::set<int> n;
  EXPECT_TRUE(ParseAlbumList("1,3-5", n));
  EXPECT_EQ(n, (std::set<int>{1, 3, 4, 5}));
  for (const char* bad : {"", "0", "a", "1,", "3-1", "1-", "-2", "1;2", "99999999999"}) {
    std::set<int> m;
    EXPECT_FALSE(ParseAlbumList(bad, m)) << bad;
  }
}

TEST_F(CliDownloadTest, DownloadsTheChosenAlbums) {
  Outcome r = Run({"download", "shop:x", "--albums", "2,4-5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Albums(), (std::set<std::string>{"2.Album2", "4.Album4", "5.Album5"}));
  EXPECT_TRUE(fs::exists(Home() + "pics/4.Album4/6.p6.png"));
  EXPECT_EQ(Run({"history"}).out, "18 pictures, " + std::to_string(3 * (6 * 2048) + (21 + 22 + 23 + 24 + 25 + 26) +
                                                                    (41 + 42 + 43 + 44 + 45 + 46) + (51 + 52 + 53 + 54 + 55 + 56)) +
                                       " bytes\n");
  EXPECT_EQ(Run({"history", "--clear"}).status, 0);
  EXPECT_EQ(Run({"history"}).out, "0 pictures, 0 bytes\n");
  Outcome all = Run({"download", "shop:x", "--max-albums", "2"});
  EXPECT_EQ(all.status, 0);
  EXPECT_TRUE(Albums().count("1.Album1"));
}

// A damaged history is named as such (not shown as empty); "history --clear"
// builds a fresh one; a download warns once that it cannot record and goes on.
TEST_F(CliDownloadTest, ADamagedHistoryIsReportedRebuiltAndDownloadsGoOn) {
  const std::string db = Home() + "history.db";
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"damaged pages",
       [&] {
         // Every page after the first (the header and the schema) overwritten.
         std::string bytes = test::ReadFileBytes(db);
         ASSERT_GT(bytes.size(), 4096u);
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
         test::WriteFileBytes(db, bytes);
       }},
      {"not a database", [&] { test::WriteFileBytes(db, std::string(8192, '\x7F')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Home() + "pics");
    fs::create_directories(Home() + "pics");
    ASSERT_EQ(Run({"download", "shop:x"}).status, 0);
    ASSERT_EQ(Run({"history"}).out.rfind("30 pictures, ", 0), 0u);
    c.damage();

    Outcome shown = Run({"history"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find(db), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("damaged"), std::string::npos) << shown.err;

    Outcome download = Run({"download", "shop:x", "--albums", "1"});
    EXPECT_EQ(download.status, 0) << download.err;
    EXPECT_TRUE(fs::exists(Home() + "pics/1.Album1/6.p6.png"));
    size_t warnings = 0;
    for (size_t at = download.err.find(db); at != std::string::npos; at = download.err.find(db, at + 1)) ++warnings;
    EXPECT_EQ(warnings, 1u) << download.err;
    const std::string log = LogText();
    EXPECT_EQ(log.find(db), log.rfind(db)) << "one log line names the history";
    EXPECT_NE(log.find(db), std::string::npos);

    Outcome cleared = Run({"history", "--clear"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_FALSE(cleared.out.empty());
    EXPECT_EQ(Run({"history"}).out, "0 pictures, 0 bytes\n");
    ASSERT_EQ(Run({"download", "shop:x", "--albums", "2"}).status, 0);
    Outcome after = Run({"history"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out.rfind("6 pictures, ", 0), 0u) << after.out;
    fs::remove(Home() + "zizezidaz.txt");
  }
}

TEST_F(CliDownloadTest, ExitStatuses) {
  EXPECT_EQ(Run({"download"}).status, 2);
  EXPECT_EQ(Run({"download", "shop:x", "--albums", "x"}).status, 2);
  EXPECT_EQ(Run({"download", "shop:x", "--json"}).status, 2);
  EXPECT_EQ(Run({"download", " "}).status, 1);
  EXPECT_EQ(Run({"history", "--bogus"}).status, 2);
  EXPECT_EQ(test::RunCliInProcess({"--set", "savepath=" + Home() + "pics", "download", "shop:x"}).status, 0);
  fs::remove_all(Home() + "pics");
  // A picture folder that does not exist is a job that cannot run, not a usage error.
  Outcome missing = Run({"settings"});  // savepath now falls back; the override names a missing folder
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such folder"), std::string::npos);
  Outcome download = Run({"download", "shop:x"});
  EXPECT_EQ(download.status, 1);
  EXPECT_NE(download.err.find("no such folder"), std::string::npos);
  // A setting the program does not know, or a number that is no number, stays a usage error.
  EXPECT_EQ(test::RunCliInProcess({"--set", "nosuchkey=1", "download", "shop:x"}).status, 2);
  EXPECT_EQ(test::RunCliInProcess({"--set", "minwidth=wide", "download", "shop:x"}).status, 2);
}

TEST_F(CliDownloadTest, ATerminalShowsOneProgressLinePerAlbum) {
  Outcome r = Run({"download", "shop:x", "--albums", "1-2"}, "", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("\r\033[Kalbum 1: 6 of 6 pictures"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\r\033[Kalbum 2: 1 of 6 pictures"), std::string::npos);
  // The run's line below the album's: albums done of those chosen, pictures, bytes.
  EXPECT_NE(r.err.find("\n\033[Krun: 2 of 2 albums, 12 pictures, 0.0 MB"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("downloading picture"), std::string::npos);  // single pictures stay in the log
  Outcome plain = Run({"download", "shop:x", "--albums", "3"});
  EXPECT_EQ(plain.err.find("\r"), std::string::npos);
  EXPECT_NE(plain.err.find("picture 6 of 6"), std::string::npos) << plain.err;
}

// An export-only run (exporturl) names the address files it wrote, not a
// folder of pictures; a picture the date filter skips is never announced
// as being downloaded; a picture's "downloading" line comes before the line
// of its failure. Before, the end said "The pictures are in", the skipped
// last picture was "downloading picture 6 of 6", and a failure's line came
// before the picture's "downloading" line.
TEST_F(CliDownloadTest, ProgressLinesSayWhatHappensInOrder) {
  Outcome one = Run({"--set", "exporturl=1", "download", "shop:x", "--albums", "2"});
  EXPECT_EQ(one.status, 0) << one.err;
  const std::string file = Home() + "pics/2.Album2/download urls.txt";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(one.err.find("The addresses are in: " + file + "\n"), std::string::npos) << one.err;
  Outcome two = Run({"--set", "exporturl=1", "download", "shop:x", "--albums", "3-4"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.err.find("The addresses are in: download urls.txt in each album folder of " + Home() + "pics/\n"),
            std::string::npos)
      << two.err;
  for (const Outcome* r : {&one, &two}) {
    EXPECT_EQ(r->err.find("The pictures are in"), std::string::npos) << r->err;
    EXPECT_EQ(r->err.find("downloading picture"), std::string::npos) << r->err;
  }

  // Pictures 1 and 6 are dated 2001 (the filter keeps thirty days), picture 3
  // is missing from the site.
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'Dated') end\n"
                       "function onGetPhotos(n)\n"
                       "  for k = 1, 6 do\n"
                       "    local year = (k == 1 or k == 6) and '2001' or '2999'\n"
                       "    local url = k == 3 and '" + server_.Url("/missing.png") + "' or '" + server_.Url("/p/") +
                           "' .. k .. '.png'\n"
                       "    AddOnePhoto('', 'p' .. k, '', url, year .. '-01-01 00:00:00')\n"
                       "  end\n"
                       "end\n");
  Outcome dated = Run({"--set", "onlynewphoto=1", "--set", "newphotodays=30", "--set", "maxtransfers=2", "download",
                       "shop:x"});
  EXPECT_EQ(dated.status, 0) << dated.err;
  for (int k = 1; k <= 6; ++k) {
    const bool skipped = k == 1 || k == 6;
    const size_t at = dated.err.find("Album 1: downloading picture " + std::to_string(k) + " of 6: p" + std::to_string(k));
    EXPECT_EQ(at == std::string::npos, skipped) << k << "\n" << dated.err;
  }
  const size_t announced = dated.err.find("downloading picture 3 of 6");
  const size_t failed = dated.err.find("Download failed, trying the other address: " + server_.Url("/missing.png"));
  ASSERT_NE(failed, std::string::npos) << dated.err;
  EXPECT_LT(announced, failed) << dated.err;
}

// --dir (or -o) names this run's picture folder and makes it with its parents;
// the stored picture folder stays as it was.
TEST_F(CliDownloadTest, TheRunsOwnFolderIsMadeAndTheStoredOneKept) {
  const std::string stored = Run({"settings", "savepath"}).out;
  const struct {
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {{"--dir", Home() + "new/deep/a"}, Home() + "new/deep/a"},
      {{"-o", Home() + "new/b"}, Home() + "new/b"},
      {{"--dir=" + Home() + "c"}, Home() + "c"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"download", "shop:x", "--albums", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(c.folder + "/2.Album2/6.p6.png")) << c.folder;
    EXPECT_EQ(Run({"settings", "savepath"}).out, stored);
  }
  EXPECT_TRUE(Albums().empty());  // nothing went to the stored folder
  test::WriteFileBytes(Home() + "afile", "in the way");
  Outcome blocked = Run({"download", "shop:x", "--dir", Home() + "afile/sub"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("cannot be made"), std::string::npos) << blocked.err;
  EXPECT_EQ(Run({"download", "shop:x", "--dir"}).status, 2);
  EXPECT_NE(Run({"download", "--help"}).out.find("--dir DIR, -o DIR"), std::string::npos);
}

// --progress=json: one object a line on standard output, per album, picture
// (stored with its file, or not with its reason) and for the run's end.
TEST_F(CliDownloadTest, JsonProgressWritesOneObjectPerEvent) {
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'One') AddOneAlbum('', 'Two') end\n"
                       "function onGetPhotos(n)\n"
                       "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/p/") + "' .. (n * 10 + k) .. '.png') end\n"
                       "  if n == 2 then AddOnePhoto('', 'gone', '', 'http://127.0.0.1:1/gone.png') end\n"
                       "end");
  Outcome r = Run({"download", "shop:x", "--progress=json"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(r.out.substr(start, end - start));
  auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  ASSERT_FALSE(lines.empty()) << r.err;
  for (const std::string& line : lines) EXPECT_EQ(line.front(), '{') << line;
  EXPECT_EQ(lines.front(), "{\"event\":\"album-started\",\"album\":1,\"name\":\"One\",\"pictures\":3}");
  EXPECT_EQ(count("\"event\":\"picture\""), 7);
  EXPECT_EQ(count("\"stored\":true,\"file\":"), 6);
  EXPECT_EQ(count("{\"event\":\"picture\",\"album\":2,\"picture\":4,\"name\":\"gone\",\"stored\":false,\"reason\":\"no connection\"}"), 1);
  EXPECT_EQ(count("{\"event\":\"album-ended\",\"album\":2,\"stored\":3,\"not_stored\":1,\"not_finished\":0}"), 1);
  EXPECT_EQ(lines.back().rfind("{\"event\":\"run-ended\",\"albums\":2,\"ticked\":2,\"stored\":6,\"not_stored\":1,"
                               "\"skipped\":0,\"filtered_date\":0,\"filtered_size\":0,\"failed\":1,"
                               "\"not_finished\":0,\"reasons\":{\"no connection\":1},\"bytes\":" +
                                   std::to_string(6 * 2048 + 11 + 12 + 13 + 21 + 22 + 23) + ",\"seconds\":",
                               0),
            0u)
      << lines.back();
  EXPECT_EQ(Run({"download", "shop:x", "--progress=bars"}).status, 2);
}

// An album downloaded again says, in its album-ended event, the run's end and
// the closing line, how many of its pictures are new since the last time,
// already there, and gone from the site; the first time it says nothing of it.
TEST_F(CliDownloadTest, AnAlbumDownloadedAgainSaysWhatChanged) {
  const std::string album = server_.Url("/listed");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'One', '" + album + "') end\n"
                       "function onGetPhotos(n)\n"
                       "  for k in star.gethtml('" + album + "'):gmatch('(%d+);') do\n"
                       "    AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/p/") + "' .. k .. '.png')\n"
                       "  end\n"
                       "end");
  auto eventOf = [](const std::string& out, const std::string& event) {
    const size_t at = out.find("{\"event\":\"" + event + "\"");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  {
    std::lock_guard lock(listedMutex_);
    listed_ = {1, 2, 3, 4, 5};
  }
  Outcome first = Run({"download", "shop:x", "--progress=json"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(eventOf(first.out, "album-ended"), "{\"event\":\"album-ended\",\"album\":1,\"stored\":5,\"not_stored\":0,\"not_finished\":0}");
  EXPECT_EQ(eventOf(first.out, "run-ended").find("\"new\""), std::string::npos);
  EXPECT_EQ(first.err.find("since the last time"), std::string::npos) << first.err;

  {
    std::lock_guard lock(listedMutex_);
    listed_ = {1, 3, 4, 5, 6, 7};  // 2 is gone, 6 and 7 are new
  }
  // Picture 1 keeps its name and its file came from its address: it is
  // already there, not fetched again; the others take new numbers.
  Outcome again = Run({"download", "shop:x", "--progress=json"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(eventOf(again.out, "album-ended"),
            "{\"event\":\"album-ended\",\"album\":1,\"stored\":5,\"not_stored\":1,\"not_finished\":0,\"new\":2,\"there\":4,"
            "\"gone\":1}");
  const std::string runEnded = eventOf(again.out, "run-ended");
  EXPECT_NE(runEnded.find(",\"new\":2,\"there\":4,\"gone\":1}"), std::string::npos) << runEnded;
  // Without --progress the album's end line and the closing line say it.
  Outcome plain = Run({"download", "shop:x"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("Album 1 (One) since the last time: 0 new, 6 already there, 0 gone from the site."),
            std::string::npos)
      << plain.err;
  EXPECT_NE(plain.err.find("0 stored, 6 downloaded before, 0 new, 6 already there, 0 gone from the site)"),
            std::string::npos)
      << plain.err;
}

// On a terminal the album line's speed is averaged over a second at least
// and the run line's time left comes from what is left: against a line of
// about 80 KB/s no line says more than twice that, and none says "0s left"
// while pictures remain. Before, the album line divided the first picture's
// bytes by the millisecond since it came (tens of MB/s).
TEST_F(CliDownloadTest, TheProgressLinesSpeedIsThatOfTheLine) {
  constexpr size_t kPictureBytes = 24 * 1024, kPiece = 2048;  // a piece every 25 ms: 80 KB/s
  // Shared with the server's threads, which may outlive the test's body.
  const auto picture =
      std::make_shared<const std::string>(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(kPictureBytes - 8, 'x'));
  server_.Server().Get(R"(/throttled/(\d+)\.png)", [picture](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(picture->size(), "image/png", [picture, piece = kPiece](size_t offset, size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      return sink.write(picture->data() + offset, std::min(piece, picture->size() - offset));
    });
  });
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'One', '', '', 6) end\n"
                       "function onGetPhotos(n) for k = 1, 6 do AddOnePhoto('', 'p' .. k, '', '" +
                           server_.Url("/throttled/") + "' .. k .. '.png') end end");
  Outcome r = Run({"--set", "maxtransfers=1", "download", "shop:x"}, "", true);
  ASSERT_EQ(r.status, 0) << r.err;
  int albumLines = 0, runLines = 0;
  const std::regex albumLine("album 1: [0-9]+ of 6 pictures, [0-9.]+ MB, ([0-9]+) KB/s");
  const std::regex runLine("run: [0-9]+ of 1 albums, ([0-9]+) pictures, [0-9.]+ MB, ([0-9]+) KB/s, (\\S+) left");
  for (std::sregex_iterator it(r.err.begin(), r.err.end(), albumLine), end; it != end; ++it, ++albumLines)
    EXPECT_LE(std::stoi((*it)[1]), 160) << (*it)[0];
  for (std::sregex_iterator it(r.err.begin(), r.err.end(), runLine), end; it != end; ++it, ++runLines) {
    EXPECT_LE(std::stoi((*it)[2]), 160) << (*it)[0];
    if (std::stoi((*it)[1]) < 6) EXPECT_NE((*it)[3], "0s") << (*it)[0];
  }
  EXPECT_GE(albumLines, 6) << r.err;
  EXPECT_GE(runLines, 6) << r.err;
}

// The closing line says what became of every picture: a seven-picture album
// that stores six says why the seventh was not.
TEST_F(CliDownloadTest, TheClosingLineCountsEveryPicture) {
  server_.Server().Get("/tiny.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(test::FilledImage("PNG", 3, 3), "image/png");
  });
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'One') end\n"
                       "function onGetPhotos(n)\n"
                       "  for k = 1, 6 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/big/") + "' .. k .. '.png') end\n"
                       "  AddOnePhoto('', 'tiny', '', '" + server_.Url("/tiny.png") + "')\n"
                       "end");
  Outcome r = Run({"--set", "minwidth=10", "download", "shop:x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("(6 stored, 1 below the size filter)"), std::string::npos) << r.err;
}

// A run that stores nothing because nothing was there to store says why and
// ends with status 1; one whose pictures failed or were there already does not.
TEST_F(CliDownloadTest, NothingToStoreIsSaidWithItsReasonAndFails) {
  server_.Server().Get(R"(/sized/(\d+)x(\d+)/\d+\.png)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(test::FilledImage("PNG", std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
  });
  const std::string sized = server_.Url("/sized/");
  const struct {
    const char* kind;      // what the album says its pictures are (argument 11)
    std::vector<std::string> pictures;
    int status;
    const char* said;      // in the closing line; empty: no reason given
  } cases[] = {
      {"'preview'", {"150x113/1", "150x113/2", "150x113/3"}, 1,
       "the page shows 3 preview pictures of 150 × 113 only; no larger version was found"},
      {"'preview'", {"150x113/1", "120x90/2"}, 1,
       "the page shows 2 preview pictures of at most 150 × 113; no larger version was found"},
      {"nil", {"30x20/1", "40x10/2"}, 1, "the 2 pictures found are all below the size settings, the largest 30 × 20"},
      {"'full'", {}, 1, "the albums hold no picture"},
      {"'preview'", {"150x113/1", "400x300/2"}, 0, ""},
      {"'preview'", {"missing"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::string photos;
    for (const std::string& p : c.pictures)
      photos += "AddOnePhoto('', '" + std::to_string(photos.size()) + "', '', '" + sized + p + ".png')\n";
    test::WriteFileBytes(Home() + "script/shop.txt",
                         "function onMatch(i) return i:find('^shop:') end\n"
                         "function onGetAlbums() AddOneAlbum('', 'One', '', '', " + std::to_string(c.pictures.size()) +
                             ", '', '', '', '', 0, " + c.kind + ") end\n"
                         "function onGetPhotos(n)\n" + photos + "end");
    fs::remove_all(Home() + "pics");
    fs::create_directories(Home() + "pics");
    Outcome r = Run({"--set", "minwidth=200", "--set", "minheight=50", "--set", "dupfilter=0", "download", "shop:x"});
    SCOPED_TRACE(c.pictures.empty() ? std::string("no picture") : c.pictures.front());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.said) EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    else EXPECT_EQ(r.err.find("no larger version"), std::string::npos) << r.err;
  }
}

TEST_F(CliDownloadTest, CtrlCStopsOnceThePicturesUnderWayAreStored) {
  slow_ = true;
  // Ctrl-C once the second picture has been asked for: the download is surely
  // under way; the pictures asked for by then (up to maxtransfers of the six)
  // are stored, no further one is begun.
  std::thread pressing([this] {
    if (test::WaitFor([this] { return pictureRequests_ >= 2; })) SimulateInterrupt();
  });
  Outcome r = Run({"download", "shop:x"});
  pressing.join();
  EXPECT_EQ(r.status, kExitInterrupted);  // 130, as for a program SIGINT ended
  EXPECT_EQ(Albums(), (std::set<std::string>{"1.Album1"}));
  size_t pictures = 0;
  for (auto& e : fs::directory_iterator(Home() + "pics/1.Album1")) {
    EXPECT_EQ(e.path().extension(), ".png") << e.path();  // no partial file
    ++pictures;
  }
  EXPECT_GE(pictures, 1u);
  EXPECT_LT(pictures, 6u);
}

// A script that starts a job from an end hook: the new job's worker must not
// enter the script state while the hook is still inside it (two threads in one
// Lua state crash), and the hook's own work must finish first.
TEST_F(CliDownloadTest, AJobAnEndHookStartsWaitsUntilTheHookHasLeftTheScript) {
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() for n = 1, 3 do AddOneAlbum('', 'Album' .. n) end end\n"
                       "local function busy() local t = {} for i = 1, 200000 do t[i % 64] = tostring(i) end end\n"
                       "function OnGetAlbumEnd() StartDownAlbum() busy() hookdone = (hookdone or 0) + 1 end\n"
                       "function OnAlbumsDownEnd() busy() print('down end after hook ' .. tostring(hookdone)) end");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Outcome r = Run({"list", "shop:x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("down end after hook 1"), std::string::npos) << r.err;
  }
  // A script may not start a second job while one runs: the busy answer, in
  // the chosen language (English here).
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums() AddOneAlbum('', 'Album1') StartGetAlbum() StartDownAlbum() end");
  Outcome busy = Run({"list", "shop:x"});
  EXPECT_EQ(busy.status, 0);
  EXPECT_NE(busy.err.find("The last task has not ended yet!\n"), std::string::npos) << busy.err;
  EXPECT_NE(busy.err.find("The last task has not ended yet, or there is no album to download!"), std::string::npos)
      << busy.err;
  EXPECT_EQ(busy.err.find("上个下载任务"), std::string::npos) << busy.err;
  EXPECT_EQ(busy.out, "1\t-\t-\tAlbum1\t\t-\n");
}

// Ctrl-C reaches a listing: the first stops the walk and the script under way,
// the second also abandons the page request under way.
TEST_F(CliDownloadTest, CtrlCStopsAListingAndASecondAbandonsItsRequest) {
  test::RawTcpServer silent([](int fd) { test::RawTcpServer::WaitForClose(fd); });
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') or i:find('^slow:') end\n"
                       "function onGetAlbums(i)\n"
                       "  AddOneAlbum('', i)\n"
                       "  if i:find('^slow:') then star.gethtml('" + silent.Url("/never") + "') end\n"
                       "  while true do end\n"
                       "end");
  std::atomic<int> presses{0};
  // Presses once this run's album is there (the script is then in its loop or
  // request); two presses may come close together.
  auto pressWhenListed = [&](int times, std::string input) {
    return std::thread([&, times, input] {
      auto listed = [&] {
        return RunningEngineHolds([&](Engine& engine) {
          std::vector<AlbumPtr> albums = engine.Albums().Snapshot();
          return !albums.empty() && albums[0]->name == input;
        });
      };
      for (int i = 0; i < times; ++i) {
        if (!test::WaitFor(listed)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SimulateInterrupt();
        ++presses;
      }
    });
  };
  const auto start = std::chrono::steady_clock::now();
  std::thread pressing = pressWhenListed(1, "shop:x");
  Outcome r = Run({"list", "shop:x"});
  pressing.join();
  EXPECT_EQ(r.status, kExitInterrupted) << r.err;
  EXPECT_EQ(r.out, "1\t-\t-\tshop:x\t\t-\n");
  EXPECT_NE(r.err.find("The listing stopped: 1 album found in "), std::string::npos) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  pressing = pressWhenListed(2, "slow:x");
  const auto slowStart = std::chrono::steady_clock::now();
  Outcome slow = Run({"list", "slow:x"});
  pressing.join();
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(slow.status, kExitInterrupted) << slow.err;
  EXPECT_LT(std::chrono::steady_clock::now() - slowStart, std::chrono::seconds(8));  // the fetch waits 10 s otherwise
}

// Ctrl-C reaches a batch: no further line is taken.
TEST_F(CliDownloadTest, CtrlCStopsABatch) {
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "shop:line" + std::to_string(i) + "\n";
  test::WriteFileBytes(Home() + "batch.txt", lines);
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums(i) listed = (listed or 0) + 1 end");
  std::thread pressing([this] {
    if (test::WaitFor([this] {
          return RunningEngineHolds([](Engine& engine) { return engine.State().batchRunning != 0; });
        })) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SimulateInterrupt();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  Outcome r = Run({"download", Home() + "batch.txt"});
  pressing.join();
  EXPECT_EQ(r.status, kExitInterrupted) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // all lines take minutes
}

}  // namespace
}  // namespace rivadov::cli
