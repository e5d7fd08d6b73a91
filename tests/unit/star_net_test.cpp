// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The network, process and file functions of `star`, called from Lua.
#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <QImage>
#include <atomic>
#include <map>
#include <condition_variable>
#include <mutex>
#include <set>
#include <filesystem>
#include <string_view>

#include "core/net_routines.h"
#include "platform/cookie_jar.h"
#include "platform/web_client.h"
#include "core/settings.h"
#include "script/script_host.h"
#include "support/compression.h"
#include "support/http_server.h"
#include "support/lua_eval.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Results = std::vector<std::string>;

class StarNetTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host_ = std::make_unique<ScriptHost>(*engine_);
    web::ResetCookieJarForTesting();
    ASSERT_TRUE(host_->OpenSiteScript(std::nullopt));
    L = host_->State();
    auto& s = server_.Server();
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/html"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=42; Path=/");
      res.set_content("ok", "text/html");
    });
    s.Get("/echo-cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("[" + req.get_header_value("Cookie") + "]", "application/octet-stream");
    });
    s.Post("/api", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "token=abc; Path=/");
      res.set_content(test::GzipCompress("got " + req.body), "application/octet-stream");
    });
    s.Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("raw", "application/octet-stream"); });
    server_.Start();
    Run("url = '" + server_.Url("") + "'; host = '" + server_.HostPort() + "'; home = '" + Home() + "'");
  }
  void TearDown() override {
    web::CloseThreadConnections();
    web::ResetCookieJarForTesting();
    host_.reset();
    EngineTest::TearDown();
  }
  Results Run(const std::string& code) { return test::Eval(L, code); }

  std::unique_ptr<ScriptHost> host_;
  lua_State* L = nullptr;
  test::TestHttpServer server_;
};

TEST_F(StarNetTest, MissingArgumentsGiveTheDocumentedDefaults) {
  const std::pair<const char*, Results> cases[] = {
      {"return star.gethtml()", {"nil"}},
      {"return star.gethtml({})", {"nil"}},
      {"return star.gethtmlex()", {"nil"}},
      {"return star.urldownload2str()", {"nil"}},
      {"return star.openurl()", {"false"}},
      {"return star.openurl('')", {"false"}},
      {"return star.exec()", {"false", "s:Invalid argument"}},
      {"return star.exec({})", {"false", "s:No such file or directory"}},
      {"return star.getfilesize()", {"n:0", "n:0"}},
      {"return star.getfilesize(home .. 'missing')", {"n:0", "n:0"}},
      {"return star.getimagesize()", {"n:-1", "n:-1"}},
      {"return star.getimagesizeurl()", {"n:-1", "n:-1"}},
      {"return star.sendhttpdata()", {"s:", "s:"}},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(Run(code), expected) << code;
  for (const char* alias : {"run", "createprocess", "open"})
    EXPECT_EQ(Run(std::string("return star.") + alias + "()"), (Results{"false", "s:Invalid argument"})) << alias;
}

TEST_F(StarNetTest, PagesCookiesAndPosts) {
  EXPECT_EQ(Run("return star.gethtml(url .. '/page')"), (Results{"s:hello"}));
  EXPECT_EQ(Run("return star.gethtml(url .. '/missing')"), (Results{"s:"}));
  // A cookie set by a gethtml answer goes with the next gethtmlex request.
  Run("star.gethtml(url .. '/set')");
  EXPECT_EQ(Run("return star.gethtmlex(host .. '/echo-cookie', 'http://ref/')"), (Results{"s:[sid=42]"}));
  EXPECT_EQ(Run("return star.gethtmlex('https://' .. host .. '/page')"), (Results{"s:"}));
  EXPECT_EQ(Run("return star.urldownload2str(url .. '/page')"), (Results{"s:hello"}));

  // Four strings: POST, inflated answer, first Set-Cookie; no cookies either way.
  EXPECT_EQ(Run("return star.sendhttpdata(host, '/api', 'X-A: 1', 'q=1')"), (Results{"s:got q=1", "s:token=abc; Path=/"}));
  EXPECT_EQ(Run("return star.gethtmlex(url .. '/echo-cookie')"), (Results{"s:[sid=42]"}));
  EXPECT_EQ(Run("return star.sendhttpdata(host, '/echo-cookie', '', '', 1, false)"), (Results{"s:[]", "s:"}));
  // Only the boolean false turns inflating off.
  const std::pair<const char*, Results> inflate[] = {
      {"return star.sendhttpdata(host, '/plain', '', '', 1, false)", {"s:raw", "s:"}},
      {"return star.sendhttpdata(host, '/plain', '', '', 1, nil)", {"s:", "s:"}},
      {"return star.sendhttpdata(host, '/plain', '', '', 1, 0)", {"s:", "s:"}},
      {"return star.sendhttpdata(host, '/plain', '', '', '1', 'false')", {"s:", "s:"}},
  };
  for (const auto& [code, expected] : inflate) EXPECT_EQ(Run(code), expected) << code;
}

TEST_F(StarNetTest, ExecStartsTheRightProgramWithTheRightArguments) {
  const std::string helper = Home() + "args.sh";
  test::WriteFileBytes(helper, "out=$1; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n");
  const std::string out = Home() + "args.txt";
  // In Lua: /bin/sh "<helper>" "<out>" "a b" "c\"d" e\f
  EXPECT_EQ(Run("return star.exec('/bin/sh \"' .. home .. 'args.sh\" \"' .. home .. 'args.txt\" \"a b\" \"c\\\\\"d\" e\\\\f')"),
            (Results{"true", "s:Success"}));
  EXPECT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(out) == "a b\nc\"d\ne\\f\n"; })) << test::ReadFileBytes(out);
  EXPECT_EQ(Run("return star.createprocess('rivadov-no-such-program --flag')"),
            (Results{"false", "s:No such file or directory"}));
}

