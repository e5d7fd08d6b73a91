// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The download job against pages and servers that mean harm or break: names
// that lead out of the picture folder, addresses of the program's private
// files, names that collide, connections that break off, a site that never
// stops asking us to wait, and disks that are full or read-only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/settings.h"
#include "core/log.h"
#include "core/settings_store.h"
#include "engine/download_control.h"
#include "engine/download_history.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "platform/codepage.h"
#include "support/download_fixture.h"
#include "support/small_disk.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::DownloadJobTest;
using test::FilesUnder;
using test::Names;

// Every file the run made, anywhere under the program folder, outside pics/.
Names OutsideThePictureFolder(const std::string& home, const Names& before) {
  Names now = FilesUnder(home), outside;
  std::set<std::string> had(before.begin(), before.end());
  for (const std::string& name : now)
    if (name.rfind("pics", 0) != 0 && !had.count(name)) outside.push_back(name);
  return outside;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class HostileDownloadTest : public DownloadJobTest {
 protected:
  // The reasons of the pictures that were not stored, by picture name.
  std::map<std::string, std::string> Reasons() {
    std::map<std::string, std::string> reasons;
    for (const PictureReport& p : port_.Pictures())
      if (!p.stored) reasons[p.name] = p.reason;
    return reasons;
  }
  int Stored() {
    int stored = 0;
    for (const PictureReport& p : port_.Pictures()) stored += p.stored;
    return stored;
  }
};

// " .. |" loses its bar and then its trailing space: "..", the picture
// folder's parent. Album names, setsavepath sub-folders and the page grab's
// title all meet the same rule: what would leave the picture folder takes the
// number (or no sub-folder).
TEST_F(HostileDownloadTest, NamesThatWouldLeaveThePictureFolderStayInside) {
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  const Names before = FilesUnder(Home());
  const struct {
    const char* subFolder;
    const char* albumName;
    const char* expected;
  } cases[] = {
      {"", " .. |", "1/1.png"}, {"", "..", "1/1.png"},   {"", ".", "1/1.png"},
      {"..", "A", "A/1.png"},   {" .. |", ".. |", "1/1.png"}, {"../..", "B", "B/1.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("sub-folder \"") + c.subFolder + "\", album \"" + c.albumName + "\"");
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    ListAndDownload(std::string("function onMatch() return true end\n") +
                    "function onGetAlbums() setsavepath('" + c.subFolder + "') AddOneAlbum('', '" + c.albumName +
                    "') end\n"
                    "function onGetPhotos(n) AddOnePhoto('', '', '', '" + Img(4, 4, "a.png") + "') AddOnePhoto('', '', '', '" +
                    Img(5, 5, "b.png") + "') end");
    const Names files = FilesUnder(Pics());
    EXPECT_NE(std::find(files.begin(), files.end(), c.expected), files.end()) << ::testing::PrintToString(files);
    EXPECT_EQ(Stored(), 2);
    port_.Clear();
  }
  Names outside = OutsideThePictureFolder(Home(), before);
  outside.erase(std::remove_if(outside.begin(), outside.end(),
                               [](const std::string& n) { return n.rfind("script", 0) == 0 || n == "history.db" ||
                                                                 n.rfind("history.db-", 0) == 0 ||
                                                                 n.rfind("journal.db", 0) == 0; }),
                outside.end());
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
  EXPECT_FALSE(fs::exists(Home() + "1.png"));
  EXPECT_FALSE(fs::exists(fs::path(Home()).parent_path().parent_path() / "1.png"));
}

