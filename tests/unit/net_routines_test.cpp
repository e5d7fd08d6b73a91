// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The shared network and process routines: page fetch, gethtmlex, cache
// download, sendhttpdata, the address opener, run and wait, and runbat.
#include "core/network_identity.h"
#include "core/net_routines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/cookie_jar.h"
#include "platform/web_client.h"
#include "support/compression.h"
#include "support/http_server.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;
using test::RawTcpServer;

// Served raw by the charset routes below; only the lower-case charset route is expected back
// converted to GBK, the upper-case one byte for byte as sent.
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文

// Letters that do not compress well, so that half a stream is half the text.
std::string Scrambled(std::size_t n) {
  // Each letter advances a 32-bit linear congruential state (unsigned, so it wraps), then takes
  // the bits from 16 up modulo 26. The seed is fixed, so the same n always gives the same text,
  // and a test can check a partial result against a prefix of Scrambled(n).
  std::string text(n, 'a');
  std::uint32_t x = 12345;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

// Starts a local HTTP server with fixed routes and keeps a copy of each request the engine's web
// hooks observe in seen_, so tests can check time-outs, caps, cookie policy and address of what a
// routine asked for.
class NetRoutinesTest : public test::EngineTest {
 protected:
  // The base SetUp runs first because engine_ must exist before its hooks are set; the cookie jar
  // is emptied so a cookie set by an earlier test cannot reach this one.
  void SetUp() override {
    EngineTest::SetUp();
    web::ResetCookieJarForTesting();
    engine_->WebRequestHooks().SetObserver([this](const web::Request& r) { seen_.push_back(r); });
    auto& s = server_.Server();
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/html"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/html");
    });
    s.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content("log in first", "text/html");
    });
    s.Get("/created", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content("made", "text/html");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
    s.Get("/utf8-lower", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<p>") + kChineseUtf8 + "</p>", "text/html; charset=utf-8");
    });
    s.Get("/utf8-upper", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("<p>") + kChineseUtf8 + "</p>", "text/html; charset=UTF-8");
    });
    // The NUL sits at byte 3 of a body with a known length, so the expected text is "abc".
    s.Get("/nul-known", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("abc\0def", 7), "text/html");
    });
    // The body is 1048576 + 4 bytes: the NUL at byte 2 cuts the first 1 MiB piece down to "ab",
    // and "tail" is the whole second piece, giving "abtail".
    s.Get("/nul-chunked", [](const httplib::Request&, httplib::Response& res) {
      // A NUL in the first 1 MiB piece drops the rest of that piece only.
      std::string body = std::string("ab\0cd", 5) + std::string(1048576 - 5, 'x') + "tail";
      res.set_chunked_content_provider("text/html", [body](size_t offset, httplib::DataSink& sink) {
        // Sends at most 64 KiB per call from the given offset and signals the end once the offset
        // reaches the body size, so the client sees a chunked answer without a length.
        if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(65536, body.size() - offset));
        else sink.done();
        return true;
      });
    });
    // "x", NUL and 1021 'y' fill exactly 1024 bytes, with "z" as byte 1025; the direct fetch
    // expects "xz", which only holds if it reads in 1024-byte pieces and cuts each at its first
    // NUL.
    s.Get("/nul-small-pieces", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("x\0y", 3) + std::string(1021, 'y') + "z", "text/html");
    });
    s.Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "login=yes; Path=/");
      res.set_content("set", "text/html");
    });
    // The brackets make a missing Cookie header visible as "[]" instead of an empty body.
    s.Get("/echo-cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("[" + req.get_header_value("Cookie") + "]", "application/octet-stream");
    });
    // Echoes the agent, referer and accept headers joined by '|', so an absent referer shows as
    // two bars side by side.
    s.Get("/request", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent") + "|" + req.get_header_value("Referer") + "|" +
                          req.get_header_value("Accept"),
                      "text/html");
    });
    // Fourteen bytes with a NUL after "file body"; the cache download is expected to stop there.
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("file body\0rest", 14), "application/octet-stream");
    });
    // Routes are registered before Start; tests that add routes later do so on the running server.
    server_.Start();
  }
  // Clears the hooks' observer and both caps so a shortened time-out or body cap cannot carry into
  // the next test; the base TearDown comes last because the engine is still used above it.
  void TearDown() override {
    web::CloseThreadConnections();
    engine_->WebRequestHooks().SetObserver(nullptr);
    engine_->WebRequestHooks().SetTimeoutCap(std::nullopt);
    engine_->WebRequestHooks().SetBodyCap(std::nullopt);
    web::ResetCookieJarForTesting();
    EngineTest::TearDown();
  }
  // Calls FetchPage without a FetchControl, so these fetches are not tied to the test's engine;
  // ok, when given, receives FetchPage's result.
  std::string Fetch(const std::string& path, bool* ok = nullptr) {
    std::string body;
    bool fetched = FetchPage(server_.Url(path), body);
    if (ok) *ok = fetched;
    return body;
  }

  // The fetch's control of this test's engine, whose requests the test sees.
  FetchControl Own() const { return FetchControl{engine_.get()}; }

  test::TestHttpServer server_;
  std::vector<web::Request> seen_;
};

