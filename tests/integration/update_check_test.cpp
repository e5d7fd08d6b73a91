// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The update check and script update against an update server on 127.0.0.1.
#include "engine/update_check.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/settings.h"
#include "core/app_info.h"
#include "core/log.h"
#include "core/lang_text.h"
#include "core/net_routines.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "platform/web_client.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using Calls = std::vector<std::string>;

// EVP_Digest hashes in a single call. Each digest byte becomes two lowercase hex digits, giving 64
// characters for SHA-256. buf holds two digits plus the terminating NUL.
std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  std::string hex;
  char buf[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

// The server's handlers run on the server's own threads, so the description, script files and
// promotion list they read are changed only under mutex_.
class UpdateCheckTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::BypassProxiesForLoopback();
    // A two-entry language table makes the checking and ready status lines read "checking scripts"
    // and "scripts ready", which the tests match.
    engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"tip_checking_script", "checking scripts"},
                                                       {"script_load_ok", "scripts ready"}}));
    server_.Server().Get("/update2019/zizezidaz.xml", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // An empty description answers 404, so a test that never calls Describe sees no description
      // at all.
      if (description_.empty()) res.status = 404;
      else res.set_content(description_, "text/xml");
    });
    server_.Server().Get(R"(/scripts/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The key is everything after /scripts/, as sent, so a name such as "../evil.txt" can be
      // served as it stands.
      auto it = files_.find(req.matches[1]);
      if (it == files_.end()) res.status = 404;
      else res.set_content(it->second, "text/plain");
    });
    server_.Server().Get("/ads.xml", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(ads_, "text/xml");
    });
    server_.Start();
    ::setenv("RIVADOV_SITE_ROOT", server_.Url("/").c_str(), 1);
    FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
    // New-version and first-use flags start at zero, both in memory and in the user store, so no
    // test opens the guide unless it sets firstuse itself.
    engine_->Info().newVersion = 0;
    engine_->Info().firstUse = 0;
    engine_->Config().UserStore().WriteInt("main", "firstuse", 0);
    opened_ = Home() + "opened.txt";
    // The opener is a shell that appends its first argument, the address, to opened.txt. The
    // trailing "sh" fills $0, so the address lands in $1.
    engine_->SetAddressOpener({"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> '" + opened_ + "'", "sh"});
  }
  void TearDown() override {
    // Waiting first keeps a background job, such as a promotion fetch, from touching the state
    // that is reset below.
    engine_->Jobs().WaitIdle(std::chrono::seconds(30));
    engine_->WebRequestHooks().SetTimeoutCap(std::nullopt);
    ::unsetenv("RIVADOV_SITE_ROOT");
    FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
    {
      // Promotions and the description each have their own lock, so each is cleared under the lock
      // that guards it.
      std::lock_guard lock(engine_->Info().lock);
      engine_->Info().promotions.clear();
      engine_->Info().promotionIndex = 0;
    }
    {
      std::lock_guard lock(engine_->Info().descriptionLock);
      engine_->Info().description = UpdateDescription{};
    }
    EngineTest::TearDown();
  }
  void Describe(const std::string& version, const std::string& scripts, const std::string& extra = "") {
    std::lock_guard lock(mutex_);
    // The download address ends in ".rar". The extra text goes before the scripts block.
    description_ = "<update><version>" + version + "</version><news>Fresh news</news>"
                   "<downurl>" + server_.Url("/setup-2020.rar") + "</downurl>" + extra + scripts + "</update>";
  }
  void Serve(const std::string& file, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    files_[file] = bytes;
  }
  std::string ScriptsBlock(const std::string& entries, const std::string& attributes = "") {
    // root and root2 are the same address, so either one reaches the same files.
    return "<scripts path=\"script\" ext=\".txt\" root=\"" + server_.Url("/scripts/") + "\" root2=\"" +
           server_.Url("/scripts/") + "\"" + attributes + ">" + entries + "</scripts>";
  }
  std::vector<std::string> Catalogue() {
    std::vector<std::string> out;
    // Each entry reads name/desc/ver, e.g. "old/Old shop/2".
    for (const ScriptEntry& e : engine_->Config().catalogue.Snapshot()) out.push_back(e.name + "/" + e.desc + "/" + e.ver);
    return out;
  }
  bool Has(const std::string& call) {
    Calls calls = port_.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  test::TestHttpServer server_;
  std::mutex mutex_;
  std::string description_, ads_;
  std::map<std::string, std::string> files_;
  std::string opened_;
};