// A page names the program's private files (or any other) with file:
// addresses: only the pictures that ship with the program (script and help
// folders) are ever copied, and a stored picture gets the mode the umask
// gives, not one forced open.
TEST_F(HostileDownloadTest, FileAddressesReachOnlyThePicturesThatShipWithTheProgram) {
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 1));
  fs::create_directories(Home() + "script/guide");
  fs::create_directories(Home() + "help");
  fs::create_directories(Home() + "browser");
  const std::string png = test::PngBytes(6, 6);
  test::WriteFileBytes(Home() + "script/guide/1.png", png);
  test::WriteFileBytes(Home() + "help/shot.png", png);
  test::WriteFileBytes(Home() + "cookies.txt", "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tFALSE\t0\tsid\tsecret\n");
  test::WriteFileBytes(Home() + "browser/Cookies", "secret");
  test::WriteFileBytes(Home() + "settings.png", png);  // a picture, but not in a folder that ships pictures
  test::TempFolder elsewhere;
  test::WriteFileBytes(elsewhere.Path() + "other.png", png);
  // A link inside the script folder that points at the cookies is followed to
  // where it leads, and refused there.
  fs::create_symlink(Home() + "cookies.txt", Home() + "script/guide/link.png");
  const std::pair<std::string, bool> files[] = {
      {Home() + "script/guide/1.png", true},   {Home() + "help/shot.png", true},
      {Home() + "cookies.txt", false},         {Home() + "browser/Cookies", false},
      {Home() + "settings.png", false},        {elsewhere.Path() + "other.png", false},
      {Home() + "script/guide/link.png", false}, {Home() + "script/../cookies.txt", false},
      {"/etc/passwd", false},
  };
  std::string photos;
  int k = 0;
  for (const auto& [path, allowed] : files)
    photos += "AddOnePhoto('', 'f" + std::to_string(++k) + "', '', 'file://" + path + "')\n";
  const mode_t old = ::umask(077);
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n)\n" + photos + "end");
  ::umask(old);
  const Names stored = FilesUnder(Pics() + "A");
  EXPECT_EQ(stored, (Names{"f1.png", "f2.png"}));
  for (const std::string& name : stored) EXPECT_EQ(ModeOf(Pics() + "A/" + name), 0600u) << name;
  for (const auto& [name, reason] : Reasons()) EXPECT_EQ(reason, "bad address") << name;
  EXPECT_EQ(Reasons().size(), 7u);
  // With the usual umask the pictures are readable by others, as any download.
  fs::remove_all(Pics() + "A");
  port_.Clear();
  const mode_t usual = ::umask(022);
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'g', '', 'file://" + Home() + "script/guide/1.png') "
                  "AddOnePhoto('', 'h', '', '" + Img(4, 4, "h.png") + "') end");
  ::umask(usual);
  EXPECT_EQ(ModeOf(Pics() + "A/g.png"), 0644u);
  EXPECT_EQ(ModeOf(Pics() + "A/h.png"), 0644u);
}

