// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The recording of the scripts' fetches: the folder store, the replay's order,
// the index's reader, the cookies of a replayed answer, and the seam itself
// (the star functions ask the host's network).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/net_routines.h"
#include "engine/resume_network.h"
#include "platform/codepage.h"
#include "platform/set_cookie.h"
#include "script/answer_folder.h"
#include "script/fetch_recording.h"
#include "script/script_host.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

FetchAnswer Answer(const std::string& body, bool ok = true) {
  FetchAnswer a;
  a.ok = ok;
  a.status = ok ? 200 : 404;
  a.body = body;
  return a;
}

// Answers every fetch with a text naming it, and counts the fetches.
class FakeNetwork : public ScriptNetwork {
 public:
  FetchAnswer Fetch(const FetchRequest& request) override {
    ++fetches;
    FetchAnswer a = Answer(std::string(FetchKindName(request.kind)) + " " + request.address + " " + request.body);
    a.cookiesSet = {"seen=" + std::to_string(fetches)};
    return a;
  }
  int fetches = 0;
};

class FolderStoreTest : public test::SandboxTest {
 protected:
  std::string Folder() const { return Home() + "rec/"; }
};

TEST_F(FolderStoreTest, WhatIsKeptComesBackByteForByte) {
  const struct {
    const char* what;
    FetchRequest request;
    FetchAnswer answer;
    const char* encoding;  // how the answer's file is kept
  } cases[] = {
      {"ascii page", PageRequest(FetchKind::kPage, "http://shop.example/a?b=1&c=2"), Answer("<html>plain</html>"), "utf-8"},
      {"code page text", PageRequest(FetchKind::kCacheDownload, "http://shop.example/cn"),
       Answer(test::Gbk("春季 新款")), "utf-8"},
      {"bytes that are no text", PageRequest(FetchKind::kDirectPage, "shop.example/raw"), Answer("\xFF\xFE\x80 x"), "raw"},
      {"an address with odd bytes", PageRequest(FetchKind::kPage, "http://shop.example/a b\tc\n\\d" "中"),
       Answer("x"), "utf-8"},
      {"a post", HttpDataRequest("api.example:8080", "login", "X-A: 1", "user=a&pass=b", 0, false), Answer("ok"), "utf-8"},
      {"a failed fetch", PageRequest(FetchKind::kPage, "http://shop.example/gone"), Answer("", false), nullptr},
  };
  FolderAnswerStore store(Folder());
  ASSERT_TRUE(store.Begin()) << store.Error();
  for (const auto& c : cases) {
    FetchAnswer answer = c.answer;
    answer.setCookie = c.request.kind == FetchKind::kHttpData ? "sid=9; Path=/" : "";
    answer.cookiesSet = {"a=1; Path=/", "b=2"};
    ASSERT_TRUE(store.Add(c.request, answer)) << c.what;
  }
  std::vector<RecordedAnswer> loaded;
  std::string error;
  ASSERT_TRUE(FolderAnswerStore(Folder()).Load(loaded, error)) << error;
  ASSERT_EQ(loaded.size(), std::size(cases));
  const std::string index = test::ReadFileBytes(Folder() + "index.txt");
  for (size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(loaded[i].request.SameKey(cases[i].request));
    EXPECT_EQ(loaded[i].answer.body, cases[i].answer.body);
    EXPECT_EQ(loaded[i].answer.ok, cases[i].answer.ok);
    EXPECT_EQ(loaded[i].answer.status, cases[i].answer.status);
    EXPECT_EQ(loaded[i].answer.cookiesSet, (std::vector<std::string>{"a=1; Path=/", "b=2"}));
    char file[16];
    std::snprintf(file, sizeof file, "%04zu.txt", i + 1);
    if (cases[i].encoding)
      EXPECT_NE(index.find(std::string("body ") + file + " " + cases[i].encoding + "\n"), std::string::npos) << index;
    else
      EXPECT_FALSE(std::filesystem::exists(Folder() + file));
  }
  EXPECT_EQ(loaded[4].answer.setCookie, "sid=9; Path=/");
  EXPECT_EQ(loaded[4].request.method, "POST");
  EXPECT_EQ(loaded[4].request.address, "http://api.example:8080/login");
  EXPECT_EQ(loaded[4].request.body, "user=a&pass=b");
  // The index is ASCII that names each byte it cannot show.
  EXPECT_NE(index.find("address http://shop.example/a b\\tc\\n\\\\d\\xE4\\xB8\\xAD\n"), std::string::npos) << index;
  // The code page text is kept as UTF-8, for an editor.
  EXPECT_EQ(test::ReadFileBytes(Folder() + "0002.txt"), "春季 新款");
}

