// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli as a real process sent SIGINT, as Ctrl-C does: how soon it ends,
// what it says and its exit status, for a listing whose script waits for a
// page that trickles in or sleeps, for run-script and for a download.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "support/child_process.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

// True when the client has closed its end (or the server shuts down) within `ms`.
bool PeerGoneWithin(int fd, int ms) {
  struct pollfd p {fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, ms) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Sends `text` a byte a second until it is all sent or the client has gone.
void Trickle(int fd, const std::string& text) {
  for (char c : text) {
    if (!test::RawTcpServer::SendAll(fd, std::string(1, c)) || PeerGoneWithin(fd, 1000)) return;
  }
}

class CliInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BypassProxiesForLoopback();
    fs::create_directories(home_.Path() + "script");
  }

  // Installs one site script "wait" that matches every input.
  void InstallScript(const std::string& body) {
    test::WriteFileBytes(home_.Path() + "script/wait.txt", "function onMatch(i) return true end\n" + body);
    test::WriteFileBytes(home_.Path() + "script/script.xml", "<script name=\"wait\" desc=\"Wait\" ver=\"1\"/>\r\n");
  }

  // Starts rivadov-cli with this test's program folder and settings, in English.
  test::ChildProcess& Start(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> all = {"--home", home_.Path(), "--set", "minwidth=0", "--set", "minheight=0"};
    all.insert(all.end(), args.begin(), args.end());
    env.emplace("XDG_CONFIG_HOME", config_.Path());
    env.emplace("LANG", "C.UTF-8");
    process_ = std::make_unique<test::ChildProcess>(RIVADOV_CLI_PATH, all, env);
    return *process_;
  }

  // Sends SIGINT `presses` times, `apart` between (fewer when the process has
  // ended meanwhile), and waits for the end. Gives the time from the first
  // press to the end.
  std::chrono::milliseconds Interrupt(test::ChildProcess& cli, int presses, std::chrono::milliseconds apart = 500ms) {
    const auto pressed = std::chrono::steady_clock::now();
    for (int i = 0; i < presses; ++i) {
      if (i > 0 && cli.Wait(apart)) break;
      cli.Signal(SIGINT);
    }
    EXPECT_TRUE(cli.Wait(60s)) << "still running a minute after Ctrl-C";
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
  }

  test::TempFolder home_, config_, pics_;
  std::unique_ptr<test::ChildProcess> process_;
  // The picture the servers send, made here: Qt's image writers made on a
  // server's thread leave objects that Qt's exit handlers free wrongly.
  const std::string png_ = test::FilledImage("PNG", 40, 40);
};