// A site answers a picture address with a web page, an SVG that runs script,
// or bytes of another format than the address says. Only pictures are stored,
// each under an extension that names its format (the address's own when it
// does, in any case), never under one a file manager would run or open as a
// page; anything else fails with what it was. In every transfer mode, and for
// a file that ships with the program alike.
TEST_F(HostileDownloadTest, AStoredPictureIsAPictureNamedForItsFormat) {
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  const std::string gif("GIF89a\x03\x00\x02\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF,\x00\x00\x00\x00\x03\x00\x02\x00\x00\x02\x04\x44\x18\x10\x29\x00;",
                        37);
  const std::string jpeg = test::FilledImage("JPG", 5, 5), png = test::PngBytes(5, 5);
  const std::string cleanSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\" height=\"2\"/></svg>";
  const struct {
    const char* path;
    std::string body;
    const char* type;
    const char* stored;  // the file's name, or what the answer was
  } cases[] = {
      {"/login.html", gif, "text/html", "login.gif"},
      {"/upper.JPG", jpeg, "image/jpeg", "upper.JPG"},
      {"/long.jpeg", jpeg, "image/jpeg", "long.jpeg"},
      {"/short.jpe", jpeg, "image/jpeg", "short.jpe"},
      {"/wrong.jpg", png, "image/jpeg", "wrong.png"},
      {"/run.sh", png, "application/x-sh", "run.png"},
      {"/page.htm", jpeg, "text/html", "page.jpg"},
      {"/clean.svg", cleanSvg, "image/svg+xml", "clean.svg"},
      {"/error.png", "<!DOCTYPE html><html><body>Sign in</body></html>", "image/png", "html"},
      {"/evil.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(document.cookie)\"/>", "image/svg+xml",
       "svg with an event attribute"},
      {"/script.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", "image/svg+xml",
       "svg with script"},
      {"/noise.jpg", std::string("\x01\x02\x03\x04 binary", 11), "image/jpeg", "unknown data"},
  };
  std::string photos;
  for (const auto& c : cases) {
    const std::string body = c.body, type = c.type;
    server_.Server().Get(c.path, [body, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, type);
    });
    const std::string path = c.path;
    const std::string name = path.substr(1, path.find('.') - 1);
    photos += "  AddOnePhoto('', '" + name + "', '', '" + server_.Url(path) + "')\n";
  }
  // A page that ships with the program is no picture either.
  fs::create_directories(Home() + "help");
  test::WriteFileBytes(Home() + "help/index.html", "<!DOCTYPE html><html><script>steal()</script></html>");
  photos += "  AddOnePhoto('', 'help', '', 'file://" + Home() + "help/index.html')\n";
  for (int mode : {1, 0}) {  // downmode: direct, then the system download
    SCOPED_TRACE("downmode " + std::to_string(mode));
    fs::remove_all(Pics() + "A");
    port_.Clear();
    EXPECT_TRUE(engine_->Config().SetNumber("downmode", mode));
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                    "function onGetPhotos(n)\n" + photos + "end");
    Names expected;
    for (const auto& c : cases)
      if (std::string(c.stored).find('.') != std::string::npos) expected.push_back(c.stored);
    std::sort(expected.begin(), expected.end());
    const Names files = FilesUnder(Pics() + "A");
    EXPECT_EQ(files, expected);
    for (const std::string& file : files) {
      for (const char* bad : {".html", ".htm", ".sh", ".desktop"})
        EXPECT_FALSE(file.size() >= std::strlen(bad) && file.compare(file.size() - std::strlen(bad), std::string::npos, bad) == 0)
            << file;
    }
    EXPECT_EQ(test::ReadFileBytes(Pics() + "A/login.gif"), gif);
    const std::map<std::string, std::string> reasons = Reasons();
    EXPECT_EQ(reasons.size(), 5u) << ::testing::PrintToString(reasons);
    for (const auto& [name, reason] : reasons) EXPECT_EQ(reason, "not a picture") << name;
    const Names statuses = Statuses();
    for (const char* what : {"html", "svg with an event attribute", "svg with script", "unknown data"})
      EXPECT_NE(std::find(statuses.begin(), statuses.end(), std::string("the answer is not a picture (") + what + ")"),
                statuses.end())
          << what;
    // Each picture's end names the file it was stored as.
    for (const PictureReport& p : port_.Pictures())
      if (p.stored) EXPECT_TRUE(fs::exists(p.file)) << p.file;
  }
}

// Without numbering, ten pictures named "3" and then "same" nine times: the
// third would fall back to "3.png", which the first holds. Every picture ends
// under a name of its own, one at a time and several at once alike.
TEST_F(HostileDownloadTest, PicturesOfARunNeverOverwriteEachOther) {
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  std::string photos;
  for (int k = 1; k <= 10; ++k)
    photos += "AddOnePhoto('', '" + std::string(k == 1 ? "3" : "same") + "', '', '" + Img(k, 1, "p.png") + "')\n";
  for (int transfers : {1, 4}) {
    SCOPED_TRACE("transfers " + std::to_string(transfers));
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    port_.Clear();
    EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", transfers));
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                    "function onGetPhotos(n)\n" + photos + "end");
    EXPECT_EQ(FilesUnder(Pics() + "A"), (Names{"10.png", "3-2.png", "3.png", "4.png", "5.png", "6.png", "7.png",
                                               "8.png", "9.png", "same.png"}));
    EXPECT_EQ(Stored(), 10);
    // Each file holds its own picture: widths 1 to 10, all different.
    std::set<std::string> contents;
    for (const std::string& name : FilesUnder(Pics() + "A")) contents.insert(test::ReadFileBytes(Pics() + "A/" + name));
    EXPECT_EQ(contents.size(), 10u);
    EXPECT_EQ(test::ReadFileBytes(Pics() + "A/3.png"), test::PngBytes(1, 1));
    EXPECT_EQ(test::ReadFileBytes(Pics() + "A/3-2.png"), test::PngBytes(3, 1));
  }
}

