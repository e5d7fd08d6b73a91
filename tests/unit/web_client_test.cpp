// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The web client against in-process servers on 127.0.0.1: statuses, redirects,
// bodies, the shared cookie jar and its file, time-outs and bad input.
#include "platform/web_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/cookie_jar.h"
#include "platform/files.h"
#include "platform/set_cookie.h"
#include "support/http_server.h"
#include "support/sandbox.h"
#include "support/small_disk.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;
using test::RawTcpServer;
using test::TestHttpServer;

class WebClientTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    test::BypassProxiesForLoopback();
    web::ResetCookieJarForTesting();
    auto& s = server_.Server();
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(256 * 1024, 'b'), "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "keep=1; Max-Age=3600; Path=/");
      res.set_header("Set-Cookie", "session=2; Path=/");
      res.set_content("set", "text/plain");
    });
    s.Get("/echo-cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string text = req.method + "|" + req.body + "|" + req.get_header_value("Content-Type") + "|" +
                         (req.has_header("Expect") ? "expect" : "") + "|" + req.get_header_value("X-One") + "|" +
                         req.get_header_value("Accept");
      res.set_content(text, "text/plain");
    });
    server_.Start();
  }
  void TearDown() override {
    web::CloseThreadConnections();  // lets the server stop at once
    hooks_.SetTimeoutCap(std::nullopt);
    hooks_.SetObserver(nullptr);
    web::ResetCookieJarForTesting();
    SandboxTest::TearDown();
  }

  web::Response Get(const std::string& url, web::CookiePolicy cookies = web::CookiePolicy::kShared) {
    web::Request request;
    request.hooks = &hooks_;
    request.url = url;
    request.cookies = cookies;
    return web::Perform(request);
  }
  std::string JarFile() const { return Home() + "cookies.txt"; }

  TestHttpServer server_;
  // The caps and observer of this test's requests (a program hands out its own).
  web::RequestHooks hooks_;
};

TEST_F(WebClientTest, AnswersCarryStatusHeadersAndBody) {
  web::Response ok = Get(server_.Url("/page"));
  EXPECT_EQ(ok.code, web::kOk);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "hello");
  EXPECT_EQ(ok.Header("content-TYPE").value_or(""), "text/plain");
  EXPECT_EQ(ok.ContentLength(), 5);

  // A status of 400 or more is still a whole answer; the caller decides.
  web::Response missing = Get(server_.Url("/missing"));
  EXPECT_EQ(missing.code, web::kOk);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "not here");
}

TEST_F(WebClientTest, RedirectsAreFollowedUnlessTheRequestSaysNo) {
  web::Response followed = Get(server_.Url("/redirect"));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "hello");
  EXPECT_EQ(followed.effectiveUrl, server_.Url("/page"));

  web::Request request;
  request.url = server_.Url("/redirect");
  request.followRedirects = false;
  web::Response kept = web::Perform(request);
  EXPECT_EQ(kept.code, web::kOk);
  EXPECT_EQ(kept.status, 302);
  EXPECT_EQ(kept.Header("Location").value_or(""), "/page");

  // An endless chain stops after ten redirects.
  web::Response loop = Get(server_.Url("/loop"));
  EXPECT_EQ(loop.code, web::kDownloadFailure);
  EXPECT_LE(server_.RequestCount(), 3 + 11);
}

TEST_F(WebClientTest, BadAddressesAreRefusedWithoutTraffic) {
  const char* cases[] = {"",
                         "   ",
                         "not an address",
                         "127.0.0.1/page",
                         "ftp://127.0.0.1/file",
                         "file:///etc/passwd",
                         "http://",
                         "http://[::1",
                         "http://127.0.0.1:99999/",
                         "gopher://127.0.0.1/"};
  for (const char* url : cases) {
    web::Response r = Get(url);
    EXPECT_EQ(r.code, web::kInvalidArgument) << url;
    EXPECT_EQ(r.status, 0) << url;
  }
  EXPECT_EQ(server_.RequestCount(), 0);

  // A refused connection is a download failure, not an invalid argument.
  web::Response refused = Get("http://127.0.0.1:1/");
  EXPECT_EQ(refused.code, web::kDownloadFailure);
}