// Success means a 2xx answer after redirects; 404 and 401 both give an empty body and false.
TEST_F(NetRoutinesTest, PageFetchSucceedsOnTwoHundredsOnly) {
  bool ok = false;
  EXPECT_EQ(Fetch("/page", &ok), "hello");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Fetch("/created", &ok), "made");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Fetch("/redirect", &ok), "hello");  // redirects are followed
  EXPECT_TRUE(ok);
  for (const char* path : {"/missing", "/denied"}) {
    EXPECT_EQ(Fetch(path, &ok), "") << path;
    EXPECT_FALSE(ok) << path;
  }
  // The body starts non-empty to show that a failed fetch clears it rather than leaving old text.
  std::string body = "stale";
  EXPECT_FALSE(FetchPage("ftp://127.0.0.1/x", body));
  EXPECT_EQ(body, "");
  EXPECT_FALSE(FetchPage("no address at all", body));
}

// The charset match is case-sensitive: "charset=utf-8" is converted to GBK, "charset=UTF-8" is
// passed through untouched.
TEST_F(NetRoutinesTest, PageFetchConvertsOnlyALowerCaseUtf8Charset) {
  EXPECT_EQ(Fetch("/utf8-lower"), "<p>" + test::Gbk("中文") + "</p>");
  EXPECT_EQ(Fetch("/utf8-upper"), std::string("<p>") + kChineseUtf8 + "</p>");
}