// A listing whose script waits in star.gethtml for a page that trickles in a
// byte a second (its head, or its body), or in star.sleep(120000): one Ctrl-C,
// or two half a second apart, end it at once with the "listing stopped" text
// and exit status 130. Before, the page was waited for (90 s and more) and
// the sleep slept on, then "No album found." and exit status 0.
TEST_F(CliInterruptTest, CtrlCEndsAListingThatWaitsForAPageOrSleepsAtOnce) {
  std::atomic<int> asked{0};
  test::RawTcpServer slowHead([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    Trickle(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Padding: " + std::string(200, 'x') + "\r\n\r\n");
  });
  test::RawTcpServer slowBody([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 200\r\n\r\n"))
      return;
    Trickle(fd, std::string(200, 'x'));
  });
  const struct {
    const char* what;
    std::string wait;  // what the script does once it has said "waiting"
    bool fetches;
    int presses;
  } cases[] = {
      {"a page whose head trickles in", "star.gethtml('" + slowHead.Url("/page") + "')", true, 1},
      {"a page whose body trickles in", "star.gethtml('" + slowBody.Url("/page") + "')", true, 1},
      {"the same, two presses", "star.gethtml('" + slowBody.Url("/page") + "')", true, 2},
      {"gethtmlex", "star.gethtmlex('" + slowBody.Url("/page") + "')", true, 1},
      {"urldownload2str", "star.urldownload2str('" + slowBody.Url("/page") + "')", true, 1},
      {"a sleep", "star.sleep(120000)", false, 1},
      {"a sleep, two presses", "star.sleep(120000)", false, 2},
      {"a sleep in pcall", "pcall(star.sleep, 120000)", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallScript("function onGetAlbums() print('waiting') " + c.wait + " AddOneAlbum('', 'after the wait') end");
    const int before = asked.load();
    test::ChildProcess& cli = Start({"list", "wait:x"});
    ASSERT_TRUE(cli.WaitForOutput("waiting")) << cli.Err();
    if (c.fetches) {
      ASSERT_TRUE(test::WaitFor([&] { return asked.load() > before; }));
    }
    std::this_thread::sleep_for(200ms);  // well inside the wait
    const auto took = Interrupt(cli, c.presses);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
    EXPECT_EQ(cli.Out(), "");
    EXPECT_NE(cli.Err().find("The listing stopped: 0 albums found in "), std::string::npos) << cli.Err();
    EXPECT_EQ(cli.Err().find("No album found"), std::string::npos) << cli.Err();
    EXPECT_EQ(cli.Err().find("Download"), std::string::npos) << cli.Err();
  }
  // The log says each stop in the chosen language.
  const std::string log = test::ReadFileBytes(home_.Path() + "zizezidaz.txt");
  std::u16string text;
  for (size_t i = 0; i + 1 < log.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(log[i]) | (static_cast<unsigned char>(log[i + 1]) << 8));
  size_t stops = 0;
  for (size_t at = text.find(u"|The listing stopped: 0 albums found in "); at != std::u16string::npos;
       at = text.find(u"|The listing stopped: 0 albums found in ", at + 1))
    ++stops;
  EXPECT_EQ(stops, std::size(cases));
}

// run-script: a script that sleeps or waits for a page at its top level, or
// in onMatch, ends at the first Ctrl-C with exit status 130.
TEST_F(CliInterruptTest, CtrlCEndsRunScriptAtOnce) {
  std::atomic<int> asked{0};
  test::RawTcpServer slowBody([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n")) return;
    Trickle(fd, std::string(200, 'x'));
  });
  const std::string file = home_.Path() + "run.lua";
  const struct {
    const char* what;
    std::string source;
    std::vector<std::string> args;
  } cases[] = {
      {"a sleep", "print('waiting') star.sleep(120000) print('woke')", {"run-script", file}},
      {"a page", "print('waiting') star.gethtml('" + slowBody.Url("/") + "') print('woke')", {"run-script", file}},
      {"onMatch", "function onMatch() print('waiting') star.sleep(120000) print('woke') return true end",
       {"run-script", file, "x:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(file, c.source);
    test::ChildProcess& cli = Start(c.args);
    ASSERT_TRUE(cli.WaitForOutput("waiting")) << cli.Err();
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(Interrupt(cli, 1), 3s);
    EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
    EXPECT_EQ(cli.Err().find("woke"), std::string::npos) << cli.Err();
    EXPECT_EQ(cli.Out().find("match"), std::string::npos) << cli.Out();
  }
}

// update, whose update description trickles in: the first Ctrl-C abandons
// the requests and the command ends with exit status 130.
TEST_F(CliInterruptTest, CtrlCEndsAnUpdateCheckAtOnce) {
  std::atomic<int> asked{0};
  test::RawTcpServer slowSite([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n")) return;
    Trickle(fd, std::string(200, 'x'));
  });
  test::ChildProcess& cli = Start({"update"}, {{"RIVADOV_SITE_ROOT", slowSite.Url("/")}});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() > 0; }, 20s)) << cli.Err();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(Interrupt(cli, 1), 3s);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  EXPECT_EQ(asked.load(), 1) << "the fallback request was abandoned as well";
}

// A download whose pictures trickle in: the first Ctrl-C waits for the
// pictures under way, the second abandons them at once (no file is left) and
// the command ends with exit status 130 (before: 0).
TEST_F(CliInterruptTest, CtrlCTwiceEndsADownloadAtOnceWithStatus130) {
  std::atomic<int> asked{0};
  test::RawTcpServer slowPictures([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 300\r\n\r\n"))
      return;
    Trickle(fd, "\x89PNG\r\n\x1a\n" + std::string(292, 'x'));
  });
  InstallScript("function onGetAlbums() AddOneAlbum('', 'Album') end\n"
                "function onGetPhotos() for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" +
                slowPictures.Url("/p") + "' .. k .. '.png') end end");
  test::ChildProcess& cli = Start({"download", "wait:x", "--dir", pics_.Path()});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() > 0; }, 20s)) << cli.Err();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(Interrupt(cli, 2), 3s + 500ms);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  for (auto& e : fs::recursive_directory_iterator(pics_.Path()))
    EXPECT_TRUE(e.is_directory()) << "a partial picture was left: " << e.path();
}