TEST_F(WebClientTest, SplitUrlGivesSchemeHostPortAndObjectPath) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://example.com", "http", "example.com", 80, "/"},
      {"HTTP://Example.com:8080/a/b?x=1&y=2#top", "http", "Example.com", 8080, "/a/b?x=1&y=2"},
      {"https://example.com/a b", "https", "example.com", 443, "/a%20b"},
      {"ftp://example.com/f.txt", "ftp", "example.com", 21, "/f.txt"},
  };
  for (const Case& c : cases) {
    auto parts = web::SplitUrl(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
  for (const char* bad : {"example.com/x", "127.0.0.1:8080/x", "", "http://[::1", "http://h:70000/"})
    EXPECT_FALSE(web::SplitUrl(bad)) << bad;
}

TEST_F(WebClientTest, UnsafeAddressBytesAreEscaped) {
  EXPECT_EQ(web::EscapeUnsafeUrlBytes("  http://h/a b\xB0\xA1?q=\x7F\r\n"), "http://h/a%20b%B0%A1?q=%7F");
  EXPECT_EQ(web::EscapeUnsafeUrlBytes("http://h/%41%20"), "http://h/%41%20");  // escapes stay as they are

  server_.Server().Get("/a b", [](const httplib::Request&, httplib::Response& res) { res.set_content("spaced", "text/plain"); });
  EXPECT_EQ(Get(server_.Url("/a b")).body, "spaced");
}

TEST_F(WebClientTest, HeaderLinesFirstOfANameWinsAndCanRemoveOrEmpty) {
  std::string head;
  RawTcpServer recorder([&head](int fd) {
    head = RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  web::Request request;
  request.url = recorder.Url("/headers");
  request.headers = {"X-One: first", "x-one: second", "Accept:", "X-Empty;", "broken line", "Bad\r\nInjected: 1"};
  request.userAgent = "agent/1";
  request.referer = "http://from.example/";
  ASSERT_EQ(web::Perform(request).status, 200);
  EXPECT_EQ(head.rfind("GET /headers HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nX-One: first\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("second"), std::string::npos) << head;
  EXPECT_EQ(head.find("Accept"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Empty:\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("broken"), std::string::npos) << head;
  EXPECT_EQ(head.find("Injected"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: agent/1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nReferer: http://from.example/\r\n"), std::string::npos) << head;
}

TEST_F(WebClientTest, BodiesAreSentWithTheirMethodAndNoAddedContentType) {
  web::Request request;
  request.url = server_.Url("/echo");
  request.body = std::string(2000, 'b');  // long enough for a client to ask "Expect: 100-continue"
  request.headers = {"X-One: 1"};
  web::Response r = web::Perform(request);
  EXPECT_EQ(r.body, "POST|" + std::string(2000, 'b') + "|||1|*/*");

  request.body = "a=1";
  request.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: text/html"};
  EXPECT_EQ(web::Perform(request).body, "POST|a=1|application/x-www-form-urlencoded|||text/html");
}

TEST_F(WebClientTest, SharedRequestsSendAndKeepCookiesOthersNeither) {
  // A request without cookies keeps none of the answer's.
  Get(server_.Url("/set"), web::CookiePolicy::kNone);
  EXPECT_TRUE(web::ListCookies().empty());
  EXPECT_EQ(Get(server_.Url("/echo-cookie")).body, "");

  Get(server_.Url("/set"));
  EXPECT_EQ(web::ListCookies().size(), 2u);
  const std::string sent = Get(server_.Url("/echo-cookie")).body;
  EXPECT_NE(sent.find("keep=1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("session=2"), std::string::npos) << sent;
  EXPECT_EQ(Get(server_.Url("/echo-cookie"), web::CookiePolicy::kNone).body, "");
}

// A cookie of a recorded answer (a resumed run's listing, a replay) enters the
// jar as the live answer's did, by the rules of libcurl's own cookie engine:
// the public suffix list, the domain and path rules, Secure and the name
// prefixes. Each case is answered live (through a proxy, so that the transfer
// sees the site's own host name) and replayed, from the same jar, and the two
// jars must be alike.
TEST_F(WebClientTest, ACookieOfARecordedAnswerIsKeptAsTheLiveAnswersWas) {
  struct Case {
    std::string url;
    std::vector<std::string> values;  // the answer's Set-Cookie headers
    std::vector<web::Cookie> before;  // in the jar before the answer
  };
  const std::int64_t later = std::time(nullptr) + 3600;
  web::Cookie secureOne;
  secureOne.domain = "shop.co.uk";
  secureOne.includeSubdomains = true;
  secureOne.secure = true;
  secureOne.name = "sid";
  secureOne.value = "secure";
  secureOne.expires = later;
  const std::string page = "http://www.shop.co.uk/x/page.html";
  std::vector<Case> cases = {
      {page, {"sid=1"}},
      {page, {"sid=1; Domain=co.uk"}},
      {page, {"sid=1; Domain=.CO.UK"}},
      {page, {"sid=1; Domain=uk"}},
      {page, {"sid=1; Domain=shop.co.uk"}},
      {page, {"sid=1; Domain=.Shop.Co.Uk"}},
      {page, {"sid=1; Domain=www.shop.co.uk"}},
      {page, {"sid=1; Domain=other.co.uk"}},
      {page, {"sid=1; Domain=hop.co.uk"}},
      {"http://shop.github.io/", {"sid=1; Domain=github.io"}},
      {"http://a.b.example.com/", {"sid=1; Domain=example.com"}},
      {"http://a.b.example.com/", {"sid=1; Domain=com"}},
      {"http://10.0.0.1/a/b", {"sid=1; Domain=10.0.0.1"}},
      {"http://10.0.0.1/a/b", {"sid=1; Domain=0.0.1"}},
      {"http://10.0.0.1/a/b", {"sid=1"}},
      {page, {"sid=1; Path=/y"}},
      {page, {"sid=1; Path=/y/"}},
      {page, {"sid=1; Path=y"}},
      {page, {"sid=1; Path=\"/q\""}},
      {page, {"sid=1; Path=/p; Path=/q"}},
      {"http://www.shop.co.uk/", {"sid=1"}},
      {"http://www.shop.co.uk/a/b/c?d=/e/f", {"sid=1"}},
      {page, {"sid=1; Secure"}},
      {page, {"__Secure-sid=1; Secure"}},
      {page, {"__Host-sid=1; Secure; Path=/"}},
      {page, {"sid=1; HttpOnly"}},
      {page, {" sid = a=b ; httponly"}},
      {page, {"sid=1; Max-Age=600"}},
      {page, {"sid=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT"}},
      {page, {"sid=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Max-Age=60"}},
      {page, {"sid=1; Max-Age=0"}},
      {page, {"sid=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT"}},
      {page, {"sid=a\x01" "b"}},
      {page, {"s\x7f" "id=1"}},
      {page, {"sid=" + std::string(5000, 'v')}},
      {page, {std::string(5000, 'n') + "=1"}},
      {page, {"=1"}},
      {page, {"sid"}},
      {page, {"sid="}},
      {page, {"sid=1; Domain="}},
      {page, {"sid=\"quoted\""}},
      {page, {"sid=2"}, {secureOne}},
      {page, {"sid=2; Domain=shop.co.uk"}, {secureOne}},
      {page, {"other=2"}, {secureOne}},
      {page, {"SID=2; Domain=shop.co.uk"}, {secureOne}},
      {page, {"sid=2; Domain=shop.co.uk; Path=/login"}, {secureOne}},
      {page, {"__secure-sid=1"}},
      {page, {"__host-sid=1"}},
      {page, {"__Secure-sid=1"}},
      {page, {"sid=1; Domain=."}},
      {page, {"sid=1; Max-Age=abc"}},
      {page, {"sid=1; Max-Age=-5"}},
      {page, {"sid=1; Max-Age=60xyz"}},
      {page, {"sid=1; Max-Age=\"60\""}},
      {page, {"sid=1; Max-Age=99999999999"}},
      {page, {"sid=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT"}},
      {page, {"sid=1; Expires=garbage"}},
      {page, {"sid=1; Max-Age=60; Expires=Wed, 21 Oct 2037 07:28:00 GMT"}},
      {page, {"sid=1; Secure=; HttpOnly="}},
      {page, {"sid=1; HttpOnly=yes"}},
      {page, {"sid=1;Path=/z;Domain=shop.co.uk"}},
      {page, {"sid=a b c"}},
      {page, {"s d=1"}},
      {page, {"sid=1; Domain=shop.co.uk."}},
      {"http://WWW.Shop.CO.uk/x/page.html", {"sid=1"}},
      {"http://localhost:PORT/x/page.html", {"sid=1; Secure", "__Host-h=1; Secure; Path=/", "__Host-d=1; Secure; Path=/; Domain=localhost"}},
      {"http://127.0.0.1:PORT/x/page.html", {"sid=1; Secure"}},
      {"http://intranet/x/page.html", {"sid=1; Domain=intranet"}},
      {page, {"sid=" + std::string(4000, 'v')}},
      {page, {std::string(100, 'n') + "=" + std::string(3996, 'v')}},
      {page, {std::string(100, 'n') + "=" + std::string(3997, 'v')}},
      {page, {"sid=" + std::string(4094, 'v')}},
      {page, {"sid=" + std::string(4093, 'v')}},
      {page, {"sid=1; Path=/" + std::string(4990, 'p')}},
      {page, {"a=1", "b=2; Domain=co.uk", "c=3"}},
      {page, std::vector<std::string>(60, "")},
  };
  for (size_t i = 0; i < 60; ++i) cases.back().values[i] = "n" + std::to_string(i) + "=" + std::to_string(i);
  // Whole header lines about libcurl's limit: the cookie, then a long unknown attribute.
  for (size_t length : {4996, 4997, 4998, 4999}) {
    std::string value = "sid=1; a=" + std::string(3000, 'a') + "; b=";
    value += std::string(length - value.size(), 'b');
    cases.push_back({page, {value}});
  }
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> answers;  // "case=N" -> Set-Cookie values
  test::RawTcpServer proxy([&](int fd) {
    const std::string head = RawTcpServer::ReadRequestHead(fd);
    const size_t at = head.find("case=");
    std::string reply = "HTTP/1.1 200 OK\r\n";
    if (at != std::string::npos) {
      std::lock_guard lock(mutex);
      for (const std::string& value : answers[head.substr(at, head.find_first_of(" &", at) - at)])
        reply += "Set-Cookie: " + value + "\r\n";
    }
    RawTcpServer::SendAll(fd, reply + "Content-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  auto sorted = [] {
    std::vector<web::Cookie> jar = web::ListCookies();
    std::sort(jar.begin(), jar.end(), [](const web::Cookie& a, const web::Cookie& b) {
      return std::tie(a.domain, a.path, a.name) < std::tie(b.domain, b.path, b.name);
    });
    return jar;
  };
  auto show = [](const std::vector<web::Cookie>& jar) {
    std::string text;
    for (const web::Cookie& c : jar)
      text += c.domain + (c.includeSubdomains ? " (and below)" : "") + " " + c.path + (c.secure ? " secure" : "") +
              (c.httpOnly ? " httponly" : "") + (c.expires ? " expires" : "") + " " + c.name + "=" + c.value.substr(0, 20) + "\n";
    return text;
  };
  int number = 0;
  for (Case& c : cases) {
    if (const size_t port = c.url.find("PORT"); port != std::string::npos)
      c.url.replace(port, 4, std::to_string(proxy.Port()));
    const std::string tag = "case=" + std::to_string(++number);
    const std::string url = c.url + (c.url.find('?') == std::string::npos ? "?" : "&") + tag;
    SCOPED_TRACE(url + " " + c.values[0].substr(0, 60));
    {
      std::lock_guard lock(mutex);
      answers[tag] = c.values;
    }
    web::ClearCookies(false);
    for (const web::Cookie& cookie : c.before) ASSERT_TRUE(web::SetCookie(cookie, false));
    web::Request request;
    request.url = url;
    request.proxy.kind = ProxySetting::kHttp;
    request.proxy.host = "127.0.0.1";
    request.proxy.port = proxy.Port();
    ASSERT_EQ(web::Perform(request).status, 200);
    const std::vector<web::Cookie> live = sorted();

    web::ClearCookies(false);
    for (const web::Cookie& cookie : c.before) ASSERT_TRUE(web::SetCookie(cookie, false));
    web::StoreSetCookies(url, c.values);
    const std::vector<web::Cookie> replayed = sorted();
    bool alike = live.size() == replayed.size();
    for (size_t i = 0; alike && i < live.size(); ++i) {
      const web::Cookie &a = live[i], &b = replayed[i];
      alike = a.domain == b.domain && a.includeSubdomains == b.includeSubdomains && a.path == b.path &&
              a.secure == b.secure && a.httpOnly == b.httpOnly && a.name == b.name && a.value == b.value &&
              std::llabs(a.expires - b.expires) <= 2;
    }
    EXPECT_TRUE(alike) << "live:\n" << show(live) << "replayed:\n" << show(replayed);
  }
}

TEST_F(WebClientTest, CookiesWithAnExpirySurviveARestartThroughTheJarFile) {
  Get(server_.Url("/set"));
  ASSERT_TRUE(FileExists(JarFile()));
  struct stat st {};
  ASSERT_EQ(::stat(JarFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = test::ReadFileBytes(JarFile());
  EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File", 0), 0u) << text;
  EXPECT_NE(text.find("\tkeep\t1"), std::string::npos) << text;
  EXPECT_EQ(text.find("session"), std::string::npos) << text;  // session cookies end with the process

  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Home())) files += entry.path().filename().string().find("cookies") == 0;
  EXPECT_EQ(files, 1);

  web::ResetCookieJarForTesting();  // as a new start of the program
  EXPECT_EQ(Get(server_.Url("/echo-cookie")).body, "keep=1");
}

TEST_F(WebClientTest, JarFunctionsListSetDeleteAndTellListeners) {
  std::atomic<int> heard{0};
  int id = web::AddCookieListener([&heard] { ++heard; });

  web::Cookie c;
  c.domain = "127.0.0.1";
  c.name = "token";
  c.value = "abc";
  c.expires = std::time(nullptr) + 3600;
  ASSERT_TRUE(web::SetCookie(c));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(Get(server_.Url("/echo-cookie")).body, "token=abc");

  auto list = web::ListCookies();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].domain, "127.0.0.1");
  EXPECT_EQ(list[0].path, "/");
  EXPECT_EQ(list[0].value, "abc");
  EXPECT_EQ(list[0].expires, c.expires);

  // A transfer that receives cookies tells the listeners too.
  Get(server_.Url("/set"));
  EXPECT_EQ(heard, 2);

  c.value = "def";
  ASSERT_TRUE(web::SetCookie(c, /*notify=*/false));
  EXPECT_EQ(heard, 2);
  EXPECT_NE(Get(server_.Url("/echo-cookie")).body.find("token=def"), std::string::npos);

  // A removal (a log-out) reaches the file at once, within the second the
  // once-a-second limit would otherwise hold it back.
  EXPECT_NE(test::ReadFileBytes(JarFile()).find("token"), std::string::npos);
  EXPECT_TRUE(web::DeleteCookie(c));
  EXPECT_EQ(test::ReadFileBytes(JarFile()).find("token"), std::string::npos);
  EXPECT_FALSE(web::DeleteCookie(c));  // gone already
  EXPECT_EQ(Get(server_.Url("/echo-cookie")).body.find("token"), std::string::npos);

  // A cookie set within the second is written at shut-down; clearing the jar
  // is written at once.
  c.name = "later";
  ASSERT_TRUE(web::SetCookie(c));
  EXPECT_EQ(test::ReadFileBytes(JarFile()).find("later"), std::string::npos);
  web::ShutdownWebClient();
  EXPECT_NE(test::ReadFileBytes(JarFile()).find("later"), std::string::npos);
  web::ClearCookies();
  EXPECT_TRUE(web::ListCookies().empty());
  EXPECT_EQ(test::ReadFileBytes(JarFile()).find("later"), std::string::npos);
  web::RemoveCookieListener(id);

  web::Cookie bad;
  bad.domain = "example.com";
  bad.name = "a\tb";
  EXPECT_FALSE(web::SetCookie(bad));
  bad.name.clear();
  EXPECT_FALSE(web::SetCookie(bad));
}

TEST_F(WebClientTest, JarFileTakesOverCookiesAnotherCopyWroteAndIgnoresGarbage) {
  const std::int64_t later = std::time(nullptr) + 3600;
  web::Cookie mine;
  mine.domain = "mine.example";
  mine.name = "m";
  mine.value = "1";
  mine.expires = later;
  ASSERT_TRUE(web::SetCookie(mine));
  ASSERT_TRUE(web::SaveCookieJar());

  // Another running copy writes its own cookie (and some garbage) to the file.
  std::string text = test::ReadFileBytes(JarFile());
  text += "other.example\tFALSE\t/\tFALSE\t" + std::to_string(later) + "\to\t2\n";
  text += "garbage without tabs\n\x01\x02\xff\n.short\tTRUE\n";
  test::WriteFileBytes(JarFile(), text);

  web::Cookie more = mine;
  more.name = "n";
  ASSERT_TRUE(web::SetCookie(more));
  ASSERT_TRUE(web::SaveCookieJar());
  const std::string saved = test::ReadFileBytes(JarFile());
  EXPECT_NE(saved.find("\to\t2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\tm\t1"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\tn\t1"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("garbage"), std::string::npos) << saved;
  EXPECT_EQ(web::ListCookies().size(), 3u);

  // A cookie this copy deleted does not come back from the file.
  EXPECT_TRUE(web::DeleteCookie(mine));
  ASSERT_TRUE(web::SaveCookieJar());
  EXPECT_EQ(test::ReadFileBytes(JarFile()).find("\tm\t1"), std::string::npos);

  // Loading a garbled file keeps its good lines.
  web::ResetCookieJarForTesting();
  EXPECT_EQ(web::ListCookies().size(), 2u);
}

// The jar's file is used only when it is the person's own: at a link (even
// to nothing), a FIFO, a second name of another file, another user's file or
// one others may change, the jar neither reads nor writes (cookies live until
// the program ends), never follows the link or waits on the FIFO, and says why.
TEST_F(WebClientTest, TheJarFileIsUsedOnlyWhenItIsThePersonsOwn) {
  const std::int64_t later = std::time(nullptr) + 3600;
  const std::string elsewhere = Home() + "elsewhere.txt";
  const std::string planted = "# Netscape HTTP Cookie File\nplanted.example\tFALSE\t/\tFALSE\t" +
                              std::to_string(later) + "\tplanted\t1\n";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"link to a jar",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         std::filesystem::create_symlink(elsewhere, JarFile());
       }},
      {"link to nothing", [&] { std::filesystem::create_symlink(elsewhere, JarFile()); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(JarFile().c_str(), 0600), 0); }},
      {"hard link",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         std::filesystem::create_hard_link(elsewhere, JarFile());
       }},
      {"others may change it",
       [&] {
         test::WriteFileBytes(JarFile(), planted);
         ASSERT_EQ(::chmod(JarFile().c_str(), 0666), 0);
       }},
      {"another user's",
       [&] {
         test::WriteFileBytes(JarFile(), planted);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(JarFile().c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(JarFile().c_str(), 0660), 0);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    web::ResetCookieJarForTesting();
    std::filesystem::remove(JarFile());
    std::filesystem::remove(elsewhere);
    c.make();
    web::ResetCookieJarForTesting();  // as a new start of the program
    const bool existed = std::filesystem::exists(elsewhere);
    struct stat st {};
    ASSERT_EQ(::lstat(JarFile().c_str(), &st), 0);
    const std::string why = web::CookieJarFileRefusal();
    EXPECT_NE(why.find("remove"), std::string::npos) << why;
    EXPECT_TRUE(web::ListCookies().empty());  // nothing read (and no wait on a FIFO)
    web::Cookie mine;
    mine.domain = "mine.example";
    mine.name = "m";
    mine.value = "1";
    mine.expires = later;
    ASSERT_TRUE(web::SetCookie(mine));
    EXPECT_FALSE(web::SaveCookieJar());
    EXPECT_EQ(web::ListCookies().size(), 1u);  // kept in memory
    EXPECT_EQ(std::filesystem::exists(elsewhere), existed);
    if (existed) {
      EXPECT_EQ(test::ReadFileBytes(elsewhere), planted);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(JarFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino);
    EXPECT_EQ(after.st_mode, st.st_mode);
  }
  web::ResetCookieJarForTesting();
  std::filesystem::remove(JarFile());
  EXPECT_EQ(web::CookieJarFileRefusal(), "");
}

// A person saves a browser's cookies to the file (a new one, and a new value
// of one the jar has): a reload takes them into the jar and counts the
// intake; the jar's own writes and an unchanged file bring nothing.
TEST_F(WebClientTest, ReloadingTheJarFileTakesCookiesSomeoneElseWrote) {
  const std::int64_t later = std::time(nullptr) + 3600;
  web::Cookie mine;
  mine.domain = "shop.example";
  mine.name = "visit";
  mine.value = "1";
  mine.expires = later;
  ASSERT_TRUE(web::SetCookie(mine));
  ASSERT_TRUE(web::SaveCookieJar());
  const std::uint64_t before = web::CookiesTakenFromFile();
  EXPECT_FALSE(web::ReloadCookieJarFile());  // the file is the jar's own
  const std::optional<std::string> stamp = FileChangeStamp(JarFile());
  ASSERT_TRUE(stamp.has_value());

  std::string text = test::ReadFileBytes(JarFile());
  text += "shop.example\tFALSE\t/\tFALSE\t" + std::to_string(later) + "\tclearance\tpassed\n";
  text += "shop.example\tFALSE\t/\tFALSE\t" + std::to_string(later) + "\tvisit\t2\n";
  test::WriteFileBytes(JarFile() + ".new", text);
  std::filesystem::rename(JarFile() + ".new", JarFile());
  EXPECT_NE(FileChangeStamp(JarFile()), stamp);
  EXPECT_TRUE(web::ReloadCookieJarFile());
  EXPECT_EQ(web::CookiesTakenFromFile(), before + 1);
  std::map<std::string, std::string> jar;
  for (const web::Cookie& c : web::ListCookies()) jar[c.name] = c.value;
  EXPECT_EQ(jar, (std::map<std::string, std::string>{{"clearance", "passed"}, {"visit", "2"}}));
  EXPECT_FALSE(web::ReloadCookieJarFile());  // nothing new since
  EXPECT_EQ(web::CookiesTakenFromFile(), before + 1);
  EXPECT_FALSE(FileChangeStamp(JarFile() + ".missing").has_value());
}

TEST_F(WebClientTest, ThreadsShareTheJarSafely) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        web::Request request;
        request.url = server_.Url("/set");
        if (web::Perform(request).status == 200) ++ok;
        web::Cookie c;
        c.domain = "t" + std::to_string(t) + ".example";
        c.name = "n" + std::to_string(i);
        c.value = "v";
        web::SetCookie(c, false);
        web::ListCookies();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok, 100);
  EXPECT_EQ(web::ListCookies().size(), 2u + 4 * 25);
}

TEST_F(WebClientTest, ASessionReusesItsConnection) {
  web::Session session;
  web::Request request;
  request.url = server_.Url("/page");
  EXPECT_EQ(session.Perform(request).connectionsOpened, 1);
  EXPECT_EQ(session.Perform(request).connectionsOpened, 0);
  // The free functions keep a session per thread as well.
  web::Perform(request);
  EXPECT_EQ(web::Perform(request).connectionsOpened, 0);
}

TEST_F(WebClientTest, RequestsLeaveNoLibcurlMemoryBehind) {
  // One session, many requests over its kept connection: whatever libcurl holds
  // after the first few (connection, caches) stays the same, whether the session
  // uses the jar, no cookies, or switches between the two.
  using web::CookiePolicy;
  const std::vector<std::vector<CookiePolicy>> patterns = {
      {CookiePolicy::kShared}, {CookiePolicy::kNone}, {CookiePolicy::kShared, CookiePolicy::kNone}};
  for (const auto& pattern : patterns) {
    web::Session session;
    web::Request request;
    request.url = server_.Url("/page");
    auto run = [&](int times) {
      for (int i = 0; i < times; ++i) {
        request.cookies = pattern[i % pattern.size()];
        ASSERT_EQ(session.Perform(request).status, 200);
      }
    };
    run(4);
    const long before = web::CurlBlocksHeldForTesting();
    run(60);
    EXPECT_LT(web::CurlBlocksHeldForTesting() - before, 10) << "pattern of " << pattern.size();
  }
  // Cookies still travel both ways through a session that keeps reusing its handle.
  web::Session session;
  web::Request request;
  for (int i = 0; i < 3; ++i) {
    request.url = server_.Url("/set");
    session.Perform(request);
    request.url = server_.Url("/echo-cookie");
    EXPECT_NE(session.Perform(request).body.find("keep=1"), std::string::npos) << i;
  }
}

TEST_F(WebClientTest, LongBodiesArriveWholeWithAndWithoutLength) {
  const std::size_t size = 9 * 1024 * 1024 + 17;
  auto byteAt = [](std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4096) % 26); };
  std::string expected(size, '\0');
  for (std::size_t i = 0; i < size; ++i) expected[i] = byteAt(i);
  server_.Server().Get("/known", [&](const httplib::Request&, httplib::Response& res) { res.set_content(expected, "application/octet-stream"); });
  server_.Server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= size) {
        sink.done();
        return true;
      }
      std::size_t n = std::min<std::size_t>(100000, size - offset);
      sink.write(expected.data() + offset, n);
      return true;
    });
  });
  web::Response known = Get(server_.Url("/known"));
  EXPECT_EQ(known.ContentLength(), static_cast<std::int64_t>(size));
  EXPECT_TRUE(known.body == expected);
  web::Response chunked = Get(server_.Url("/chunked"));
  EXPECT_EQ(chunked.ContentLength(), -1);
  EXPECT_EQ(chunked.body.size(), size);
  EXPECT_TRUE(chunked.body == expected);

  // Stored as a file, in pieces gathered into large writes: the same bytes,
  // with and without a look at the head first.
  for (const char* path : {"/known", "/chunked"})
    for (const bool withHeadCheck : {false, true}) {
      SCOPED_TRACE(std::string(path) + (withHeadCheck ? " with a head check" : ""));
      const std::string target = Home() + "long.bin";
      web::Request request;
      request.url = server_.Url(path);
      if (withHeadCheck)
        request.checkHead = [](std::string_view head, bool) {
          return head.size() < 70000 ? web::HeadVerdict::kMore : web::HeadVerdict::kKeep;
        };
      ASSERT_EQ(web::DownloadToFile(request, target), web::kOk);
      const std::string stored = test::ReadFileBytes(target);
      EXPECT_EQ(stored.size(), size);
      EXPECT_TRUE(stored == expected);
    }
}

TEST_F(WebClientTest, AServerThatNeverAnswersEndsAtTheStallTimeOut) {
  RawTcpServer silent([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::WaitForClose(fd);
  });
  hooks_.SetTimeoutCap(300ms);
  web::Request request;
  request.hooks = &hooks_;
  request.url = silent.Url("/");
  request.stallTimeout = 10000ms;
  auto start = std::chrono::steady_clock::now();
  web::Response r = web::Perform(request);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.code, web::kDownloadFailure);
  EXPECT_LT(took, 5s);
  EXPECT_GE(took, 300ms);
}