TEST_F(NetRoutinesTest, PageFetchConvertsLongPagesLikeTheWholeText) {
  // Characters of two, three and four bytes straddle the converter's slices.
  std::string page;
  while (page.size() < 400000) page += std::string("ab\xC3\xA9") + kChineseUtf8 + "\xF0\x9F\x98\x80" "\xFF" "\n";
  // Each repeated unit is 16 bytes (2 + 2 + 6 + 4 + 1 + 1), so the loop stops at exactly 25000
  // units, 400000 bytes, with the invalid 0xFF byte and multi-byte characters falling across any
  // slice boundary the converter uses.
  server_.Server().Get("/long", [&page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  const std::string expected = Utf8ToGbk(page);
  // EXPECT_TRUE with == avoids printing two 400 KB strings if they differ.
  EXPECT_TRUE(Fetch("/long") == expected);
}

TEST_F(NetRoutinesTest, BodiesEndAtTheFirstNulOfEachPiece) {
  EXPECT_EQ(Fetch("/nul-known"), "abc");
  EXPECT_EQ(Fetch("/nul-chunked"), "abtail");
  EXPECT_EQ(FetchPageDirect(server_.Url("/nul-small-pieces"), std::nullopt), "xz");
}

// Own() routes both fetches through the test's engine, so exactly two requests reach seen_, each
// with a 10-second stall time-out.
TEST_F(NetRoutinesTest, PageFetchesUseTheirTenSecondTimeOuts) {
  std::string body;
  FetchPage(server_.Url("/page"), body, Own());
  FetchPageDirect(server_.Url("/page"), std::nullopt, nullptr, Own());
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].stallTimeout, 10000ms);
  EXPECT_EQ(seen_[1].stallTimeout, 10000ms);

  // A server that accepts and never answers: the fetch gives up at its time-out
  // (shortened here).
  RawTcpServer silent([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    RawTcpServer::WaitForClose(fd);
  });
  // The cap shortens the stall time-out to 300 ms, so two fetches against a server that never
  // answers end well inside the 5-second bound; two connections means one for each of the two
  // calls.
  engine_->WebRequestHooks().SetTimeoutCap(300ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(FetchPage(silent.Url("/"), body, Own()));
  EXPECT_EQ(FetchPageDirect(silent.Url("/"), std::nullopt, nullptr, Own()), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(silent.Connections(), 2);
}

// Unlike FetchPage, the direct fetch treats 201 as a failure and gives an empty string, so only a
// 200 answer, possibly after a redirect, yields a body.
TEST_F(NetRoutinesTest, DirectFetchTakesPlainHttpOnly) {
  // No scheme: tried again with http://.
  EXPECT_EQ(FetchPageDirect(server_.HostPort() + "/page", std::nullopt), "hello");
  EXPECT_EQ(FetchPageDirect(server_.Url("/redirect"), std::nullopt), "hello");
  for (const char* path : {"/missing", "/denied", "/created"}) EXPECT_EQ(FetchPageDirect(server_.Url(path), std::nullopt), "") << path;

  // https, or port 443, gives nothing and sends nothing.
  seen_.clear();
  // With seen_ cleared first, an empty seen_ afterwards shows these four calls were refused before
  // any request reached the web hooks.
  EXPECT_EQ(FetchPageDirect("https://" + server_.HostPort() + "/page", std::nullopt, nullptr, Own()), "");
  EXPECT_EQ(FetchPageDirect("http://127.0.0.1:443/page", std::nullopt, nullptr, Own()), "");
  EXPECT_EQ(FetchPageDirect("https://127.0.0.1/page", std::nullopt, nullptr, Own()), "");
  EXPECT_EQ(FetchPageDirect("ftp://127.0.0.1/page", std::nullopt, nullptr, Own()), "");
  EXPECT_TRUE(seen_.empty());

  // The browser's agent (one identity for every request), the referer when
  // given, and accept type */*.
  EXPECT_EQ(FetchPageDirect(server_.Url("/request"), std::string("http://from.example/list")),
            std::string(kNetworkUserAgent) + "|http://from.example/list|*/*");
  EXPECT_EQ(FetchPageDirect(server_.Url("/request"), std::nullopt), std::string(kNetworkUserAgent) + "||*/*");
}

// The jar holds the cookie from /set; the direct fetch sends it, while SendHttpData sends no
// Cookie header at all, so its echo is "[]".
TEST_F(NetRoutinesTest, CookiesReachTheDirectFetchButNeverSendHttpData) {
  Fetch("/set");
  EXPECT_EQ(FetchPageDirect(server_.Url("/echo-cookie"), std::nullopt), "[login=yes]");
  EXPECT_EQ(SendHttpData(server_.HostPort(), "/echo-cookie", "", "", 1, false).body, "[]");
}

// TMPDIR points at an empty folder so the final check can show that no temporary file outlives a
// download, whether it succeeded or failed.
TEST_F(NetRoutinesTest, CacheDownloadReadsTheWholeBodyAndLeavesNoFile) {
  test::TempFolder temp;
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  std::string body;
  EXPECT_TRUE(CacheDownload(server_.Url("/file"), body));
  EXPECT_EQ(body, "file body");
  EXPECT_TRUE(CacheDownload(server_.Url("/redirect"), body));
  EXPECT_EQ(body, "hello");
  // A 404 gives false and clears the body left by the previous call.
  EXPECT_FALSE(CacheDownload(server_.Url("/missing"), body));
  EXPECT_EQ(body, "");
  EXPECT_FALSE(CacheDownload("not an address", body));
  ::unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

TEST_F(NetRoutinesTest, SendHttpDataPostsAndInflatesTheAnswer) {
  std::string got;
  // Records method, body, the X-A value and its count, content type, accept, agent and cookie in
  // one '|'-joined string for a single comparison.
  server_.Server().Post("/api", [&got](const httplib::Request& req, httplib::Response& res) {
    got = req.method + "|" + req.body + "|" + req.get_header_value("X-A") + "|" +
          std::to_string(req.get_header_value_count("X-A")) + "|" + req.get_header_value("Content-Type") + "|" +
          req.get_header_value("Accept") + "|" + req.get_header_value("User-Agent") + "|" + req.get_header_value("Cookie");
    res.set_header("Set-Cookie", "first=1; Path=/");
    res.set_header("Set-Cookie", "second=2");
    res.set_content(test::GzipCompress("inflated answer"), "application/octet-stream");
  });
  Fetch("/set");  // a cookie in the jar that must not be sent
  // Verb 0 is POST and the last true asks for the answer to be inflated; the header text has a
  // duplicate X-A, a blank line in the middle and a bare "\n" ending.
  HttpDataResult r = SendHttpData(server_.HostPort(), "/api", "X-A: one\r\nX-A: two\r\n\r\nContent-Type: text/plain\n", "k=v", 0, true);
  EXPECT_EQ(r.body, "inflated answer");
  // The answer carries two Set-Cookie headers; only the first is handed back.
  EXPECT_EQ(r.setCookie, "first=1; Path=/");
  // The recorded request has one X-A with value "one", the Content-Type from after the blank line,
  // no Accept and no Cookie, though the jar holds one.
  EXPECT_EQ(got, "POST|k=v|one|1|text/plain||" + std::string(kNetworkUserAgent) + "|");
  // Cookies of its answers are not kept.
  for (const web::Cookie& c : web::ListCookies()) EXPECT_NE(c.name, "first");
  // Path without its slash, port 80 and no cookies by default.
  SendHttpData("example.invalid", "api", "", "", 0, true, nullptr, Own());
  // The path "api" gains its leading slash and the host gets port 80; the request is observed even
  // though example.invalid never answers.
  EXPECT_EQ(seen_.back().url, "http://example.invalid/api");
  EXPECT_EQ(seen_.back().cookies, web::CookiePolicy::kNone);
  EXPECT_FALSE(seen_.back().followRedirects);
  EXPECT_EQ(seen_.back().stallTimeout, 0ms);  // the client's default applies
  EXPECT_EQ(web::SplitUrl(seen_.back().url)->port, 80);
}

TEST_F(NetRoutinesTest, SendHttpDataInflatesZlibAndGzipButNotPlainAnswers) {
  const std::string text = "the answer text";
  // Ten MiB of zeros compress to a small gzip stream whose inflated text starts with a NUL.
  const std::string zeros(10 << 20, '\0');
  server_.Server().Get(R"(/(gzip|zlib|plain|truncated|zeros))", [&](const httplib::Request& req, httplib::Response& res) {
    std::string kind = req.matches[1];
    std::string body = kind == "gzip"      ? test::GzipCompress(text)
                       : kind == "zlib"    ? test::ZlibCompress(text)
                       : kind == "plain"   ? text
                       : kind == "zeros"   ? test::GzipCompress(zeros)
                                           : test::GzipCompress(Scrambled(20000)).substr(0, 2000);
    res.set_content(body, "application/octet-stream");
  });
  const std::string host = server_.HostPort();
  EXPECT_EQ(SendHttpData(host, "/gzip", "", "", 1, true).body, text);
  EXPECT_EQ(SendHttpData(host, "/zlib", "", "", 1, true).body, text);
  // With inflating asked for, an answer that is neither gzip nor zlib gives an empty body rather
  // than the raw text.
  EXPECT_EQ(SendHttpData(host, "/plain", "", "", 1, true).body, "");
  EXPECT_EQ(SendHttpData(host, "/plain", "", "", 1, false).body, text);
  // Without inflating, the gzip bytes come back raw but cut at their first NUL byte.
  EXPECT_EQ(SendHttpData(host, "/gzip", "", "", 1, false).body, test::GzipCompress(text).substr(0, test::GzipCompress(text).find('\0')));
  // A stream that ends early gives what arrived.
  const std::string partial = SendHttpData(host, "/truncated", "", "", 1, true).body;
  EXPECT_GT(partial.size(), 1000u);
  EXPECT_LT(partial.size(), 20000u);
  // The partial result must be an exact prefix of the original text, neither padded nor garbled.
  EXPECT_EQ(partial, Scrambled(20000).substr(0, partial.size()));
  // The inflated zeros begin with a NUL, so the first-NUL cut leaves nothing.
  EXPECT_EQ(SendHttpData(host, "/zeros", "", "", 1, true).body, "");
}

TEST(InflateHttpBodyTest, KeepsWhatArrivedAndStopsAtTheCap) {
  EXPECT_EQ(InflateHttpBody(""), "");
  EXPECT_EQ(InflateHttpBody("not compressed at all"), "");
  const std::string text = Scrambled(300000);
  EXPECT_EQ(InflateHttpBody(test::ZlibCompress(text)), text);
  const std::string gz = test::GzipCompress(text);
  // Half the gzip stream still yields more than 100000 letters, all matching the start of the
  // original.
  const std::string cut = InflateHttpBody(gz.substr(0, gz.size() / 2));
  EXPECT_GT(cut.size(), 100000u);
  EXPECT_LT(cut.size(), text.size());
  EXPECT_EQ(cut, text.substr(0, cut.size()));
  // Inflated text is cut at its first NUL, as the page bodies are.
  EXPECT_EQ(InflateHttpBody(test::GzipCompress(std::string("text\0after", 10))), "text");
  // A bomb: 80 MiB from a small stream gives no more than the cap.
  const std::string bomb = test::GzipCompress(std::string(80 << 20, 'a'));
  EXPECT_LT(bomb.size(), 200000u);
  // Inflating stops at exactly kMaxInflatedBody bytes, however much more the stream would produce.
  EXPECT_EQ(InflateHttpBody(bomb).size(), kMaxInflatedBody);
}

TEST_F(NetRoutinesTest, SendHttpDataUsesTheVerbByNumber) {
  std::vector<std::string> lines;
  std::mutex mutex;
  // Records each request line and appends " +body" when a Content-Length of 4 (the size of "data")
  // was sent; the mutex guards lines because the server handles connections on its own thread.
  RawTcpServer recorder([&](int fd) {
    std::string head = RawTcpServer::ReadRequestHead(fd);
    {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(head.substr(0, head.find("\r\n")) + (head.find("Content-Length: 4") != std::string::npos ? " +body" : ""));
    }
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  for (int verb : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    HttpDataResult r = SendHttpData(recorder.HostPort(), "/v", "", "data", verb, false);
    // Verb 2 is sent as HEAD, so the answer's two bytes are not read as a body.
    EXPECT_EQ(r.body, verb == 2 ? "" : "ok") << verb;
  }
  // Numbers 0 to 6 pick POST, GET, HEAD, PUT, LINK, DELETE and UNLINK; 7 and -1 fall back to GET,
  // and only HEAD goes without the body.
  const std::vector<std::string> expected = {
      "POST /v HTTP/1.1 +body",   "GET /v HTTP/1.1 +body",    "HEAD /v HTTP/1.1",
      "PUT /v HTTP/1.1 +body",    "LINK /v HTTP/1.1 +body",   "DELETE /v HTTP/1.1 +body",
      "UNLINK /v HTTP/1.1 +body", "GET /v HTTP/1.1 +body",    "GET /v HTTP/1.1 +body"};
  EXPECT_EQ(lines, expected);
}

TEST_F(NetRoutinesTest, SendHttpDataGivesTwoEmptyStringsForAnythingButTwoHundred) {
  // A redirect with a cookie: SendHttpData does not follow it, and the cookie is dropped along
  // with the body.
  server_.Server().Post("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "a=1");
    res.set_redirect("/page");
  });
  const std::string host = server_.HostPort();
  for (const char* path : {"/moved", "/missing", "/created"}) {
    HttpDataResult r = SendHttpData(host, path, "", "", 0, false);
    EXPECT_EQ(r.body, "") << path;
    EXPECT_EQ(r.setCookie, "") << path;
  }
  // An empty host gives an empty result instead of a request.
  HttpDataResult none = SendHttpData("", "", "", "", 0, true);
  EXPECT_EQ(none.body, "");
  // A megabyte of header text is refused by the server; nothing breaks.
  HttpDataResult big = SendHttpData(host, "/page", "X-Big: " + std::string(1 << 20, 'h'), "", 1, false);
  EXPECT_EQ(big.body, "");
}

TEST_F(NetRoutinesTest, SendHttpDataCarriesBodiesOverOneMebibyte) {
  const std::string large(3 * 1048576 + 5, 'L');
  server_.Server().Post("/big", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body == large ? large : std::string("mismatch"), "application/octet-stream");
  });
  // A body over 3 MiB must make the round trip unchanged; the server echoes it only on an exact
  // match.
  EXPECT_TRUE(SendHttpData(server_.HostPort(), "/big", "", large, 0, false).body == large);
}

// The four page fetches behind the script functions, each asked for `path` of
// the server at `hostPort` for the program `app` (whose log hears of a fetch a
// cap or a time-out ended); the text they give back.
struct PageFetch {
  // Name used in failure messages to tell the four routines apart.
  const char* name;
  std::function<std::string(AppContext& app, const std::string& hostPort, const std::string& path)> fetch;
};
// Built once on first use; each entry calls its routine with a FetchControl for the given app, so
// caps and time-outs set on that engine's hooks apply.
const std::vector<PageFetch>& PageFetches() {
  static const std::vector<PageFetch> fetches = {
      {"gethtml",
       [](AppContext& app, const std::string& host, const std::string& path) {
         std::string body;
         FetchPage("http://" + host + path, body, FetchControl{&app});
         return body;
       }},
      {"gethtmlex",
       [](AppContext& app, const std::string& host, const std::string& path) {
         return FetchPageDirect("http://" + host + path, std::nullopt, nullptr, FetchControl{&app});
       }},
      {"urldownload2str",
       [](AppContext& app, const std::string& host, const std::string& path) {
         std::string body;
         CacheDownload("http://" + host + path, body, nullptr, FetchControl{&app});
         return body;
       }},
      {"sendhttpdata",
       [](AppContext& app, const std::string& host, const std::string& path) {
         // Verb 1 is GET, with no inflating, so the raw body is compared.
         return SendHttpData(host, path, "", "", 1, false, nullptr, FetchControl{&app}).body;
       }},
  };
  return fetches;
}

TEST_F(NetRoutinesTest, PageFetchesRefuseAnAnswerOverTheCapAndLogIt) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  test::TempFolder temp;
  ::setenv("TMPDIR", temp.Path().c_str(), 1);
  // The cap is brought down to 256 KiB here; the answers are four times that,
  // with and without a length, and end (so nothing waits for a time-out).
  constexpr std::size_t kCap = 256 * 1024;
  // With the cap at 256 KiB, the 1 MiB answers exceed it four times over.
  engine_->WebRequestHooks().SetBodyCap(kCap);
  // Shared so the chunked provider can keep the body alive after the handler returns.
  auto big = std::make_shared<const std::string>(4 * kCap, 'b');
  server_.Server().Get("/big-known", [big](const httplib::Request&, httplib::Response& res) { res.set_content(*big, "text/html"); });
  server_.Server().Get("/big-chunked", [big](const httplib::Request&, httplib::Response& res) {
    test::SetChunkedBody(res, "text/html", big, 65536);
  });
  const std::string fits(kCap, 'f');
  server_.Server().Get("/fits", [&fits](const httplib::Request&, httplib::Response& res) { res.set_content(fits, "text/html"); });
  for (const PageFetch& f : PageFetches()) {
    for (const char* path : {"/big-known", "/big-chunked"}) {
      // Each routine must give an empty result and log "abandoned:" with the full address, for the
      // answer with a length and for the chunked one.
      EXPECT_EQ(f.fetch(*engine_, server_.HostPort(), path).size(), 0u) << f.name << " " << path;
      const std::string line = "abandoned: " + server_.Url(path);
      EXPECT_NE(LogText().find(line), std::string::npos) << f.name << " " << path;
    }
    // A body of exactly the cap is still accepted, so the limit is "more than", not "at least".
    EXPECT_TRUE(f.fetch(*engine_, server_.HostPort(), "/fits") == fits) << f.name;  // up to the cap is fine
  }
  engine_->WebRequestHooks().SetBodyCap(std::nullopt);
  ::unsetenv("TMPDIR");
  // urldownload2str is the cache download, and it must leave no temporary file even when
  // abandoned.
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));  // urldownload2str left no file
}