// Two Ctrl-C while pictures trickle in: the pictures under way are not
// finished, not failed: no "trying the other address" line, no request for
// their fallback address, and the run journal counts everything that is
// left as waiting, the pictures of the ticked album not reached yet too.
// Before, each picture under way failed, its fallback was asked for, and the
// run said "3 failed" and "0 waiting".
TEST_F(CliInterruptTest, PicturesUnderWayAtCtrlCAreNotFinishedAndTheRunCountsWhatIsLeft) {
  std::atomic<int> asked{0}, fallbacks{0};
  test::RawTcpServer slowPictures([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 300\r\n\r\n"))
      return;
    Trickle(fd, "\x89PNG\r\n\x1a\n" + std::string(292, 'x'));
  });
  test::TestHttpServer other;
  other.Server().Get(R"(/f/(\d+)\.png)", [this, &fallbacks](const httplib::Request&, httplib::Response& res) {
    ++fallbacks;
    res.set_content(png_, "image/png");
  });
  other.Start();
  // Album 1: three pictures that trickle in; album 2 (ticked, not reached):
  // fifty as its listing counts them; album 3 is not ticked.
  InstallScript("function onGetAlbums() AddOneAlbum('', 'One', 'http://a/1', '', 3) "
                "AddOneAlbum('', 'Two', 'http://a/2', '', 50) AddOneAlbum('', 'Three', 'http://a/3', '', 7) end\n"
                "function onGetPhotos(n) for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" +
                slowPictures.Url("/p") + "' .. k .. '.png', '" + other.Url("/f/") + "' .. k .. '.png') end end");
  test::ChildProcess& cli =
      Start({"--set", "maxtransfers=3", "download", "wait:x", "--albums", "1,2", "--dir", pics_.Path()});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() >= 3; }, 20s)) << cli.Err();
  std::this_thread::sleep_for(200ms);
  Interrupt(cli, 2);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  EXPECT_EQ(cli.Err().find("trying the other address"), std::string::npos) << cli.Err();
  EXPECT_EQ(cli.Err().find("failed"), std::string::npos) << cli.Err();
  EXPECT_EQ(fallbacks.load(), 0);
  test::ChildProcess& runs = Start({"runs", "--json"});
  ASSERT_TRUE(runs.Wait(60s));
  EXPECT_NE(runs.Out().find("\"stored\":0,\"waiting\":53,\"failed\":0,\"albums\":3"), std::string::npos) << runs.Out();
}