TEST_F(WebClientTest, ALengthThatNeverArrivesOrABodyCutShortFails) {
  // Four gigabytes announced, a few bytes sent, then silence.
  RawTcpServer liar([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nsome bytes");
    RawTcpServer::WaitForClose(fd);
  });
  // Half a body, then the connection closes.
  RawTcpServer quitter([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this");
    ::shutdown(fd, SHUT_RDWR);
  });
  // A chunked body that stops in the middle of a chunk.
  RawTcpServer chunkQuitter([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc");
    ::shutdown(fd, SHUT_RDWR);
  });
  // A connection closed without any answer.
  RawTcpServer silent([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    ::shutdown(fd, SHUT_RDWR);
  });
  hooks_.SetTimeoutCap(300ms);
  // Those that broke off say so (trying again may help); a stall is a time-out.
  const std::pair<std::string, bool> cases[] = {
      {liar.Url("/"), false}, {quitter.Url("/"), true}, {chunkQuitter.Url("/"), true}, {silent.Url("/"), true}};
  for (const auto& [url, brokeOff] : cases) {
    web::Response r = Get(url);
    EXPECT_EQ(r.code, web::kDownloadFailure) << url;
    EXPECT_FALSE(r.error.empty()) << url;
    EXPECT_EQ(r.brokeOff, brokeOff) << url << ": " << r.error;
    EXPECT_EQ(r.timedOut, !brokeOff) << url;
  }
}