TEST_F(NetRoutinesTest, PageFetchesGiveUpOnATrickleAfterTheirTotalTime) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  // A byte every 50 ms never stalls, and would go on for 3 s; the total time,
  // brought down to 500 ms here, ends each fetch long before.
  RawTcpServer trickle([](int fd) {
    RawTcpServer::ReadRequestHead(fd);
    // Sixty one-byte chunks 50 ms apart keep the stall time-out from firing for about 3 s, so only
    // the total time-out can end each fetch.
    if (!RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")) return;
    for (int i = 0; i < 60; ++i) {
      if (!RawTcpServer::SendAll(fd, "1\r\nx\r\n")) return;
      std::this_thread::sleep_for(50ms);
    }
    RawTcpServer::SendAll(fd, "0\r\n\r\n");
  });
  // The cap brings the total time down to 500 ms; the bound of 2500 ms per routine leaves room
  // below the trickle's 3 s.
  engine_->WebRequestHooks().SetTimeoutCap(500ms);
  for (const PageFetch& f : PageFetches()) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.fetch(*engine_, trickle.HostPort(), "/slow"), "") << f.name;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 2500) << f.name;
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("abandoned: " + trickle.Url("/slow")), std::string::npos) << log;
}

// Each of the four routines must ask for kMaxPageBytes and kPageTotalTimeout in the request it
// hands to the hooks.
TEST_F(NetRoutinesTest, PageFetchesAskForTheirCaps) {
  std::string body;
  FetchPage(server_.Url("/page"), body, Own());
  FetchPageDirect(server_.Url("/page"), std::nullopt, nullptr, Own());
  CacheDownload(server_.Url("/page"), body, nullptr, Own());
  SendHttpData(server_.HostPort(), "/page", "", "", 1, false, nullptr, Own());
  ASSERT_EQ(seen_.size(), 4u);
  for (const web::Request& r : seen_) {
    EXPECT_EQ(r.maxBodyBytes, kMaxPageBytes) << r.url;
    EXPECT_EQ(r.totalTimeout, kPageTotalTimeout) << r.url;
  }
}