TEST_F(StarNetTest, RunbatAndOpenurl) {
  EXPECT_EQ(Run("return star.runbat('echo ok > \"$(dirname \"$0\")/r.txt\"', home .. 'bat')"), (Results{"true"}));
  EXPECT_EQ(test::ReadFileBytes(Home() + "bat/r.txt"), "ok\n");
  EXPECT_FALSE(std::filesystem::exists(Home() + "bat/tempbat.bat"));

  const std::string out = Home() + "opened.txt";
  engine_->SetAddressOpener({"/bin/sh", "-c", "printf %s \"$1\" > \"$0\"", out});
  EXPECT_EQ(Run("return star.openurl('http://example.com/a', 'not a number')"), (Results{"true"}));
  EXPECT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(out) == "http://example.com/a"; }));
  engine_->SetAddressOpener({"rivadov-no-such-opener"});
  EXPECT_EQ(Run("return star.openurl('http://example.com/a', 1)"), (Results{"false"}));
}

TEST_F(StarNetTest, FileAndPictureSizes) {
  test::WriteFileBytes(Home() + "five.txt", "12345");
  EXPECT_EQ(Run("return star.getfilesize(home .. 'five.txt')"), (Results{"n:5", "n:0"}));
  // 5 GiB (sparse): the low and the high 32 bits.
  ASSERT_EQ(::truncate((Home() + "five.txt").c_str(), 5LL << 30), 0);
  EXPECT_EQ(Run("return star.getfilesize(home .. 'five.txt')"), (Results{"n:1073741824", "n:1"}));
  EXPECT_EQ(Run("return star.getfilesize(home)"), (Results{"n:0", "n:0"}));

  QImage image(40, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(QString::fromStdString(Home() + "tall.png"), "png"));
  EXPECT_EQ(Run("return star.getimagesize(home .. 'tall.png')"), (Results{"n:40", "n:600"}));
  test::WriteFileBytes(Home() + "text.txt", "hello");
  EXPECT_EQ(Run("return star.getimagesize(home .. 'text.txt')"), (Results{"n:-1", "n:-1"}));
}