// The --progress=json events of a run that Ctrl-C stopped add up: an
// album-ended's stored, not_stored and not_finished make the pictures its
// album-started said, and run-ended's make those of every album started.
// Pictures under way at the second Ctrl-C and those never begun are not
// finished. Before, pictures never begun were in no count and those under
// way were in the album's not_stored, so neither sum held.
TEST_F(CliInterruptTest, TheProgressEventsOfAnInterruptedRunAddUp) {
  std::atomic<int> asked{0};
  test::TestHttpServer fast;
  fast.Server().Get(R"(/p(\d+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(png_, "image/png");
  });
  fast.Start();
  test::RawTcpServer slow([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 300\r\n\r\n"))
      return;
    Trickle(fd, "\x89PNG\r\n\x1a\n" + std::string(292, 'x'));
  });
  // Album 1: six pictures, two at once, the first two at once and the others
  // trickling in; album 2 is ticked and never reached.
  InstallScript("function onGetAlbums() AddOneAlbum('', 'One', 'http://a/1', '', 6) "
                "AddOneAlbum('', 'Two', 'http://a/2', '', 4) end\n"
                "function onGetPhotos(n) for k = 1, 6 do AddOnePhoto('', 'p' .. k, '', (k <= 2 and '" + fast.Url("/p") +
                "' or '" + slow.Url("/p") + "') .. k .. '.png') end end");
  test::ChildProcess& cli =
      Start({"--set", "maxtransfers=2", "download", "wait:x", "--progress=json", "--dir", pics_.Path()});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() >= 2; }, 20s)) << cli.Err();
  std::this_thread::sleep_for(200ms);
  Interrupt(cli, 2);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  // The whole number a key of an event line has; -1 when it has none.
  auto key = [](const std::string& line, const std::string& name) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"" + name + "\":(\\d+)")) ? std::stoi(m[1]) : -1;
  };
  std::map<int, int> started;  // album -> pictures
  int albumsEnded = 0, pictureEvents = 0;
  std::string runEnded;
  const std::string out = cli.Out();
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    if (line.find("\"event\":\"album-started\"") != std::string::npos) started[key(line, "album")] = key(line, "pictures");
    if (line.find("\"event\":\"picture\"") != std::string::npos) ++pictureEvents;
    if (line.find("\"event\":\"run-ended\"") != std::string::npos) runEnded = line;
    if (line.find("\"event\":\"album-ended\"") == std::string::npos) continue;
    ++albumsEnded;
    SCOPED_TRACE(line);
    ASSERT_GE(key(line, "not_finished"), 0);
    EXPECT_EQ(key(line, "stored") + key(line, "not_stored") + key(line, "not_finished"), started[key(line, "album")]);
    EXPECT_EQ(key(line, "stored"), 2);
    EXPECT_EQ(key(line, "not_finished"), 4);
  }
  EXPECT_EQ(started, (std::map<int, int>{{1, 6}})) << out;
  EXPECT_EQ(albumsEnded, 1) << out;
  EXPECT_EQ(pictureEvents, 4) << out;  // two stored, two under way at the stop
  ASSERT_FALSE(runEnded.empty()) << out;
  EXPECT_EQ(key(runEnded, "stored") + key(runEnded, "not_stored") + key(runEnded, "not_finished"), 6) << runEnded;
  EXPECT_EQ(key(runEnded, "not_finished"), 4) << runEnded;
  // The closing line counts them too.
  EXPECT_NE(cli.Err().find("2 stored, 4 not finished"), std::string::npos) << cli.Err();
}