TEST_F(NetRoutinesTest, AddressOpenerRunsTheHandlerWithTheAddress) {
  const std::string out = Home() + "opened.txt";
  // The opener is run as an argument list with the address added last; the shell script sees the
  // output file as $0 and the address as $1 and writes the address to the file.
  engine_->SetAddressOpener({"/bin/sh", "-c", "printf %s \"$1\" > \"$0\"", out});
  // A result above 32 means the opener was started; the file is polled because the test does not
  // wait for the handler to finish.
  EXPECT_GT(OpenAddress(*engine_, "http://example.com/" "中文", 1), 32);
  EXPECT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(out) == std::string("http://example.com/") + kChineseUtf8; }));
  engine_->SetAddressOpener({"rivadov-no-such-opener"});
  // An opener that cannot be started gives 32 or less.
  EXPECT_LE(OpenAddress(*engine_, "http://example.com/", 1), 32);
}

TEST_F(NetRoutinesTest, RunAndWaitStartsACommandLine) {
  const std::string out = Home() + "ran.txt";
  // A time-out of -1 waits for the command to end, so the file is already written when RunAndWait
  // returns.
  EXPECT_TRUE(RunAndWait(engine_->Children(), "sh -c \"echo done > '" + out + "'\"", -1));
  EXPECT_EQ(test::ReadFileBytes(out), "done\n");
  EXPECT_FALSE(RunAndWait(engine_->Children(), "rivadov-no-such-program", -1));
}