TEST_F(WebClientTest, AHugeHeaderBlockOrGarbageAnswerDoesNotHurt) {
  RawTcpServer flood([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    std::string head = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'x') + "\r\nContent-Length: 2\r\n\r\nok";
    RawTcpServer::SendAll(fd, head);
    RawTcpServer::WaitForClose(fd);
  });
  RawTcpServer garbage([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::SendAll(fd, std::string("\x00\xff garbage\r\n\r\n", 14));
    ::shutdown(fd, SHUT_RDWR);
  });
  hooks_.SetTimeoutCap(2000ms);
  EXPECT_EQ(Get(flood.Url("/")).code, web::kDownloadFailure);
  EXPECT_EQ(Get(garbage.Url("/")).code, web::kDownloadFailure);  // not the address's fault
}

TEST_F(WebClientTest, CancelAndProgressCanEndATransfer) {
  std::atomic<bool> cancel{true};
  web::Request request;
  request.url = server_.Url("/page");
  request.cancel = &cancel;
  web::Response cancelled = web::Perform(request);
  EXPECT_TRUE(cancelled.aborted);
  EXPECT_EQ(cancelled.code, web::kDownloadFailure);

  request.cancel = nullptr;
  int calls = 0;
  request.onProgress = [&calls](std::uint64_t, std::int64_t) { return ++calls < 0; };
  EXPECT_TRUE(web::Perform(request).aborted);
  EXPECT_GT(calls, 0);

  std::string sunk;
  request.onProgress = nullptr;
  request.onBody = [&sunk](const char* p, std::size_t n) {
    sunk.append(p, n);
    return true;
  };
  web::Response sent = web::Perform(request);
  EXPECT_EQ(sent.code, web::kOk);
  EXPECT_EQ(sunk, "hello");
  EXPECT_EQ(sent.body, "");
}