TEST_F(UpdateCheckTest, SameVersionNothingChangedIsUpToDateWhenAsked) {
  Describe("2019", ScriptsBlock(""));
  UpdateCheckOutcome automatic = RunUpdateCheck(*engine_, false);
  EXPECT_TRUE(automatic.reachedServer);
  EXPECT_FALSE(automatic.newVersion);
  // With no change, an automatic check shows no "up to date" message and puts only the news on the
  // status line.
  EXPECT_FALSE(Has("message|2|"));
  EXPECT_TRUE(Has("status|Fresh news"));
  port_.Clear();
  UpdateCheckOutcome manual = RunUpdateCheck(*engine_, true);
  EXPECT_FALSE(manual.scriptsChanged);
  EXPECT_TRUE(Has("message|2|"));
  Calls calls = port_.Calls();
  // A manual check at the same version says "up to date" and asks no update question.
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("message|1|", 0) == 0; }));
  EXPECT_EQ(engine_->Info().newVersion, 0);
}

TEST_F(UpdateCheckTest, ANewVersionAsksFirstThenUpdatesScripts) {
  Describe("2020", ScriptsBlock(""));
  port_.messageResult = 6;  // Yes
  RunUpdateCheck(*engine_, true);
  Calls calls = port_.Calls();
  auto question = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("message|1|", 0) == 0; });
  auto upToDate = std::find(calls.begin(), calls.end(), "message|2|");
  ASSERT_NE(question, calls.end());
  ASSERT_NE(upToDate, calls.end());
  EXPECT_LT(question, upToDate);  // the question comes first
  // The question carries the new version and the news from the description.
  EXPECT_EQ(*question, "message|1|" "发现新版本：2020，更新内容：\n\nFresh news\n\n是否更新？");
  EXPECT_EQ(engine_->Info().newVersion, 1);
  // The opener is a shell of its own: its line is whole once it ends with the line break.
  ASSERT_TRUE(test::WaitFor([&] { return test::ReadFileBytes(opened_).find('\n') != std::string::npos; }));
  EXPECT_EQ(test::ReadFileBytes(opened_), server_.Url("/setup-2020.exe") + "\n");  // ".rar" opened as ".exe"
}