// A run stopped with one album ended and another half done, then taken up
// again with --resume: the pictures the stopped part settled count as what
// they were (and as new or there since an earlier run), so the album's end
// and the run's end add up over the whole run (before, the resumed album
// counted 2 of its 6 pictures and the run 2 of 12).
TEST_F(CliInterruptTest, TheCountsOfARunTakenUpAgainAddUpOverTheWholeRun) {
  std::atomic<int> asked{0};
  std::atomic<bool> trickle{true};
  const std::string& picture = png_;
  test::TestHttpServer fast;
  fast.Server().Get(R"(/p(\d+)\.png)", [&picture](const httplib::Request&, httplib::Response& res) {
    res.set_content(picture, "image/png");
  });
  fast.Start();
  test::RawTcpServer slow([&](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    const std::string head =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: image/png\r\nContent-Length: " +
        std::to_string(picture.size()) + "\r\n\r\n";
    if (!test::RawTcpServer::SendAll(fd, head)) return;
    if (trickle) Trickle(fd, picture);
    else test::RawTcpServer::SendAll(fd, picture);
  });
  // Album 1: six pictures that come at once; album 2: two at once, four that
  // trickle in while the first part runs.
  // An earlier run listed the first two of each (the run's changes count from it).
  auto install = [&](int pictures) {
    InstallScript("function onGetAlbums() AddOneAlbum('', 'One', 'http://a/1', '', 6) "
                  "AddOneAlbum('', 'Two', 'http://a/2', '', 6) end\n"
                  "function onGetPhotos(n) for k = 1, " + std::to_string(pictures) +
                  " do AddOnePhoto('', 'p' .. k, '', ((n == 1 or k <= 2) and '" + fast.Url("/p") + "' or '" +
                  slow.Url("/p") + "') .. n .. k .. '.png') end end");
  };
  install(2);
  {
    test::ChildProcess& cli = Start({"download", "wait:x", "--dir", pics_.Path()});
    ASSERT_TRUE(cli.Wait(30s)) << cli.Err();
    ASSERT_EQ(cli.ExitStatus(), 0) << cli.Err();
  }
  install(6);
  {
    test::ChildProcess& cli =
        Start({"--set", "maxtransfers=2", "download", "wait:x", "--progress=json", "--dir", pics_.Path()});
    ASSERT_TRUE(test::WaitFor([&] { return asked.load() >= 2; }, 20s)) << cli.Err();
    Interrupt(cli, 2);
    EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  }
  trickle = false;
  // The run keeps its own settings: no --set is given with --resume.
  test::ChildProcess cli(RIVADOV_CLI_PATH, {"--home", home_.Path(), "download", "--resume", "--progress=json"},
                         {{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
  ASSERT_TRUE(cli.Wait(60s)) << cli.Err();
  EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
  auto key = [](const std::string& line, const std::string& name) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"" + name + "\":(\\d+)")) ? std::stoi(m[1]) : -1;
  };
  std::map<int, int> started;  // album -> pictures
  std::map<int, std::string> ended;
  std::string runEnded;
  const std::string out = cli.Out();
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = out.substr(at, end - at);
    if (line.find("\"event\":\"album-started\"") != std::string::npos) started[key(line, "album")] = key(line, "pictures");
    if (line.find("\"event\":\"album-ended\"") != std::string::npos) ended[key(line, "album")] = line;
    if (line.find("\"event\":\"run-ended\"") != std::string::npos) runEnded = line;
  }
  // The ended album is not visited again; the other one goes on.
  EXPECT_EQ(started, (std::map<int, int>{{2, 6}})) << out;
  ASSERT_EQ(ended.count(2), 1u) << out;
  // The two of the earlier run were there; the other four are new.
  const struct {
    const std::string& line;
    int stored, notStored, added, there;
  } expected[] = {{ended[2], 4, 2, 4, 2}, {runEnded, 8, 4, 8, 4}};
  ASSERT_FALSE(runEnded.empty()) << out;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.line);
    EXPECT_EQ(key(e.line, "stored"), e.stored);
    EXPECT_EQ(key(e.line, "not_stored"), e.notStored);
    EXPECT_EQ(key(e.line, "not_finished"), 0);
    EXPECT_EQ(key(e.line, "new"), e.added);
    EXPECT_EQ(key(e.line, "there"), e.there);
    EXPECT_EQ(key(e.line, "gone"), 0);
  }
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(pics_.Path())) files += e.path().extension() == ".png";
  EXPECT_EQ(files, 12u);
}

// A download stopped by one Ctrl-C after some of its pictures: the pictures
// under way are stored, no other is begun, and the exit status is 130 (before:
// "Download finished" and 0).
TEST_F(CliInterruptTest, OneCtrlCStopsADownloadWithStatus130) {
  test::TestHttpServer server;
  std::atomic<int> asked{0};
  server.Server().Get(R"(/p/(\d+)\.png)", [this, &asked](const httplib::Request&, httplib::Response& res) {
    ++asked;
    std::this_thread::sleep_for(300ms);
    res.set_content(png_, "image/png");
  });
  server.Start();
  InstallScript("function onGetAlbums() AddOneAlbum('', 'Album') end\n"
                "function onGetPhotos() for k = 1, 12 do AddOnePhoto('', 'p' .. k, '', '" + server.Url("/p/") +
                "' .. k .. '.png') end end");
  test::ChildProcess& cli = Start({"--set", "maxtransfers=1", "download", "wait:x", "--dir", pics_.Path()});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() >= 2; }, 20s)) << cli.Err();
  Interrupt(cli, 1);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  int stored = 0;
  for (auto& e : fs::recursive_directory_iterator(pics_.Path())) {
    if (e.is_directory()) continue;
    EXPECT_EQ(e.path().extension(), ".png") << e.path();  // no partial file
    ++stored;
  }
  EXPECT_GE(stored, 1);
  EXPECT_LT(stored, 12);
}