// A transfer waiting for an answer that does not come (no byte moves) ends
// soon after either of its cancel flags is set, long before its stall time-out.
TEST_F(WebClientTest, EitherCancelFlagEndsATransferWhileNoByteMoves) {
  std::atomic<int> asked{0};
  RawTcpServer silent([&asked](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    asked.fetch_add(1);
    RawTcpServer::WaitForClose(fd);
  });
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "cancelToo" : "cancel");
    std::atomic<bool> flag{false};
    web::Request request;
    request.url = silent.Url("/");
    (second ? request.cancelToo : request.cancel) = &flag;
    const int before = asked.load();
    std::thread stopper([&] {
      test::WaitFor([&] { return asked.load() > before; });
      flag = true;
    });
    const auto start = std::chrono::steady_clock::now();
    web::Response r = web::Perform(request);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.code, web::kDownloadFailure);
    EXPECT_LT(took, 10s);  // the stall time-out is 60 s
  }
}

// A name another file has: the caller is asked, told whether that file holds
// the same bytes, and the file is kept, passed by or replaced as it answers;
// without an answer to ask for, it is replaced as before.
TEST_F(WebClientTest, DownloadToFileAsksBeforeItTakesANameAnotherFileHas) {
  const std::string target = Home() + "taken.jpg", other = Home() + "taken-2.jpg";
  web::Request request;
  request.url = server_.Url("/page");  // "hello"
  std::vector<std::pair<std::string, bool>> asked;
  const struct {
    const char* what;
    std::string there;    // the file under the name
    std::string answer;   // what the caller answers: "keep", "other", "replace"
    std::string stored;   // where the new bytes end up (empty: nowhere)
    bool kept;
  } cases[] = {
      {"the same bytes: kept", "hello", "keep", "", true},
      {"different bytes: the next name", "earlier", "other", other, false},
      {"the caller's own file: replaced", "short", "replace", target, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(other);
    test::WriteFileBytes(target, c.there);
    asked.clear();
    request.nameTaken = [&](const std::string& taken, bool same) -> std::string {
      asked.emplace_back(taken, same);
      if (c.answer == "keep") return {};
      return c.answer == "replace" ? taken : other;
    };
    web::Response outcome;
    ASSERT_EQ(web::DownloadToFile(request, target, &outcome), web::kOk);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<std::string, bool>{target, c.there == "hello"}));
    EXPECT_EQ(outcome.keptExisting, c.kept);
    EXPECT_EQ(outcome.storedAs, c.kept ? target : c.stored);
    EXPECT_EQ(test::ReadFileBytes(target), c.stored == target ? "hello" : c.there);
    if (c.stored == other) EXPECT_EQ(test::ReadFileBytes(other), "hello");
    else EXPECT_FALSE(std::filesystem::exists(other));
  }
  // Unasked, the name's file is replaced (a temporary file of the caller's own).
  request.nameTaken = nullptr;
  test::WriteFileBytes(target, "earlier");
  EXPECT_EQ(web::DownloadToFile(request, target), web::kOk);
  EXPECT_EQ(test::ReadFileBytes(target), "hello");
}