TEST_F(NetRoutinesTest, RunBatchCreatesTheFolderRunsWaitsAndDeletes) {
  const std::string folder = Home() + "new-folder";
  // The script is written as tempbat.bat in a folder that does not exist yet; $0 is that file, so
  // dirname gives the folder, and with -1 the file is deleted after the run.
  ASSERT_TRUE(RunBatch(*engine_, "echo ran > \"$(dirname \"$0\")/out.txt\"\n", folder, -1));
  EXPECT_EQ(test::ReadFileBytes(folder + "/out.txt"), "ran\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/tempbat.bat"));

  // Backslashes are separators; no folder means the program folder.
  ASSERT_TRUE(RunBatch(*engine_, "echo here > \"$(dirname \"$0\")/x.txt\"", Home() + "new-folder\\", -1));
  EXPECT_EQ(test::ReadFileBytes(folder + "/x.txt"), "here\n");
  ASSERT_TRUE(RunBatch(*engine_, "echo home > \"$(dirname \"$0\")/home.txt\"", std::nullopt, -1));
  EXPECT_EQ(test::ReadFileBytes(Home() + "home.txt"), "home\n");
  // A folder that cannot be made (its parent is a file) falls back to the program folder.
  test::WriteFileBytes(Home() + "plain-file", "x");
  // The folder cannot be made because its parent is a plain file, so the batch runs in the program
  // folder instead and writes fb.txt there.
  ASSERT_TRUE(RunBatch(*engine_, "echo fallback > \"$(dirname \"$0\")/fb.txt\"", Home() + "plain-file/sub", -1));
  EXPECT_EQ(test::ReadFileBytes(Home() + "fb.txt"), "fallback\n");
}