// The first Ctrl-C of a download says how many pictures it waits for, and
// says it again when one of them has ended: three trickle in, the first and
// then the second are let through (the last line speaks of one picture).
// Before, nothing was said until the download ended.
TEST_F(CliInterruptTest, TheFirstCtrlCOfADownloadSaysHowManyPicturesItWaitsFor) {
  std::atomic<int> asked{0};
  std::atomic<bool> release{false}, releaseSecond{false};
  const std::string picture = test::FilledImage("PNG", 40, 40);
  test::RawTcpServer pictures([&](int fd) {
    const std::string head = test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    const bool first = head.find("/p1.png") != std::string::npos;
    if (first || head.find("/p2.png") != std::string::npos) {
      while (!(first ? release : releaseSecond) && !PeerGoneWithin(fd, 50)) {
      }
      test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                          std::to_string(picture.size()) + "\r\n\r\n" + picture);
      return;
    }
    if (!test::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 300\r\n\r\n"))
      return;
    Trickle(fd, "\x89PNG\r\n\x1a\n" + std::string(292, 'x'));
  });
  InstallScript("function onGetAlbums() AddOneAlbum('', 'Album') end\n"
                "function onGetPhotos() for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + pictures.Url("/p") +
                "' .. k .. '.png') end end");
  test::ChildProcess& cli =
      Start({"--set", "maxtransfers=3", "download", "wait:x", "--dir", pics_.Path()});
  ASSERT_TRUE(test::WaitFor([&] { return asked.load() >= 3; }, 20s)) << cli.Err();
  std::this_thread::sleep_for(200ms);
  cli.Signal(SIGINT);
  EXPECT_TRUE(cli.WaitForOutput("Stopping after the 3 pictures under way (Ctrl-C again to abandon them)\n"))
      << cli.Err();
  release = true;
  EXPECT_TRUE(cli.WaitForOutput("Stopping after the 2 pictures under way (Ctrl-C again to abandon them)\n"))
      << cli.Err();
  releaseSecond = true;
  EXPECT_TRUE(cli.WaitForOutput("Stopping after the picture under way (Ctrl-C again to abandon it)\n")) << cli.Err();
  Interrupt(cli, 1);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  // Each line's count is one the download had then: never more than three,
  // never one that went up again.
  int last = 4;
  const std::string err = cli.Err();
  const std::string said = "Stopping after the ";
  for (size_t at = err.find(said); at != std::string::npos; at = err.find(said, at + 1)) {
    if (!std::isdigit(static_cast<unsigned char>(err[at + said.size()]))) continue;
    const int n = std::stoi(err.substr(at + said.size()));
    EXPECT_LT(n, last) << err;
    EXPECT_GE(n, 1) << err;
    last = n;
  }
  EXPECT_EQ(last, 2) << err;
}

// A script stuck where nothing can reach it (a pattern match that would run
// for hours inside the Lua library): the second Ctrl-C still ends the process
// at once, with exit status 130.
TEST_F(CliInterruptTest, TheSecondCtrlCEndsEvenAScriptThatCannotBeReached) {
  InstallScript("function onGetAlbums() print('waiting') string.find(string.rep('a', 1000), '.-.-.-.-x') end");
  test::ChildProcess& cli = Start({"list", "wait:x"});
  ASSERT_TRUE(cli.WaitForOutput("waiting")) << cli.Err();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(Interrupt(cli, 2), 3s + 500ms);
  EXPECT_EQ(cli.ExitStatus(), 130) << cli.Err();
  EXPECT_NE(cli.Err().find("rivadov-cli: stopped at once"), std::string::npos) << cli.Err();
}

}  // namespace
}  // namespace rivadov