TEST_F(WebClientTest, DownloadToFileReplacesTheTargetOnlyOnSuccess) {
  const std::string target = Home() + "picture.jpg";
  web::Request request;
  request.url = server_.Url("/page");
  // The hook before the name: once the file is whole, before it has the name.
  int calls = 0;
  request.beforeNaming = [&] {
    ++calls;
    EXPECT_FALSE(std::filesystem::exists(target));
  };
  EXPECT_EQ(web::DownloadToFile(request, target), web::kOk);
  EXPECT_EQ(calls, 1);
  request.beforeNaming = nullptr;
  EXPECT_EQ(test::ReadFileBytes(target), "hello");

  test::WriteFileBytes(target, "earlier");
  request.url = server_.Url("/missing");
  EXPECT_EQ(web::DownloadToFile(request, target), web::kDownloadFailure);
  request.url = "no address";
  EXPECT_EQ(web::DownloadToFile(request, target), web::kInvalidArgument);
  request.url = server_.Url("/page");
  web::Response outcome;
  EXPECT_EQ(web::DownloadToFile(request, Home() + "no-such-folder/x.jpg", &outcome), web::kDownloadFailure);
  EXPECT_EQ(outcome.localError, ENOENT);  // the file could not be made here: not the site's doing
  EXPECT_EQ(test::ReadFileBytes(target), "earlier");

  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Home())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no partial file is left behind";
}

