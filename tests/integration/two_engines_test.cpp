// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Two engines side by side in one process, as two programs would run: each
// with its own program folder, site, listing and download, at the same time.
// Neither sees the other's albums, files, log or history.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/net_routines.h"
#include "engine/album_records.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "platform/codepage.h"
#include "platform/web_client.h"
#include "support/download_fixture.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/recording_window_port.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// One program: its folder, its site (a local server whose pictures answer a
// little slowly, so that the two runs overlap), its engine and its window.
struct Program {
  explicit Program(const std::string& name) : name(name) {
    server.Server().Get(R"(/img/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::lock_guard lock(seenMutex);
        seen.insert(req.matches[1]);
      }
      res.set_content(test::PngBytes(64, 64), "image/png");
    });
    server.Start();
    fs::create_directories(home.Path() + "pics");
    engine = test::MakeTestEngine(home.Path(), home.Path() + "settings.conf");
    port.Attach(*engine);
    EXPECT_TRUE(engine->Log().Open(DefaultLogPath(engine->ProgramFolder())));
    Settings& c = engine->Config();
    EXPECT_TRUE(c.SetValueText("savepath", Pics(), nullptr));
    EXPECT_TRUE(c.SetNumber("minwidth", 0));
    EXPECT_TRUE(c.SetNumber("minheight", 0));
    std::string photos;
    for (int i = 1; i <= 12; ++i) {
      const std::string picture = name + std::to_string(i);
      pictures.push_back(picture);
      photos += "AddOnePhoto('', '" + picture + "', '', '" + server.Url("/img/" + picture + ".png") + "') ";
    }
    test::WriteFileBytes(home.Path() + "script/site.txt",
                         "function onMatch(i) return i == 'shop:" + name + "' end\n"
                         "function onGetAlbums() AddOneAlbum('', '" + name + "-album') end\n"
                         "function onGetPhotos() " + photos + "end");
    test::WriteFileBytes(home.Path() + "script/script.xml", "<script name=\"site\" desc=\"site\" ver=\"1\"/>\r\n");
    c.catalogue.Load(c.scriptFolder.Get());
  }
  ~Program() {
    engine->Shutdown();
    port.Detach();
    engine->CloseHistory();
    engine.reset();
  }
  std::string Pics() const { return home.Path() + "pics/"; }
  std::string Log() const { return test::ReadLogText(engine->Log()); }
  Names AlbumNames() const {
    Names names;
    for (const AlbumPtr& a : engine->Albums().Snapshot()) names.push_back(a->name);
    return names;
  }

  std::string name;
  test::TempFolder home;
  test::TestHttpServer server;
  std::mutex seenMutex;
  std::set<std::string> seen;
  Names pictures;
  test::RecordingWindowPort port;
  std::unique_ptr<Engine> engine;
};

class TwoEnginesTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    test::BypassProxiesForLoopback();
  }
};

TEST_F(TwoEnginesTest, EachGetsExactlyItsOwnAlbumsFilesLogAndHistory) {
  Program alpha("alpha"), beta("beta");
  // Both listings at once, each on its engine's own worker.
  ASSERT_TRUE(BeginAlbumListing(*alpha.engine, {"shop:alpha", "", ""}));
  ASSERT_TRUE(BeginAlbumListing(*beta.engine, {"shop:beta", "", ""}));
  ASSERT_TRUE(alpha.engine->Jobs().WaitIdle(std::chrono::seconds(30)));
  ASSERT_TRUE(beta.engine->Jobs().WaitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(alpha.AlbumNames(), (Names{"alpha-album"}));
  EXPECT_EQ(beta.AlbumNames(), (Names{"beta-album"}));

  // Both downloads at once.
  BeginImageDownload(*alpha.engine);
  BeginImageDownload(*beta.engine);
  ASSERT_TRUE(alpha.engine->Jobs().WaitIdle(std::chrono::seconds(60)));
  ASSERT_TRUE(beta.engine->Jobs().WaitIdle(std::chrono::seconds(60)));

  for (Program* p : {&alpha, &beta}) {
    SCOPED_TRACE(p->name);
    Program* other = p == &alpha ? &beta : &alpha;
    // Its files, all of them, and nothing else.
    Names files;
    for (const auto& entry : fs::recursive_directory_iterator(p->Pics()))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), p->Pics()).string());
    std::sort(files.begin(), files.end());
    Names expected;
    for (size_t i = 0; i < p->pictures.size(); ++i)
      expected.push_back("1." + p->name + "-album/" + std::to_string(i + 1) + "." + p->pictures[i] + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    // Its site was asked for its pictures; the other's site never for them.
    EXPECT_EQ(p->seen, std::set<std::string>(p->pictures.begin(), p->pictures.end()));
    // Its log names its input and its album, never the other's.
    const std::string log = p->Log();
    EXPECT_NE(log.find("shop:" + p->name), std::string::npos) << log;
    EXPECT_EQ(log.find("shop:" + other->name), std::string::npos) << log;
    EXPECT_EQ(log.find(other->name + "-album"), std::string::npos) << log;
    // Its history holds its pictures, and none of the other's.
    const std::string mine = p->server.Url("/img/" + p->pictures[0] + ".png");
    const std::string theirs = other->server.Url("/img/" + other->pictures[0] + ".png");
    EXPECT_TRUE(p->engine->History().FileFor(mine).has_value());
    EXPECT_FALSE(p->engine->History().FileFor(theirs).has_value());
    // Its window heard of its own run only.
    for (const std::string& call : p->port.Calls())
      EXPECT_EQ(call.find(other->name), std::string::npos) << call;
  }
}