// In direct mode one reset mid-body, or an empty reply, no longer loses the
// picture: the transfer is tried again, as the other mode does.
TEST_F(HostileDownloadTest, ATransferThatBrokeOffIsTriedAgainInDirectMode) {
  EXPECT_TRUE(engine_->Config().SetNumber("downmode", 1));
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 1));
  const std::string png = test::PngBytes(8, 8);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) +
                           "\r\nConnection: close\r\n\r\n";
  std::atomic<int> resets{0}, empties{0};
  // The first request of each server breaks off; the next one is answered whole.
  test::RawTcpServer reset([&](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    if (resets++ == 0) {
      test::RawTcpServer::SendAll(fd, head + png.substr(0, png.size() / 2));
      struct linger hard {1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    test::RawTcpServer::SendAll(fd, head + png);
    test::RawTcpServer::WaitForClose(fd);
  });
  test::RawTcpServer empty([&](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    if (empties++ == 0) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    test::RawTcpServer::SendAll(fd, head + png);
    test::RawTcpServer::WaitForClose(fd);
  });
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'r', '', '" + reset.Url("/r.png") + "') "
                  "AddOnePhoto('', 'e', '', '" + empty.Url("/e.png") + "') end");
  EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A/1.r.png"), png);
  EXPECT_EQ(test::ReadFileBytes(Pics() + "1.A/2.e.png"), png);
  EXPECT_EQ(resets.load(), 2);
  EXPECT_EQ(empties.load(), 2);
  EXPECT_EQ(Stored(), 2);
}

// A host that answers 429 with "Retry-After: 1" forever is given up once it
// has kept the run waiting past `maxbackoff`: its pictures fail with their
// reason, another host's pictures are stored, and the run ends.
TEST_F(HostileDownloadTest, ASiteThatKeepsRefusingIsGivenUpPastTheBackOffBound) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_TRUE(engine_->Config().SetNumber("maxbackoff", 2));
  std::atomic<int> refused{0};
  test::TestHttpServer busy;
  busy.Server().Get(R"(/busy/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++refused;
    res.status = 429;
    res.set_header("Retry-After", "1");
  });
  busy.Start();
  std::string photos;
  for (int k = 1; k <= 6; ++k) photos += "AddOnePhoto('', 'b" + std::to_string(k) + "', '', '" + busy.Url("/busy/") +
                                         std::to_string(k) + ".png')\n";
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Busy') AddOneAlbum('', 'Fine') end\n"
                  "function onGetPhotos(n)\n"
                  "  if n == 1 then\n" + photos + "  else AddOnePhoto('', 'ok', '', '" + Img(4, 4, "ok.png") + "') end\n"
                  "end");
  const std::map<std::string, std::string> reasons = Reasons();
  ASSERT_EQ(reasons.size(), 6u) << ::testing::PrintToString(reasons);
  for (const auto& [name, reason] : reasons) EXPECT_EQ(reason, "the site kept refusing") << name;
  EXPECT_TRUE(fs::exists(Pics() + "2.Fine/1.ok.png"));
  // Without the bound each picture would be asked four times.
  EXPECT_LT(refused.load(), 24);
  EXPECT_NE(LogText().find("the site kept refusing"), std::string::npos);
}