TEST_F(UpdateCheckTest, AutomaticCheckOnlyShowsTheLabelAndNoVersionCountsAsNew) {
  {
    std::lock_guard lock(mutex_);
    // The description has no version tag, unlike every other description here.
    description_ = "<update><news>n</news></update>";
  }
  UpdateCheckOutcome outcome = RunUpdateCheck(*engine_, false);
  EXPECT_TRUE(outcome.newVersion);  // no <version>: an empty version differs from "2019"
  Calls calls = port_.Calls();
  EXPECT_FALSE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("message|", 0) == 0; }));
  // Even when a version is new, an automatic check opens no address.
  EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(UpdateCheckTest, NewAndChangedScriptsAreDownloadedAndTheCatalogueRebuilt) {
  InstallScript("old", "-- old version");
  InstallScript("pinned", "-- mine");
  InstallScript("all", "-- generic");
  SetCatalogue({"all", "old", "pinned"});
  Serve("old.txt", "-- old version 2");
  Serve("new.txt", "-- new script");
  Serve("pinned.txt", "-- theirs");
  Serve("all.txt", "-- generic 2");
  // The local catalogue marks "pinned" with version "zhuanban".
  test::WriteFileBytes(Home() + "script/script.xml",
                       "<script name=\"all\" desc=\"all\" ver=\"1\"/>\r\n<script name=\"old\" desc=\"old\" ver=\"1\"/>\r\n"
                       "<script name=\"pinned\" desc=\"mine\" ver=\"zhuanban\"/>\r\n");
  Describe("2019", ScriptsBlock("<script name=\"new\" desc=\"New shop\" ver=\"1\"/>"
                                "<script name=\"all\" desc=\"Any page\" ver=\"1\"/>"
                                "<script name=\"old\" desc=\"Old shop\" ver=\"2\"/>"
                                "<script name=\"pinned\" desc=\"Pinned shop\" ver=\"9\"/>"));
  UpdateCheckOutcome outcome = RunUpdateCheck(*engine_, true);
  EXPECT_TRUE(outcome.scriptsChanged);
  // "all" is served with new content but keeps version 1, so it is not fetched. "pinned" is
  // skipped. Only the version changes count.
  EXPECT_EQ(outcome.scriptsUpdated, (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/old.txt"), "-- old version 2");
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/new.txt"), "-- new script");
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/pinned.txt"), "-- mine");  // "zhuanban" is never replaced
  // "pinned" takes the server's description but keeps its version "zhuanban". The file below holds
  // the same entries as CRLF-ended lines.
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{"old/Old shop/2", "pinned/Pinned shop/zhuanban", "new/New shop/1",
                                                   "all/Any page/1"}));
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/script.xml"),
            "<script name=\"old\" desc=\"Old shop\" ver=\"2\"/>\r\n<script name=\"pinned\" desc=\"Pinned shop\" "
            "ver=\"zhuanban\"/>\r\n<script name=\"new\" desc=\"New shop\" ver=\"1\"/>\r\n<script name=\"all\" "
            "desc=\"Any page\" ver=\"1\"/>\r\n");
  // Changed scripts replace the "up to date" message with the ready status.
  EXPECT_FALSE(Has("message|2|"));
  EXPECT_TRUE(Has("status|scripts ready"));
}

TEST_F(UpdateCheckTest, AChangedScriptThatCannotBeDownloadedIsTriedAgain) {
  InstallScript("shop", "-- v1");
  SetCatalogue({"shop"});
  Describe("2019", ScriptsBlock("<script name=\"shop\" desc=\"Shop\" ver=\"2\"/>"));
  RunUpdateCheck(*engine_, false);  // the server does not have the file yet
  // The catalogue keeps version 1, so the next check sees the difference again and retries.
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{"shop/Shop/1"}));
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/shop.txt"), "-- v1");
  Serve("shop.txt", "-- v2");
  RunUpdateCheck(*engine_, false);
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{"shop/Shop/2"}));
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/shop.txt"), "-- v2");
}

TEST_F(UpdateCheckTest, AnotherExtensionIsStoredButNotFoundByTheCatalogue) {
  Serve("lua.lua", "-- lua");
  Describe("2019", "<scripts path=\"script\" ext=\".lua\" root=\"" + server_.Url("/scripts/") + "\">"
                   "<script name=\"lua\" desc=\"Lua\" ver=\"1\"/></scripts>");
  RunUpdateCheck(*engine_, false);
  EXPECT_TRUE(fs::exists(Home() + "script/lua.lua"));
  engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  EXPECT_TRUE(Catalogue().empty());  // the catalogue looks for lua.txt
}