TEST_F(FolderStoreTest, ANewRecordingRemovesOnlyWhatTheOldOneNamed) {
  FolderAnswerStore first(Folder());
  ASSERT_TRUE(first.Begin());
  ASSERT_TRUE(first.Add(PageRequest(FetchKind::kPage, "http://a/"), Answer("one")));
  ASSERT_TRUE(first.Add(HttpDataRequest("a", "/p", "", "body", 0, true), Answer("two")));
  test::WriteFileBytes(Folder() + "notes.txt", "mine");
  FolderAnswerStore second(Folder());
  ASSERT_TRUE(second.Begin());
  EXPECT_FALSE(std::filesystem::exists(Folder() + "0001.txt"));
  EXPECT_FALSE(std::filesystem::exists(Folder() + "0002-request.txt"));
  EXPECT_EQ(test::ReadFileBytes(Folder() + "notes.txt"), "mine");
  std::vector<RecordedAnswer> loaded;
  std::string error;
  ASSERT_TRUE(second.Load(loaded, error)) << error;
  EXPECT_TRUE(loaded.empty());
}

TEST_F(FolderStoreTest, AMissingFileOrIndexIsAnErrorThatNamesIt) {
  std::vector<RecordedAnswer> loaded;
  std::string error;
  EXPECT_FALSE(FolderAnswerStore(Folder()).Load(loaded, error));
  EXPECT_NE(error.find("index.txt"), std::string::npos) << error;
  FolderAnswerStore store(Folder());
  ASSERT_TRUE(store.Begin());
  ASSERT_TRUE(store.Add(PageRequest(FetchKind::kPage, "http://a/"), Answer("one")));
  std::filesystem::remove(Folder() + "0001.txt");
  EXPECT_FALSE(FolderAnswerStore(Folder()).Load(loaded, error));
  EXPECT_NE(error.find("0001.txt"), std::string::npos) << error;
}