// A line a program says once (the picture size reader that cannot load, say)
// is said once in each engine's log: the first engine's saying it does not
// keep the second one quiet.
TEST_F(TwoEnginesTest, ALineSaidOnceIsSaidInEachEnginesOwnLog) {
  test::TempFolder homeA, homeB;
  std::unique_ptr<Engine> engines[] = {test::MakeTestEngine(homeA.Path(), homeA.Path() + "settings.conf"),
                                       test::MakeTestEngine(homeB.Path(), homeB.Path() + "settings.conf")};
  for (auto& engine : engines) ASSERT_TRUE(engine->Log().Open(DefaultLogPath(engine->ProgramFolder())));
  auto count = [](const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  for (int round = 0; round < 3; ++round) {
    for (size_t e = 0; e < 2; ++e) {
      SCOPED_TRACE("engine " + std::to_string(e) + ", round " + std::to_string(round));
      // A key no pack holds: the line is the program's own words in every language.
      EXPECT_EQ(engines[e]->LogTextOnce("log_said_once_test", "picture sizes cannot be read: %s",
                                        {std::string("no module")}),
                round == 0);
    }
  }
  for (auto& engine : engines) {
    const std::string log = test::ReadLogText(engine->Log());
    EXPECT_EQ(count(log, "picture sizes cannot be read: no module"), 1u) << log;
  }
  // Another key of the same engine is a line of its own.
  EXPECT_TRUE(engines[0]->LogTextOnce("log_other_once", "another line"));
}

// What a test puts on one engine's web requests (a body cap, an observer)
// holds for that engine's requests alone: the other engine's fetch of the
// same page is neither capped nor seen by it.
TEST_F(TwoEnginesTest, EachEnginesRequestHooksHoldForItsOwnRequestsOnly) {
  test::TestHttpServer server;
  const std::string page(4096, 'p');
  server.Server().Get("/page", [&page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server.Start();
  test::TempFolder homeA, homeB;
  std::unique_ptr<Engine> engines[] = {test::MakeTestEngine(homeA.Path(), homeA.Path() + "settings.conf"),
                                       test::MakeTestEngine(homeB.Path(), homeB.Path() + "settings.conf")};
  std::mutex seenMutex;
  std::vector<std::string> seen[2];
  for (size_t e = 0; e < 2; ++e)
    engines[e]->WebRequestHooks().SetObserver([&seenMutex, &seen, e](const web::Request& request) {
      std::lock_guard lock(seenMutex);
      seen[e].push_back(request.url + "?" + std::to_string(e));
    });
  engines[0]->WebRequestHooks().SetBodyCap(1024);  // the first engine's answers are capped at 1 KiB

  const struct {
    size_t engine;
    bool whole;  // the page arrives whole
  } cases[] = {{0, false}, {1, true}, {0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("engine " + std::to_string(c.engine));
    std::string body;
    EXPECT_EQ(FetchPage(server.Url("/page"), body, FetchControl{engines[c.engine].get()}), c.whole);
    EXPECT_EQ(body.size(), c.whole ? page.size() : 0u);
  }
  for (size_t e = 0; e < 2; ++e) {
    SCOPED_TRACE("engine " + std::to_string(e));
    const std::string mine = server.Url("/page") + "?" + std::to_string(e);
    EXPECT_EQ(seen[e], (Names{mine, mine})) << "each observer sees its own engine's two requests only";
  }
  web::CloseThreadConnections();
}

}  // namespace
}  // namespace rivadov