TEST_F(UpdateCheckTest, HostileDescriptionsChangeNothingOutsideTheScriptFolder) {
  Serve("good.txt", "-- good");
  // A file is served under the name "../evil.txt" too, so the checks below show that the entry's
  // name is not followed out of the folder.
  Serve("../evil.txt", "-- evil");
  // There are four names: one that climbs up a folder, an absolute one, one with a control
  // character, and one ordinary name that must still be stored.
  const std::string entries = "<script name=\"../evil\" desc=\"e\" ver=\"1\"/>"
                              "<script name=\"/tmp/abs\" desc=\"a\" ver=\"1\"/>"
                              "<script name=\"ctl\x01\" desc=\"c\" ver=\"1\"/>"
                              "<script name=\"good\" desc=\"g\" ver=\"1\"/>";
  Describe("2019", "<scripts path=\"/etc\" ext=\".txt\" root=\"" + server_.Url("/scripts/") + "\">" + entries + "</scripts>");
  RunUpdateCheck(*engine_, false);
  EXPECT_EQ(engine_->Config().scriptFolder.Get(), Home() + "script/");  // an absolute path is ignored
  EXPECT_TRUE(fs::exists(Home() + "script/good.txt"));
  EXPECT_FALSE(fs::exists(Home() + "evil.txt"));
  EXPECT_FALSE(fs::exists("/etc/good.txt"));
  // A relative path that climbs out of the home folder, and an extension with slashes, are both
  // tried.
  Describe("2019", "<scripts path=\"../../outside\" ext=\"/../x\" root=\"" + server_.Url("/scripts/") + "\">" + entries +
                       "</scripts>");
  RunUpdateCheck(*engine_, false);
  EXPECT_FALSE(fs::exists(Home() + "../outside"));
  // A 50 MB description of junk and a binary one: read, nothing breaks.
  {
    std::lock_guard lock(mutex_);
    description_ = "<version>2019</version><scripts>" + std::string(50u << 20, '<') + "</scripts>";
  }
  EXPECT_TRUE(RunUpdateCheck(*engine_, false).reachedServer);
  // Binary junk is no description: refused whole, the script folder stays.
  const std::string folder = engine_->Config().scriptFolder.Get();
  {
    std::lock_guard lock(mutex_);
    description_.clear();
    // The bytes run from 1 to 251, so none is zero.
    for (int i = 0; i < 100000; ++i) description_ += static_cast<char>((i * 131) % 251 + 1);
  }
  // A refused description counts as a server that was not reached.
  EXPECT_FALSE(RunUpdateCheck(*engine_, false).reachedServer);
  EXPECT_EQ(engine_->Config().scriptFolder.Get(), folder);
}

// A captive portal (or a site's error page) answers 200 with a web page: that
// is no description, so the script folder stays and every script still loads;
// a description without a scripts block does not move it either. A real one
// with a path still does.
TEST_F(UpdateCheckTest, AnAnswerThatIsNoDescriptionLeavesTheScriptFolder) {
  // The script folder path keeps its trailing slash, as scriptFolder returns it.
  const std::string scripts = Home() + "script/";
  const std::string pages[] = {
      "<!DOCTYPE html><html><head><title>Sign in to the network</title></head><body>Log in</body></html>",
      "<html><body><form action=\"/login\"><input name=\"user\"></form></body></html>",
      "<update><version>2019</version><scripts path=\"sub\" root=\"x\">",  // cut before its block ends
      "not a description at all",
  };
  for (const std::string& page : pages) {
    {
      std::lock_guard lock(mutex_);
      description_ = page;
    }
    UpdateCheckOutcome outcome = RunUpdateCheck(*engine_, false);
    EXPECT_FALSE(outcome.reachedServer) << page;
    EXPECT_EQ(engine_->Config().scriptFolder.Get(), scripts) << page;
  }
  EXPECT_TRUE(Has("message|3|"));  // said as a server that cannot be reached
  // An empty scripts argument leaves the description with no scripts block at all.
  Describe("2019", "");  // a description without scripts
  EXPECT_TRUE(RunUpdateCheck(*engine_, false).reachedServer);
  EXPECT_EQ(engine_->Config().scriptFolder.Get(), scripts);
  Serve("good.txt", "-- good");
  Describe("2019", "<scripts path=\"moved\" ext=\".txt\" root=\"" + server_.Url("/scripts/") +
                       "\"><script name=\"good\" desc=\"g\" ver=\"1\"/></scripts>");
  EXPECT_TRUE(RunUpdateCheck(*engine_, false).reachedServer);
  // A relative path is taken under the home folder, with a trailing slash, and the script is
  // stored there.
  EXPECT_EQ(engine_->Config().scriptFolder.Get(), Home() + "moved/");
  EXPECT_TRUE(fs::exists(Home() + "moved/good.txt"));
}