// The answers hold the session cookies the site set: the recording is its
// owner's alone, whatever the umask.
TEST_F(FolderStoreTest, ARecordingIsReadableByItsOwnerAlone) {
  const mode_t old = ::umask(022);
  FolderAnswerStore store(Folder());
  const bool begun = store.Begin();
  FetchAnswer answer = Answer("<html>");
  answer.cookiesSet = {"sid=s3cret; Path=/"};
  const bool added = store.Add(HttpDataRequest("a", "/login", "", "user=me&pass=pw", 0, true), answer);
  ::umask(old);
  ASSERT_TRUE(begun && added) << store.Error();
  for (const char* name : {"index.txt", "0001.txt", "0001-request.txt"}) {
    struct stat st {};
    ASSERT_EQ(::stat((Folder() + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// A recording comes from anywhere (a bug report, a shared folder): what it
// names is read only from regular files of its folder, none beyond the page
// cap. A link out (to the person's files or a device), a FIFO or a huge file
// fails the load and names the file; a FIFO fails at once.
TEST_F(FolderStoreTest, OnlyRegularFilesOfTheFolderWithinTheCapAreRead) {
  test::TempFolder outside;
  test::WriteFileBytes(outside.Path() + "secret", "the person's own");
  auto record = [&] {
    FolderAnswerStore store(Folder());
    ASSERT_TRUE(store.Begin());
    ASSERT_TRUE(store.Add(PageRequest(FetchKind::kPage, "http://a/1"), Answer("one")));
    ASSERT_TRUE(store.Add(HttpDataRequest("a", "/p", "", "body", 0, true), Answer("two")));
  };
  const struct {
    const char* what;
    const char* file;
    std::function<void(const std::string&)> make;
    const char* error;  // nullptr: the load succeeds
  } cases[] = {
      {"a link to another answer", "0001.txt",
       [](const std::string& path) { std::filesystem::create_symlink("0002.txt", path); }, nullptr},
      {"a link out of the folder", "0001.txt",
       [&](const std::string& path) { std::filesystem::create_symlink(outside.Path() + "secret", path); },
       "a link out of its folder"},
      {"a request body linked out", "0002-request.txt",
       [&](const std::string& path) { std::filesystem::create_symlink(outside.Path() + "secret", path); },
       "a link out of its folder"},
      {"a device", "0001.txt", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "a link out of its folder"},
      {"an index linked out", "index.txt",
       [&](const std::string& path) { std::filesystem::create_symlink(outside.Path() + "secret", path); },
       "a link out of its folder"},
      {"a FIFO", "0001.txt", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"an answer beyond the page cap", "0001.txt",
       [](const std::string& path) {
         test::WriteFileBytes(path, "");
         std::filesystem::resize_file(path, kMaxPageBytes + 1);  // sparse: no disk taken
       },
       "larger than"},
      {"an answer at the page cap", "0001.txt",
       [](const std::string& path) {
         test::WriteFileBytes(path, "");
         std::filesystem::resize_file(path, kMaxPageBytes);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Folder());
    record();
    std::filesystem::remove(Folder() + c.file);
    c.make(Folder() + c.file);
    // Were the load to wait on the FIFO, this writer would end the wait with
    // text of its own, and the load would take it as the answer.
    std::atomic<bool> loaded{false};
    std::thread writer([&] {
      while (!loaded) {
        const int fd = ::open((Folder() + c.file).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          (void)!::write(fd, "from a writer", 13);
          ::close(fd);
          return;
        }
        std::this_thread::yield();
      }
    });
    std::vector<RecordedAnswer> answers;
    std::string error;
    const bool ok = FolderAnswerStore(Folder()).Load(answers, error);
    loaded = true;
    writer.join();
    EXPECT_EQ(ok, c.error == nullptr) << error;
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(c.file), std::string::npos) << error;
      EXPECT_TRUE(answers.empty());
    }
  }
}

TEST(RecordingIndexTest, ReadsWhatAPersonWritesAndRefusesWhatLeadsElsewhere) {
  const struct {
    const char* text;
    bool ok;
    const char* error;
  } cases[] = {
      {"codepage GBK\n\nanswer 1\nfetch gethtml\naddress http://a/\nbody 0001.txt utf-8\nresult ok 200\n", true, ""},
      {"# a comment\r\nanswer 1\r\nfetch sendhttpdata\r\nmethod POST\r\naddress http://a/p\r\nnew-field x\r\n", true, ""},
      {"answer 1\nfetch gethtml\naddress http://a/\nbody ../../etc/passwd utf-8\n", false, "line 4: "},
      {"answer 1\nfetch gethtml\naddress http://a/\nbody /etc/passwd\n", false, "not a file name"},
      {"answer 1\nfetch gethtml\naddress http://a/\nrequest .hidden raw\n", false, "not a file name"},
      {"answer 1\nfetch gethtml\naddress http://a/\nbody 0001.txt latin-1\n", false, "unknown encoding"},
      {"answer 1\nfetch getpage\naddress http://a/\n", false, "line 2: unknown fetch"},
      {"answer 1\nfetch gethtml\n\nanswer 2\nfetch gethtml\naddress http://b/\n", false, "line 1: the answer names no address"},
      {"answer 1\naddress http://b/\n", false, "names no fetch"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingIndex index;
    std::string error;
    EXPECT_EQ(ParseRecordingIndex(c.text, index, error), c.ok);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(ReplayTest, EachFetchGetsTheNextAnswerOfItsKeyAndTheLastOneAgain) {
  std::vector<RecordedAnswer> answers = {
      {PageRequest(FetchKind::kPage, "http://a/list"), Answer("first")},
      {PageRequest(FetchKind::kPage, "http://a/other"), Answer("other")},
      {PageRequest(FetchKind::kPage, "http://a/list"), Answer("second")},
      {HttpDataRequest("a", "/api", "", "q=1", 0, true), Answer("post one")},
      {HttpDataRequest("a", "/api", "", "q=2", 0, true), Answer("post two")},
  };
  ReplayingNetwork replay(answers);
  const struct {
    FetchRequest request;
    const char* body;
  } fetches[] = {
      {PageRequest(FetchKind::kPage, "http://a/list"), "first"},
      {PageRequest(FetchKind::kPage, "http://a/list"), "second"},
      {PageRequest(FetchKind::kPage, "http://a/list"), "second"},
      {PageRequest(FetchKind::kCacheDownload, "http://a/list"), ""},  // another routine: not recorded
      {HttpDataRequest("a", "/api", "X-Other: 1", "q=2", 0, true), "post two"},  // headers are no part of the key
      {HttpDataRequest("a", "/api", "", "q=3", 0, true), ""},
      {HttpDataRequest("a", "/api", "", "q=1", 1, true), ""},  // GET, not POST
      {PageRequest(FetchKind::kPage, "http://a/missing"), ""},
      {PageRequest(FetchKind::kPage, "http://a/missing"), ""},
  };
  for (const auto& f : fetches) {
    const FetchAnswer a = replay.Fetch(f.request);
    EXPECT_EQ(a.body, f.body) << f.request.address << " " << f.request.body;
  }
  const std::vector<FetchRequest> missing = replay.Missing();
  ASSERT_EQ(missing.size(), 4u);  // each once, in order
  EXPECT_EQ(missing[0].kind, FetchKind::kCacheDownload);
  EXPECT_EQ(missing[1].body, "q=3");
  EXPECT_EQ(missing[2].method, "GET");
  EXPECT_EQ(missing[3].address, "http://a/missing");
  EXPECT_EQ(replay.Answered(), 4);
}

TEST(ReplayTest, TheRecordedCookiesGoToTheSinkWithTheirAddress) {
  FetchAnswer withCookies = Answer("x");
  withCookies.cookiesSet = {"a=1", "b=2; Path=/x"};
  std::vector<std::string> seen;
  ReplayingNetwork replay({{PageRequest(FetchKind::kPage, "http://a/"), withCookies}},
                          [&](const FetchRequest& request, const std::vector<std::string>& cookies) {
                            for (const std::string& cookie : cookies) seen.push_back(request.address + " " + cookie);
                          });
  replay.Fetch(PageRequest(FetchKind::kPage, "http://a/"));
  EXPECT_EQ(seen, (std::vector<std::string>{"http://a/ a=1", "http://a/ b=2; Path=/x"}));
}

// A recording is anyone's (a shared folder, a bug report, an edited run
// journal): its cookies enter the jar only as the live answer's could, so a
// site cannot set one for another site or for a whole public suffix by way of
// a recording. Through a replay and through a resumed listing alike; the
// answers of sendhttpdata, which keeps no cookies live, put none there.
class ReplayedCookieTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    web::ResetCookieJarForTesting();
  }
  void TearDown() override {
    web::ResetCookieJarForTesting();
    SandboxTest::TearDown();
  }
  static std::vector<std::string> Jar() {
    std::vector<std::string> names;
    for (const web::Cookie& c : web::ListCookies())
      names.push_back(c.name + "@" + c.domain + (c.includeSubdomains ? "+" : "") + c.path);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ReplayedCookieTest, ACookieEntersTheJarOnlyAsTheLiveAnswersCould) {
  FetchAnswer page = Answer("page");
  page.cookiesSet = {"good=1; Domain=shop.co.uk", "psl=1; Domain=co.uk", "dotted=1; Domain=.CO.UK",
                     "other=1; Domain=evil.example", "tld=1; Domain=uk", "insecure=1; Secure", "here=1"};
  FetchAnswer post = Answer("posted");
  post.cookiesSet = {"post=1"};
  post.setCookie = "post=1";
  FetchAnswer direct = Answer("direct");
  direct.cookiesSet = {"direct=1; Path=/"};
  FetchAnswer secure = Answer("secure");
  secure.cookiesSet = {"safe=1; Secure; Path=/", "__Host-h=1; Secure; Path=/", "__Host-d=1; Secure; Path=/; Domain=shop.co.uk"};
  const std::vector<RecordedAnswer> recorded = {
      {PageRequest(FetchKind::kPage, "http://www.shop.co.uk/a/list"), page},
      {HttpDataRequest("www.shop.co.uk", "/login", "", "u=me", 0, true), post},
      {PageRequest(FetchKind::kDirectPage, "www.shop.co.uk/d/x"), direct},
      {PageRequest(FetchKind::kCacheDownload, "https://www.shop.co.uk/s/x"), secure},
  };
  const std::vector<std::string> expected = {"__Host-h@www.shop.co.uk/", "direct@www.shop.co.uk/",
                                             "good@shop.co.uk+/a/", "here@www.shop.co.uk/a/",
                                             "safe@www.shop.co.uk/"};
  {
    SCOPED_TRACE("replay");
    ReplayingNetwork replay(recorded, StoreReplayedCookies);
    for (const RecordedAnswer& r : recorded) EXPECT_EQ(replay.Fetch(r.request).body, r.answer.body);
    EXPECT_EQ(Jar(), expected);
  }
  web::ClearCookies(false);
  {
    SCOPED_TRACE("resume");
    FakeNetwork live;
    ResumeNetwork resume(recorded, live, nullptr);
    for (const RecordedAnswer& r : recorded) EXPECT_EQ(resume.Fetch(r.request).body, r.answer.body);
    EXPECT_EQ(live.fetches, 0);
    EXPECT_EQ(Jar(), expected);
  }
}

TEST(RecordingNetworkTest, KeepsEveryAnswerTheInnerNetworkGave) {
  test::TempFolder folder;
  auto live = std::make_shared<FakeNetwork>();
  auto store = std::make_shared<FolderAnswerStore>(folder.Path());
  ASSERT_TRUE(store->Begin());
  RecordingNetwork recording(live, store);
  EXPECT_EQ(recording.Fetch(PageRequest(FetchKind::kPage, "http://a/")).body, "gethtml http://a/ ");
  EXPECT_EQ(recording.Fetch(HttpDataRequest("h", "p", "", "b", 3, true)).body, "sendhttpdata http://h/p b");
  EXPECT_EQ(recording.Recorded(), 2);
  EXPECT_FALSE(recording.Failed());
  std::vector<RecordedAnswer> loaded;
  std::string error;
  ASSERT_TRUE(store->Load(loaded, error)) << error;
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].request.method, "PUT");
  EXPECT_EQ(loaded[1].answer.cookiesSet, std::vector<std::string>{"seen=2"});
}

// The star functions fetch through the network of the host that built the
// state, and getroute's lookup does too; a state of no host fetches live.
class ScriptNetworkSeamTest : public test::EngineTest {};

TEST_F(ScriptNetworkSeamTest, TheStarFunctionsAskTheHostsNetwork) {
  auto network = std::make_shared<FakeNetwork>();
  ScriptHost host(*engine_);
  host.SetNetwork(network);
  ASSERT_TRUE(host.OpenSiteScript(std::nullopt));
  lua_State* L = host.State();
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      {"return star.gethtml('http://a/1')", "gethtml http://a/1 "},
      {"return star.gethtmlex('a/2', 'http://ref/')", "gethtmlex a/2 "},
      {"return star.urldownload2str('http://a/3')", "urldownload2str http://a/3 "},
      {"return star.sendhttpdata('a:81', 'x', 'H: 1', 'body')", "sendhttpdata http://a:81/x body"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(luaL_dostring(L, c.code), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, 1), c.result);
    lua_settop(L, 0);
  }
  EXPECT_EQ(network->fetches, 4);
  // A missing address asks nothing.
  ASSERT_EQ(luaL_dostring(L, "return star.gethtml()"), 0);
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(network->fetches, 4);
  lua_settop(L, 0);
  // Taking the network away goes back to the live one at once.
  host.SetNetwork(nullptr);
  EXPECT_NE(ScriptNetworkOf(L), network);
  EXPECT_EQ(ScriptNetworkOf(L), host.Network());
  EXPECT_EQ(ScriptHost::Of(L), &host);
}

TEST(SetCookieTest, ACookieIsReadAsABrowserReadsIt) {
  const std::int64_t now = 1700000000;
  const struct {
    const char* url;
    const char* value;
    bool accepted;
    const char* domain;
    bool subdomains;
    const char* path;
    std::int64_t expires;
  } cases[] = {
      {"http://shop.example/a/b.html", "sid=42", true, "shop.example", false, "/a/", 0},
      {"https://shop.example/", "sid=42; Path=/x; Secure; HttpOnly", true, "shop.example", false, "/x", 0},
      {"http://shop.example/", "sid=42; Secure", false, "", false, "", 0},  // Secure from https alone
      {"http://localhost:8080/", "sid=42; Secure", true, "localhost", false, "/", 0},  // or this machine
      {"https://shop.example/", "__Secure-a=1; Secure", true, "shop.example", false, "/", 0},
      {"https://shop.example/", "__secure-a=1", false, "", false, "", 0},
      {"https://shop.example/", "__Host-a=1; Secure; Path=/", true, "shop.example", false, "/", 0},
      {"https://shop.example/", "__Host-a=1; Secure; Path=/x", false, "", false, "", 0},
      {"https://www.shop.example/", "__Host-a=1; Secure; Path=/; Domain=shop.example", false, "", false, "", 0},
      {"http://www.shop.co.uk/", "sid=1; Domain=shop.co.uk", true, "shop.co.uk", true, "/", 0},
      {"http://www.shop.co.uk/", "sid=1; Domain=co.uk", false, "", false, "", 0},  // a public suffix
      {"http://shop.github.io/", "sid=1; Domain=github.io", false, "", false, "", 0},
      {"http://10.0.0.1/", "sid=1; Domain=10.0.0.1", true, "10.0.0.1", false, "/", 0},
      {"http://10.0.0.1/", "sid=1; Domain=0.0.1", false, "", false, "", 0},
      {"http://shop.example/", "sid=a\x01b", false, "", false, "", 0},
      {"http://www.shop.example/", "sid=1; Domain=.shop.example", true, "shop.example", true, "/", 0},
      {"http://www.shop.example/", "sid=1; Domain=other.example", false, "", false, "", 0},
      {"http://shop.example/", "sid=1; Domain=example", false, "", false, "", 0},  // a whole top-level domain
      {"http://shop.example/", "sid=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "shop.example", false,
       "/", now + 60},
      {"http://shop.example/", "sid=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "shop.example", false, "/",
       1445412480},
      {"http://shop.example/", "sid=; Max-Age=0", true, "shop.example", false, "/", 1},  // removes it
      {"http://shop.example/", "=nameless", false, "", false, "", 0},
      {"http://shop.example/", "no-equals-sign", false, "", false, "", 0},
      {"not an address", "sid=1", false, "", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.value);
    const auto cookie = web::ParseSetCookie(c.url, c.value, now);
    ASSERT_EQ(cookie.has_value(), c.accepted);
    if (!cookie) continue;
    EXPECT_EQ(cookie->domain, c.domain);
    EXPECT_EQ(cookie->includeSubdomains, c.subdomains);
    EXPECT_EQ(cookie->path, c.path);
    EXPECT_EQ(cookie->expires, c.expires);
  }
  const auto full = web::ParseSetCookie("https://shop.example/", " sid = a=b ; Secure; HttpOnly", now);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "sid");
  EXPECT_EQ(full->value, "a=b");
  EXPECT_TRUE(full->secure);
  EXPECT_TRUE(full->httpOnly);
}

}  // namespace
}  // namespace rivadov