// A full or read-only disk is the machine's failure, not the site's: the
// outcome names the system's reason and no partial file is left.
TEST_F(WebClientTest, AFileThatCannotBeWrittenHereSaysWhy) {
  test::SmallDisk full(64 * 1024);
  RIVADOV_REQUIRE_SMALL_DISK(full);
  full.Fill();
  test::SmallDisk readOnly(64 * 1024, /*readOnly=*/true);
  RIVADOV_REQUIRE_SMALL_DISK(readOnly);
  web::Request request;
  request.url = server_.Url("/big");
  const std::pair<std::string, int> cases[] = {{full.Path() + "x.jpg", ENOSPC}, {readOnly.Path() + "x.jpg", EROFS}};
  for (const auto& [target, error] : cases) {
    web::Response outcome;
    EXPECT_EQ(web::DownloadToFile(request, target, &outcome), web::kDownloadFailure) << target;
    EXPECT_EQ(outcome.localError, error) << target << ": " << outcome.error;
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(full.Path())) entries += entry.path().filename() != ".filler";
  EXPECT_EQ(entries, 0) << "no partial file is left behind";
}

TEST_F(WebClientTest, ABodyCapRefusesLongerAnswersWithOrWithoutALength) {
  constexpr std::size_t kCap = 100000;
  auto fits = std::make_shared<const std::string>(kCap, 'f');
  auto over = std::make_shared<const std::string>(kCap + 1, 'o');
  server_.Server().Get(R"(/(fits|over)-(known|chunked))", [fits, over](const httplib::Request& req, httplib::Response& res) {
    const auto& body = req.matches[1] == "fits" ? fits : over;
    if (req.matches[2] == "known") {
      res.set_content(*body, "application/octet-stream");
      return;
    }
    test::SetChunkedBody(res, "application/octet-stream", body, 30000);
  });
  const std::string target = Home() + "picture.jpg";
  for (const char* kind : {"known", "chunked"}) {
    web::Request request;
    request.maxBodyBytes = kCap;
    request.url = server_.Url(std::string("/fits-") + kind);
    web::Response ok = web::Perform(request);
    EXPECT_EQ(ok.code, web::kOk) << kind;
    EXPECT_TRUE(ok.body == *fits) << kind;
    EXPECT_FALSE(ok.tooLarge) << kind;

    request.url = server_.Url(std::string("/over-") + kind);
    web::Response refused = web::Perform(request);
    EXPECT_EQ(refused.code, web::kDownloadFailure) << kind;
    EXPECT_TRUE(refused.tooLarge) << kind;
    EXPECT_EQ(refused.body, "") << kind;
    EXPECT_NE(refused.error.find("longer than 100000"), std::string::npos) << refused.error;

    // A file download of it fails the same way, and leaves no file at all.
    web::Response outcome;
    EXPECT_EQ(web::DownloadToFile(request, target, &outcome), web::kDownloadFailure) << kind;
    EXPECT_TRUE(outcome.tooLarge) << kind;
    EXPECT_TRUE(std::filesystem::is_empty(Home())) << kind;
  }
}