TEST_F(UpdateCheckTest, ScriptsAreTrustedByDigestHttpsOrThisMachine) {
  UpdateDescription::ServedScript s;
  s.entry.name = "x";
  // With no digest, https and loopback addresses (by name, IPv4 or IPv6) are accepted, while plain
  // http to another host is not.
  EXPECT_TRUE(MayTrustScript(*engine_, s, "bytes", "https://scripts.example/x.txt"));
  EXPECT_TRUE(MayTrustScript(*engine_, s, "bytes", "http://127.0.0.1:8080/x.txt"));
  EXPECT_TRUE(MayTrustScript(*engine_, s, "bytes", "http://localhost/x.txt"));
  EXPECT_TRUE(MayTrustScript(*engine_, s, "bytes", "http://[::1]:99/x.txt"));
  EXPECT_FALSE(MayTrustScript(*engine_, s, "bytes", "http://scripts.example/x.txt"));
  // A matching digest lets the plain-http address in.
  s.sha256 = Sha256("bytes");
  EXPECT_TRUE(MayTrustScript(*engine_, s, "bytes", "http://scripts.example/x.txt"));
  EXPECT_FALSE(MayTrustScript(*engine_, s, "other bytes", "https://scripts.example/x.txt"));  // a digest that does not match

  // End to end: a digest that does not match keeps the old file.
  InstallScript("shop", "-- v1");
  SetCatalogue({"shop"});
  Serve("shop.txt", "-- tampered");
  // The digest is of "-- genuine", but the server sends "-- tampered".
  Describe("2019", ScriptsBlock("<script name=\"shop\" desc=\"Shop\" ver=\"2\" sha256=\"" + Sha256("-- genuine") + "\"/>"));
  RunUpdateCheck(*engine_, false);
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/shop.txt"), "-- v1");
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{"shop/Shop/1"}));
}

// The direct request comes first and keeps the bytes as served; a matching
// digest lets them in.
TEST_F(UpdateCheckTest, TheDirectRequestStoresTheServedBytes) {
  const std::string utf8 = "name_cn = '中文商店'";
  // The answer declares UTF-8, and the stored file must equal these bytes unchanged, which is also
  // what the digest is computed over.
  server_.Server().Get("/u/cn.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(utf8, "text/plain; charset=utf-8");
  });
  Describe("2019", "<scripts path=\"script\" ext=\".txt\" root=\"" + server_.Url("/u/") +
                       "\"><script name=\"cn\" desc=\"CN\" ver=\"1\" sha256=\"" + Sha256(utf8) + "\"/></scripts>");
  RunUpdateCheck(*engine_, false);
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/cn.txt"), utf8);
}

TEST_F(UpdateCheckTest, TwoRapidManualChecksRunOnce) {
  // The description is held back until the second check has had its answer, so
  // the first check is surely still running when the second one starts.
  std::atomic<int> asked{0};
  std::atomic<bool> release{false};
  server_.Server().Get("/slow.xml", [&](const httplib::Request&, httplib::Response& res) {
    ++asked;
    test::WaitFor([&] { return release.load(); });
    res.set_content("<version>2019</version>", "text/xml");
  });
  // Both update addresses point at the slow handler, so a second address cannot answer sooner.
  engine_->Info().updateUrl = engine_->Info().updateUrl2 = server_.Url("/slow.xml");
  UpdateCheckOutcome first, second;
  std::thread a([&] { first = RunUpdateCheck(*engine_, true); });
  // The second check starts only once the first has reached the server. If that never happens, the
  // wait ends false and the second check is skipped.
  const bool firstAsked = test::WaitFor([&] { return asked >= 1; });
  if (firstAsked) second = RunUpdateCheck(*engine_, true);
  // The release must come before join, otherwise the held handler keeps the first check, and so
  // the join, waiting.
  release = true;
  a.join();
  // The assertion comes after join, so a failure never leaves the thread joinable when the test
  // returns.
  ASSERT_TRUE(firstAsked) << "the first check never asked for the description";
  EXPECT_TRUE(first.ran);
  // The second check is turned away while the first runs, so only one "up to date" message
  // appears.
  EXPECT_FALSE(second.ran);
  Calls calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "message|2|"), 1);
}