// The size of a picture on the web comes from its first bytes: the request
// asks for them alone, and a server that sends a whole long answer anyway is
// not read to its end.
TEST_F(StarNetTest, PictureSizeOfAnAddressFromItsFirstBytes) {
  QImage image(1800, 1350, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(QString::fromStdString(Home() + "wide.jpg"), "jpg"));
  const std::string jpeg = test::ReadFileBytes(Home() + "wide.jpg");
  std::string range;
  // The JPEG followed by zeros up to 256 MiB, whatever the Range says.
  constexpr std::size_t kEndless = 256u << 20;
  std::atomic<std::size_t> sent{0};
  test::TestHttpServer server;
  auto& s = server.Server();
  s.Get("/wide.jpg", [&](const httplib::Request& req, httplib::Response& res) {
    range = req.get_header_value("Range");
    res.set_content(jpeg, "image/jpeg");
  });
  s.Get("/endless.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kEndless, "image/jpeg", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      static const std::string zeros(65536, '\0');
      const std::string_view piece = offset < jpeg.size() ? std::string_view(jpeg).substr(offset)
                                                          : std::string_view(zeros).substr(0, kEndless - offset);
      sent = offset + piece.size();
      return sink.write(piece.data(), piece.size());
    });
  });
  s.Get("/page.html", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html></html>", "text/html"); });
  s.Get("/gone.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  Run("pics = '" + server.Url("") + "'");

  EXPECT_EQ(Run("return star.getimagesizeurl(pics .. '/wide.jpg')"), (Results{"n:1800", "n:1350"}));
  EXPECT_EQ(range, "bytes=0-" + std::to_string(kPictureHeadBytes - 1));
  EXPECT_EQ(Run("return star.getimagesizeurl(pics .. '/endless.jpg')"), (Results{"n:1800", "n:1350"}));
  EXPECT_LT(sent.load(), kEndless) << "the answer was read to its end";
  // Several at once: a width list and a height list in the addresses' order.
  EXPECT_EQ(Run("local w, h = star.getimagesizeurls({pics .. '/wide.jpg', pics .. '/gone.jpg', pics .. '/endless.jpg'}) "
                "return #w, w[1], h[1], w[2], h[2], w[3], h[3]"),
            (Results{"n:3", "n:1800", "n:1350", "n:-1", "n:-1", "n:1800", "n:1350"}));
  EXPECT_EQ(Run("return star.getimagesizeurls('x')"), (Results{"nil"}));
  const char* unknown[] = {"/page.html", "/gone.jpg", "/nothing-here"};
  for (const char* path : unknown)
    EXPECT_EQ(Run(std::string("return star.getimagesizeurl(pics .. '") + path + "')"), (Results{"n:-1", "n:-1"})) << path;
}

// Several pages at once: in the list's order, each as gethtml gives it, never
// more at once than the per-host limit, on connections kept for the next call.
TEST_F(StarNetTest, SeveralPagesAtOnceWithinThePerHostLimit) {
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 3));
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, most = 0, arrived = 0;
  std::set<std::string> connections;  // the client ports the pages came on
  bool hold = true;                   // pages wait until their group of 3 is under way
  test::TestHttpServer server;
  server.Server().new_task_queue = [] { return new httplib::ThreadPool(8); };
  server.Server().Get(R"(/p/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    connections.insert(std::to_string(req.remote_port));
    most = std::max(most, ++running);
    const int group = arrived++ / 3;
    changed.notify_all();
    // Held until the three pages of its group have come: pages that came one
    // after another would never be held together (and fail by their wait).
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return !hold || arrived >= (group + 1) * 3; });
    --running;
    res.set_content("page " + std::string(req.matches[1]), "text/html");
  });
  server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  Run("site = '" + server.Url("") + "'");
  EXPECT_EQ(Run("local t = {} for i = 1, 9 do t[i] = site .. '/p/' .. i end "
                "local pages = star.gethtmls(t) return #pages, pages[1], pages[5], pages[9]"),
            (Results{"n:9", "s:page 1", "s:page 5", "s:page 9"}));
  EXPECT_EQ(most, 3) << "pages at once";
  const size_t firstCall = connections.size();
  EXPECT_LE(firstCall, 3u);
  // A second call goes on the same connections.
  EXPECT_EQ(Run("return star.gethtmls({site .. '/p/1', site .. '/p/2', site .. '/p/3'})[3]"), (Results{"s:page 3"}));
  EXPECT_EQ(connections.size(), firstCall) << "the threads kept their connections";
  {
    std::lock_guard lock(mutex);
    hold = false;
  }
  // A page that fails is the empty text in its place; the failure is named.
  EXPECT_EQ(Run("local p = star.gethtmls({'nonsense://x', site .. '/p/9', site .. '/missing'}) return #p, p[1], p[2], p[3]"),
            (Results{"n:3", "s:", "s:page 9", "s:"}));
  EXPECT_NE(host_->TakeLastPageFailure().find("404"), std::string::npos);
  EXPECT_EQ(Run("return star.gethtmls()"), (Results{"nil"}));
  EXPECT_EQ(Run("return #star.gethtmls({})"), (Results{"n:0"}));
}

// Pages asked for ahead: prefetch returns while they are under way, and
// gethtml takes each page that came (waiting for it) without asking again.
TEST_F(StarNetTest, PagesAskedForAheadAreTakenByGethtml) {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int arrived = 0;
  std::map<std::string, int> asked;
  test::TestHttpServer server;
  server.Server().Get(R"(/ahead/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    ++asked[req.matches[1]];
    ++arrived;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    res.set_content("ahead " + std::string(req.matches[1]), "text/html");
  });
  server.Start();
  Run("site = '" + server.Url("") + "'");
  EXPECT_EQ(Run("return star.prefetch({site .. '/ahead/1', site .. '/ahead/2'})"), (Results{}));
  {
    // Both are under way at the server while the script goes on.
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 2; }));
    open = true;
    changed.notify_all();
  }
  EXPECT_EQ(Run("return star.gethtml(site .. '/ahead/2'), star.gethtml(site .. '/ahead/1')"),
            (Results{"s:ahead 2", "s:ahead 1"}));
  // Taken once: the next gethtml asks the site again.
  EXPECT_EQ(Run("return star.gethtml(site .. '/ahead/1')"), (Results{"s:ahead 1"}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(asked, (std::map<std::string, int>{{"1", 2}, {"2", 1}}));
}

}  // namespace
}  // namespace rivadov