// A full disk and a read-only one are the machine's failure, not the site's:
// no fallback address and no other transfer mode is tried, the run stops with
// one error that names the folder and the system's reason, nothing says the
// download finished and no folder is opened.
TEST_F(HostileDownloadTest, AFullOrReadOnlyPictureFolderStopsTheRunWithOneError) {
  std::atomic<int> fallbacks{0};
  server_.Server().Get("/fallback.png", [&](const httplib::Request&, httplib::Response& res) {
    ++fallbacks;
    res.set_content(test::PngBytes(4, 4), "image/png");
  });
  test::SmallDisk full(256 * 1024);
  RIVADOV_REQUIRE_SMALL_DISK(full);
  test::SmallDisk readOnly(64 * 1024, /*readOnly=*/true);
  RIVADOV_REQUIRE_SMALL_DISK(readOnly);
  // The full disk has room for the album folders, not for a picture.
  const struct {
    const test::SmallDisk* disk;
    const char* reason;
  } cases[] = {{&full, "No space left on device"}, {&readOnly, "Read-only file system"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    port_.Clear();
    EXPECT_TRUE(engine_->Config().SetValueText("savepath", c.disk->Path(), nullptr));
    if (c.disk == &full) {
      fs::create_directories(full.Path() + "1.A");
      full.Fill();
    }
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                    "function onGetPhotos(n) for k = 1, 5 do AddOnePhoto('', 'p' .. k, '" + server_.Url("/fallback.png") +
                    "', '" + Img(64, 64, "p.png") + "') end end");
    const std::string failure = engine_->State().runFailure.Get();
    EXPECT_NE(failure.find(c.disk->Path()), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    EXPECT_EQ(fallbacks.load(), 0);
    const Names calls = port_.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "message|7|" + failure), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "status|" + failure), 1);
    for (const std::string& call : calls) {
      EXPECT_EQ(call.rfind("open|", 0), std::string::npos) << call;
      EXPECT_EQ(call.find("done in"), std::string::npos) << call;
      EXPECT_EQ(call.find("retrying"), std::string::npos) << call;
    }
    EXPECT_EQ(Stored(), 0);
    EXPECT_FALSE(fs::exists(c.disk->Path() + "2.B"));  // the run stopped at the first album
  }
  EXPECT_EQ(FilesUnder(full.Path() + "1.A"), Names{});  // no partial file
}

// Under the usual umask of 022 the program's private files (the history of
// every address downloaded, the log, the settings) are the owner's only, also
// when an older program left them readable by others.
TEST_F(HostileDownloadTest, ThePrivateFilesAreTheOwnersOnly) {
  const mode_t old = ::umask(022);
  engine_->Log().Close();
  engine_->CloseHistory();
  test::WriteFileBytes(DefaultLogPath(engine_->ProgramFolder()), "");
  ::chmod(DefaultLogPath(engine_->ProgramFolder()).c_str(), 0644);
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  ASSERT_TRUE(engine_->Config().Save());
  engine_->CloseHistory();
  ::umask(old);
  ASSERT_TRUE(fs::exists(Pics() + "1.A/1.p.png"));
  EXPECT_EQ(ModeOf(Pics() + "1.A/1.p.png"), 0644u);  // a picture is not private
  for (const std::string& file : {Home() + "history.db", DefaultLogPath(engine_->ProgramFolder()), UserSettingsFilePath()}) {
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(ModeOf(file), 0600u) << file;
  }
}

// A Stop with no download under way (a stray click in the menu) changes
// nothing: the next download stores every picture.
TEST_F(HostileDownloadTest, AStopWithNothingRunningDoesNotStopTheNextDownload) {
  StopDownload(*engine_);
  PauseDownload(*engine_);
  EXPECT_EQ(engine_->Control().State(), kDownloadRunning);
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'p', '', '" + Img(4, 4, "p.png") + "') end");
  EXPECT_TRUE(fs::exists(Pics() + "1.A/1.p.png"));
  const Names statuses = Statuses();
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "select albums"), statuses.end());
}

}  // namespace
}  // namespace rivadov