TEST_F(NetRoutinesTest, RunBatchWithTimeOutZeroReturnsOnceStarted) {
  // The batch waits until the test lets it go.
  ASSERT_TRUE(RunBatch(*engine_, "cd \"$(dirname \"$0\")\"\ni=0\nwhile [ ! -e go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                       "echo late > late.txt\n",
                       Home(), 0));
  // With a time-out of 0 RunBatch returns once the batch starts; the script polls for "go" every
  // 10 ms, up to 1000 times, so late.txt cannot exist yet.
  EXPECT_FALSE(std::filesystem::exists(Home() + "late.txt"));
  // A batch still running keeps its file (the shell may not have opened it yet).
  EXPECT_TRUE(std::filesystem::exists(Home() + "tempbat.bat"));
  // Creating "go" ends the script's loop, and late.txt then appears.
  test::WriteFileBytes(Home() + "go", "");
  EXPECT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(Home() + "late.txt") == "late\n"; }));
}

TEST_F(NetRoutinesTest, RunBatchReportsAFileThatCannotBeWritten) {
  // A folder at the batch file's path makes writing the file fail.
  std::filesystem::create_directory(Home() + "tempbat.bat");  // a folder where the file must go
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RunBatch(*engine_, "echo x", Home(), -1));
  const std::string printed = testing::internal::GetCapturedStdout();
  // The failure is printed on standard output as one line with a numeric error code and a CRLF
  // ending.
  EXPECT_TRUE(std::regex_match(printed, std::regex("create tempbat\\.bat file failed, error code: [0-9]+\r\n"))) << printed;
}

}  // namespace
}  // namespace rivadov
