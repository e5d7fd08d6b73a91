// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Listing with real site scripts against an in-process HTTP server: the bundled
// generic script, and the route lookup.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/settings.h"
#include "core/bundled_data.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "engine/album_records.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/listing_job.h"
#include "platform/codepage.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/lua_eval.h"

namespace rivadov {
namespace {

class ListingWebTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::BypassProxiesForLoopback();
    std::filesystem::remove_all(Home() + "script");
    InstallBundledData(Home());  // the generic and guide scripts
    engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  }
  // A new program on the same folder, made with the environment as it is now.
  void RemakeEngine() {
    engine_->Shutdown();
    port_.Detach();
    engine_ = test::MakeTestEngine(Home());
    port_.Attach(*engine_);
    engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  }
};

TEST_F(ListingWebTest, TheGenericScriptListsThePagesPictures) {
  test::TestHttpServer server;
  server.Server().Get("/shop/album.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title> Spring &amp; Summer </title></head><body>"
        "<img src=\"/pics/a.jpg\"><IMG class=x SRC='b.png' alt=b>"
        "<img data-original=\"//cdn.example/c.gif\" src=\"placeholder.gif\">"
        "<img src=\"http://other.example/d.jpg\"><img src=\"/pics/a.jpg\"><img src=\"data:image/png;base64,xx\">"
        "</body></html>",
        "text/html");
  });
  server.Start();
  const std::string page = server.Url("/shop/album.html");
  ListOnThisThread(page);
  auto albums = engine_->Albums().Snapshot();
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0]->name, "Spring & Summer");
  EXPECT_EQ(albums[0]->photoCount, 4);
  EXPECT_EQ(albums[0]->address, page);
  EXPECT_EQ(albums[0]->coverUrl, server.Url("/pics/a.jpg"));
  // The pictures, made absolute, come with onGetPhotos.
  engine_->Scripts().CallGetPhotos(1);
  std::vector<std::string> urls, names;
  for (const PhotoPtr& p : engine_->Photos().Snapshot()) {
    urls.push_back(p->url);
    names.push_back(p->name);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{server.Url("/pics/a.jpg"), server.Url("/shop/b.png"),
                                            "http://cdn.example/c.gif", "http://other.example/d.jpg"}));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Two renditions of one picture that the page says nothing of (a lazy
// loader's placeholder and its data-src, a file name with a size mark): the
// generic script keeps the larger by the pictures' headers, whichever comes
// first; renditions of a declared width are not fetched for it.
TEST_F(ListingWebTest, TheGenericScriptKeepsTheLargerRenditionByItsHeader) {
  auto jpeg = [](int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg");
    return bytes.toStdString();
  };
  const std::string small = jpeg(120, 90), large = jpeg(1600, 1200);
  test::TestHttpServer server;
  std::vector<std::string> asked;
  std::mutex askedMutex;
  server.Server().Get(R"(/pics/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(askedMutex);
      asked.push_back(req.path);
    }
    const std::string name = req.matches[1];
    res.set_content(name.find("small") != std::string::npos || name.find("300w") != std::string::npos ? small : large,
                    "image/jpeg");
  });
  server.Server().Get("/lazy.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Lazy</title></head><body>"
        "<img src=\"/pics/boat-small.jpg\" data-src=\"/pics/boat.jpg\">"
        "<img src=\"/pics/tree.jpg\" data-src=\"/pics/tree_small.jpg\">"
        "<img src=\"/pics/hill-300w.jpg\" srcset=\"/pics/hill-300w.jpg 300w, /pics/hill.jpg 1600w\">"
        "</body></html>",
        "text/html");
  });
  server.Start();
  ListOnThisThread(server.Url("/lazy.html"));
  ASSERT_EQ(engine_->Albums().Size(), 1u);
  engine_->Scripts().CallGetPhotos(1);
  std::vector<std::string> urls;
  for (const PhotoPtr& p : engine_->Photos().Snapshot()) urls.push_back(p->url);
  EXPECT_EQ(urls, (std::vector<std::string>{server.Url("/pics/boat.jpg"), server.Url("/pics/tree.jpg"),
                                            server.Url("/pics/hill.jpg")}));
  std::lock_guard lock(askedMutex);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/pics/hill.jpg"), 0) << "a declared width is not measured";
}