TEST_F(UpdateCheckTest, PromotionListsOfOneAndThreeEntries) {
  ads_ = "<ad><name>Only|tip</name><url>http://one.example/</url></ad>";
  // The description's extra tag gives the address of the promotion list.
  Describe("2019", ScriptsBlock(""), "<ad>" + server_.Url("/ads.xml") + "</ad>");
  RunUpdateCheck(*engine_, false);
  // Promotions are fetched on a job, so the test waits for the job before checking what the window
  // heard.
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  // A single entry is shown as it is, name and url joined with "|", with no rotation.
  EXPECT_TRUE(Has("promotion|Only|tip|http://one.example/"));
  EXPECT_FALSE(Has("promotion-rotation"));
  port_.Clear();
  ads_ = "<ad><name>A</name><url>http://a/</url></ad><ad><name>B</name><url>http://b/</url></ad>"
         "<ad><name>C</name><url>http://c/</url></ad><ad><name>broken</name></ad><ad><name>D</name><url>http://d/</url></ad>";
  RunUpdateCheck(*engine_, false);
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  EXPECT_TRUE(Has("promotion-rotation"));
  EXPECT_TRUE(Has("promotion|A|http://a/"));
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(NextPromotion(engine_->Info())->first);
  // A is shown first. NextPromotion then gives B and C and wraps back to A.
  EXPECT_EQ(shown, (std::vector<std::string>{"B", "C", "A", "B"}));
}

TEST_F(UpdateCheckTest, FirstUseStartsTheGuide) {
  engine_->Config().UserStore().WriteInt("main", "firstuse", 1);
  Describe("2019", ScriptsBlock(""));
  RunUpdateCheck(*engine_, false);
  EXPECT_TRUE(Has("guide"));
  // The stored flag goes back to 0, so the guide starts only on that first check.
  EXPECT_EQ(engine_->Config().UserStore().ReadInt("main", "firstuse"), std::optional<std::int32_t>(0));
}

TEST_F(UpdateCheckTest, UnreachableServersAreReportedWithinTheTimeouts) {
  // The raw server accepts a connection and never answers until the client closes it.
  test::RawTcpServer silent([](int fd) { test::RawTcpServer::WaitForClose(fd); });
  // The 300 ms cap keeps the unanswered request well inside the 20 s bound checked below.
  engine_->WebRequestHooks().SetTimeoutCap(std::chrono::milliseconds(300));
  engine_->Info().updateUrl = engine_->Info().updateUrl2 = silent.Url("/update.xml");
  auto start = std::chrono::steady_clock::now();
  UpdateCheckOutcome outcome = RunUpdateCheck(*engine_, true);
  EXPECT_FALSE(outcome.reachedServer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(Has("message|3|"));
  // Without a site root nothing is asked at all, and the answer comes at once:
  // no "server unreachable" (there is no server), a log line that says why,
  // and for a check the user asked for, the reason on the status line.
  ::setenv("RIVADOV_SITE_ROOT", "", 1);
  FillAppInfo(engine_->Info(), engine_->Lang(), SiteRoot());
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual);
    port_.Clear();
    // The request count on the fixture's server must not move, which shows that nothing was asked.
    const int requests = server_.RequestCount();
    EXPECT_FALSE(RunUpdateCheck(*engine_, manual).reachedServer);
    EXPECT_FALSE(Has("message|3|"));
    // The reason appears on the status line only for a manual check.
    EXPECT_EQ(Has("status|" "此版本没有设置更新网站，无需检查更新。"), manual);
    EXPECT_EQ(server_.RequestCount(), requests);
  }
  EXPECT_NE(LogText().find("update check skipped: no update site is set"), std::string::npos);
  // The log opened here is closed before TearDown.
  engine_->Log().Close();
}

}  // namespace
}  // namespace rivadov