TEST_F(WebClientTest, ASpeedFloorAbandonsATrickleButNotASlowSteadyTransfer) {
  // Both send a chunk every 50 ms: one byte (20 bytes a second) for 3 s, or a
  // kibibyte (20 KiB a second) for 1 s. The floor is 4 KiB a second over 500 ms.
  auto server = [](std::size_t chunk, int chunks) {
    return [chunk, chunks](int fd) {
      RawTcpServer::ReadRequestHead(fd);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk);
      const std::string piece = size + std::string(chunk, 'p') + "\r\n";
      if (!RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")) return;
      for (int i = 0; i < chunks; ++i) {
        if (!RawTcpServer::SendAll(fd, piece)) return;
        std::this_thread::sleep_for(50ms);
      }
      RawTcpServer::SendAll(fd, "0\r\n\r\n");
    };
  };
  RawTcpServer trickle(server(1, 60)), steady(server(1024, 20));
  web::Request request;
  request.minSpeed = 4096;
  request.minSpeedWindow = 500ms;

  request.url = trickle.Url("/");
  const auto start = std::chrono::steady_clock::now();
  web::Response slow = web::Perform(request);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(slow.code, web::kDownloadFailure);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_NE(slow.error.find("slower than 4096"), std::string::npos) << slow.error;
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 2500ms);  // well before the trickle would end

  request.url = steady.Url("/");
  web::Response kept = web::Perform(request);
  EXPECT_EQ(kept.code, web::kOk) << kept.error;
  EXPECT_EQ(kept.body.size(), 20u * 1024);
}

TEST_F(WebClientTest, TestSettingsSeeRequestsAndCapTimeOuts) {
  std::atomic<int> heads{0};
  RawTcpServer silent([&heads](int fd) {
    if (!RawTcpServer::ReadRequestHead(fd).empty()) ++heads;
    RawTcpServer::WaitForClose(fd);  // never answers
  });
  std::vector<web::Request> seen;
  hooks_.SetObserver([&seen](const web::Request& r) { seen.push_back(r); });
  hooks_.SetTimeoutCap(300ms);
  web::Request request;
  request.hooks = &hooks_;
  request.url = silent.Url("/quiet");
  request.stallTimeout = web::kDefaultStallTimeout;
  auto start = std::chrono::steady_clock::now();
  web::Response r = web::Perform(request);
  auto took = std::chrono::steady_clock::now() - start;
  // The observer sees the request as it was built; the cap shortens the real wait.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].url, silent.Url("/quiet"));
  EXPECT_EQ(seen[0].stallTimeout, web::kDefaultStallTimeout);
  EXPECT_TRUE(test::WaitFor([&heads] { return heads == 1; }));  // it reached the server, which kept silent
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.code, web::kDownloadFailure);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 10s);  // far below the uncapped minute
}

}  // namespace
}  // namespace rivadov