// A page that answers an error status, or does not answer at all, is no album
// (before, it became an empty album named after the host, whose download
// "finished"). The page fetch says what happened, in the log and on the status
// line, while gethtml still gives the script the empty text; the listing ends
// with its no-album text.
TEST_F(ListingWebTest, APageThatCannotBeReadIsNoAlbumAndSaysWhy) {
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"try_to_get_album", "trying"}, {"tip_when_not_got_album", "none found"}}));
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  test::TestHttpServer server;
  server.Server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html><title>Not Found</title><img src=\"/404.png\"></html>", "text/html");
  });
  server.Server().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.Server().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/gone"); });
  server.Start();
  const struct {
    std::string url, said;
  } cases[] = {
      {server.Url("/gone"), "page answered 404: " + server.Url("/gone")},
      {server.Url("/broken"), "page answered 500: " + server.Url("/broken")},
      {server.Url("/moved"), "page answered 404: " + server.Url("/moved")},
      // Nothing listens on port 1: no status, the client's reason.
      {"http://127.0.0.1:1/closed", "page could not be read: http://127.0.0.1:1/closed ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    port_.Clear();
    ListOnThisThread(c.url);
    EXPECT_EQ(engine_->Albums().Size(), 0u);
    std::vector<std::string> statuses;
    for (const std::string& call : port_.Calls())
      if (call.rfind("status|", 0) == 0) statuses.push_back(call.substr(7));
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], "trying");
    EXPECT_EQ(statuses[1].rfind(c.said, 0), 0u) << statuses[1];
    // The end names the reason too: the status line keeps it in view.
    EXPECT_EQ(statuses[2].rfind("none found (" + c.said, 0), 0u) << statuses[2];
    EXPECT_NE(LogText().find(c.said), std::string::npos);
  }
  // gethtml itself still answers the empty text.
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  EXPECT_EQ(test::Eval(engine_->Scripts().State(), "return star.gethtml('" + server.Url("/gone") + "')"),
            (std::vector<std::string>{"s:"}));
}

TEST_F(ListingWebTest, GenericOnlyModeUsesTheBrowsersElementDump) {
  port_.pageUrl = "http://shown.example/gallery/index.html";
  port_.pageSource = "class=logo\n<title>Gallery Page\n"
                     "class=thumb\nimage=/img/1.jpg\nalt=one\nwidth=300,height=200\n"
                     "\nimage=http://img.example/2.png\nwidth=640,height=480\n";
  engine_->State().jobInput.Set(port_.pageUrl);
  ListAlbums(*engine_, port_.pageUrl, true);
  auto albums = engine_->Albums().Snapshot();
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0]->name, "Gallery Page");
  EXPECT_EQ(albums[0]->photoCount, 2);
  engine_->Scripts().CallGetPhotos(1);
  auto photos = engine_->Photos().Snapshot();
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0]->url, "http://shown.example/img/1.jpg");
  EXPECT_EQ(photos[1]->url, "http://img.example/2.png");
}

TEST_F(ListingWebTest, RouteLookupAsksTheConfiguredService) {
  test::TestHttpServer server;
  std::string asked;
  server.Server().Get("/GetRoute", [&](const httplib::Request& req, httplib::Response& res) {
    asked = req.get_param_value("UIN") + "|" + req.get_param_value("type") + "|" + req.get_param_value("version");
    res.set_content(R"({"data":{"default":"sz","sz":{"nu":"n9","p":"p9","s":"s9"}},"idcno":"4"})", "text/plain");
  });
  server.Start();
  // The program takes the service's address when it is made.
  ::setenv("RIVADOV_ROUTE_HOST", server.HostPort().c_str(), 1);
  RemakeEngine();
  ::unsetenv("RIVADOV_ROUTE_HOST");
  EXPECT_EQ(engine_->Options().routeHost, server.HostPort());
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  EXPECT_EQ(test::Eval(engine_->Scripts().State(), "return getroute('10001')"),
            (std::vector<std::string>{"s:p9", "s:n9", "s:s9", "n:4"}));
  EXPECT_EQ(asked, "10001|json|2");
  // A service that does not answer: as a network failure.
  ::setenv("RIVADOV_ROUTE_HOST", "127.0.0.1:1", 1);
  RemakeEngine();
  ::unsetenv("RIVADOV_ROUTE_HOST");
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  EXPECT_EQ(test::Eval(engine_->Scripts().State(), "return getroute('10001')"),
            (std::vector<std::string>{"s:", "s:", "s:", "n:1"}));
  EXPECT_EQ(asked, "10001|json|2");  // the first service was not asked again
}

}  // namespace
}  // namespace rivadov
