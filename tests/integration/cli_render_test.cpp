// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Pages that build their gallery with script: the generic script has them
// rendered by the page renderer (rivadov-render) and stores their originals;
// a page that does not need it never starts the renderer, and a renderer that
// is missing or fails is named with its reason.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/cookie_jar.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"
#include "support/pictures.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

// The tests that run the real renderer (not built for every sanitizer).
#ifdef RIVADOV_RENDER_PATH
#define REAL_RENDERER() test::ScopedEnvironment renderer("RIVADOV_RENDER", RIVADOV_RENDER_PATH)
#else
#define REAL_RENDERER() GTEST_SKIP() << "no page renderer in this build"
#endif

std::string FixtureText(const std::string& name) {
  return test::ReadFileBytes(std::string(RIVADOV_FIXTURES_DIR) + "/js_gallery/" + name);
}

class CliRenderTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    // Three originals of different sizes and their thumbnails, all JPEG.
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"harbour", {1200, 800}}, {"lighthouse", {800, 1200}}, {"dunes", {1600, 900}}};
    const Qt::GlobalColor colours[] = {Qt::darkBlue, Qt::darkYellow, Qt::darkRed};
    int n = 0;
    for (const auto& [name, size] : sizes) {
      originals_[name + ".jpg"] = test::FilledImage("jpg", size.first, size.second, colours[n]);
      thumbnails_[name + ".jpg"] = test::FilledImage("jpg", size.first / 10, size.second / 10, colours[n]);
      ++n;
    }
    auto& http = server_.Server();
    // The gallery at /js/, and at /members/, whose photo list only a member
    // (the cookie member=42) gets.
    http.Get(R"(/(js|members)/index.html)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(FixtureText("index.html"), "text/html; charset=utf-8");
    });
    http.Get(R"(/(js|members)/gallery.js)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(FixtureText("gallery.js"), "text/javascript");
    });
    http.Get(R"(/(js|members)/api/photos)", [this](const httplib::Request& req, httplib::Response& res) {
      const bool member = req.get_header_value("Cookie").find("member=42") != std::string::npos;
      // The browser engine's request, as against the program's own.
      if (req.get_header_value("User-Agent").find("QtWebEngine") != std::string::npos) browserSentCookie_ = member;
      res.set_content(req.matches[1] == "js" || member ? FixtureText("api/photos") : "{\"photos\": []}",
                      "application/json");
    });
    http.Get(R"(/(js|members)/(originals|thumbs)/([a-z]+\.jpg))", [this](const httplib::Request& req, httplib::Response& res) {
      const auto& files = req.matches[2] == "originals" ? originals_ : thumbnails_;
      const auto found = files.find(req.matches[3]);
      if (found == files.end()) {
        res.status = 404;
        return;
      }
      res.set_content(found->second, "image/jpeg");
    });
    // A page whose script reports what it could reach: the program's external
    // object, a web channel, a local file, another address for its frame.
    http.Get("/probe/index.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<html><head><title>Probe</title></head><body><script>\n"
          "function report(what) { var i = new Image(); i.src = 'report.gif?' + what; document.body.appendChild(i); }\n"
          "report('external=' + (window.external && typeof window.external.addOneAlbum));\n"
          "report('qt=' + typeof window.qt);\n"
          "fetch('file:///etc/hostname').then(function () { report('file=read'); },\n"
          "                                 function () { report('file=refused'); });\n"
          "var x = new XMLHttpRequest(); x.open('GET', 'file:///etc/hostname'); x.onload = function () {\n"
          "  report('xhr=' + x.responseText.length); }; try { x.send(); } catch (e) {}\n"
          "window.open('/probe/opened.html');\n"
          "setTimeout(function () { location.href = '/probe/elsewhere.html'; }, 50);\n"
          "</script></body></html>",
          "text/html");
    });
    http.Get(R"(/probe/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(probeMutex_);
      probed_.push_back(req.target.substr(req.target.find("/probe/") + 7));
      res.set_content(test::FilledImage("PNG", 2, 2), "image/png");
    });
    // A page whose pictures are in its markup, with a script beside them.
    http.Get("/plain/pictures.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>Plain</title><script>var x = 1;</script></head><body>"
                      "<a href=\"" + server_.Url("/js/originals/harbour.jpg") + "\"><img src=\"" +
                          server_.Url("/js/thumbs/harbour.jpg") + "\"></a></body></html>",
                      "text/html");
    });
    // A page without pictures and without script.
    http.Get("/plain/words.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>Words</title></head><body><p>Only words here.</p></body></html>",
                      "text/html");
    });
    server_.Start();
    leadingArgs_ = {"--set", "savepath=" + Home() + "pics", "--set", "minwidth=0", "--set", "minheight=0"};
    fs::create_directories(Home() + "pics");
    const Outcome scripts = Run({"scripts"});  // installs the bundled scripts
    ASSERT_EQ(scripts.status, 0) << scripts.out << scripts.err;
  }

  // A stand-in for the renderer: a shell script that notes its start in
  // `started` and then runs `body`.
  std::string StandIn(const std::string& body) {
    const std::string path = Home() + "standin-render-" + std::to_string(++standIns_);
    test::WriteFileBytes(path, "#!/bin/sh\necho started >> '" + Home() + "started'\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  bool StandInStarted() const { return fs::exists(Home() + "started"); }

  int standIns_ = 0;
  std::mutex probeMutex_;
  std::vector<std::string> probed_;  // the probe page's requests, but its own
  std::atomic<int> browserSentCookie_{-1};
  std::map<std::string, std::string> originals_, thumbnails_;
  test::TestHttpServer server_;
};

TEST_F(CliRenderTest, AGalleryBuiltWithScriptIsRenderedAndItsOriginalsStored) {
  REAL_RENDERER();
  const std::string url = server_.Url("/js/index.html");
  const Outcome outcome = Run({"download", url});
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  // One album folder holding exactly the three originals, byte for byte.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(Home() + "pics")) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u) << outcome.out << outcome.err;
  EXPECT_NE(folders[0].filename().string().find("Summer by the sea"), std::string::npos) << folders[0];
  // Under the default naming: numbered in the page's order.
  const std::vector<std::string> order = {"harbour.jpg", "lighthouse.jpg", "dunes.jpg"};
  std::set<std::string> stored, expected;
  for (const auto& entry : fs::directory_iterator(folders[0])) stored.insert(entry.path().filename().string());
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string name = std::to_string(i + 1) + "." + order[i];
    expected.insert(name);
    EXPECT_TRUE(test::ReadFileBytes(folders[0].string() + "/" + name) == originals_[order[i]]) << name;
  }
  EXPECT_EQ(stored, expected);
  EXPECT_NE(LogText().find("rendered in the browser engine: " + url), std::string::npos) << LogText();
}

// The page gets the person's cookies of its own site from the jar (a site
// they logged in to), and no other site's.
TEST_F(CliRenderTest, TheRenderedPageGetsTheCookiesOfItsOwnSiteOnly) {
  REAL_RENDERER();
  const struct {
    const char* domain;
    const char* count;  // pictures listed
    int sent;           // whether the browser engine's request carried it
  } cases[] = {{"127.0.0.1", "3", 1}, {"members.example", "0", 0}};
  for (const auto& c : cases) {
    browserSentCookie_ = -1;
    web::ResetCookieJarForTesting();
    test::WriteFileBytes(Home() + "cookies.txt", "");
    web::Cookie cookie;
    cookie.domain = c.domain;
    cookie.name = "member";
    cookie.value = "42";
    cookie.expires = 4102444800;  // 2100
    ASSERT_TRUE(web::SetCookie(cookie));
    const Outcome outcome = Run({"list", server_.Url("/members/index.html")});
    EXPECT_EQ(outcome.out.rfind(std::string("1\t") + c.count + "\t", 0), 0u) << c.domain << "\n" << outcome.out << outcome.err;
    EXPECT_EQ(browserSentCookie_.load(), c.sent) << c.domain;
  }
  web::ResetCookieJarForTesting();
}

// The rendered page reaches nothing of the program's and nothing local: no
// external object or web channel, no file, no window of its own, and its
// frame stays where it was sent.
TEST_F(CliRenderTest, TheRenderedPageReachesNothingButTheWeb) {
  REAL_RENDERER();
  const Outcome outcome = Run({"list", server_.Url("/probe/index.html")});
  ASSERT_NE(LogText().find("rendered in the browser engine: " + server_.Url("/probe/index.html")), std::string::npos)
      << outcome.out << outcome.err;
  std::lock_guard lock(probeMutex_);
  std::set<std::string> probed(probed_.begin(), probed_.end());
  EXPECT_EQ(probed, (std::set<std::string>{"report.gif?external=undefined", "report.gif?qt=undefined",
                                           "report.gif?file=refused"}));
}

TEST_F(CliRenderTest, OnlyAPageThatNeedsItStartsTheRenderer) {
  test::ScopedEnvironment renderer("RIVADOV_RENDER", StandIn("exit 1").c_str());
  struct Case {
    const char* page;
    bool renders;
  };
  const Case cases[] = {
      {"/plain/pictures.html", false},  // its pictures are in its markup
      {"/plain/words.html", false},     // no script that could build a gallery
      {"/js/index.html", true},         // the stand-in is noticed where it is needed
  };
  for (const Case& c : cases) {
    fs::remove(Home() + "started");
    const Outcome outcome = Run({"list", server_.Url(c.page)});
    EXPECT_EQ(StandInStarted(), c.renders) << c.page << "\n" << outcome.out << outcome.err;
  }
}

TEST_F(CliRenderTest, AMissingOrFailingRendererIsNamedWithItsReason) {
  const std::string url = server_.Url("/js/index.html");
  struct Case {
    std::string renderer;
    std::string reason;
  };
  const Case cases[] = {
      {Home() + "no-such-renderer", "rivadov-render is missing: " + Home() + "no-such-renderer (RIVADOV_RENDER)"},
      {StandIn("echo 'cannot open display' >&2; exit 3"), "rivadov-render failed (exit status 3): cannot open display"},
      {StandIn("echo '{\"ok\":false,\"error\":\"the page could not be loaded\"}'; exit 1"),
       "the page could not be loaded"},
      {StandIn("kill -9 $$"), "rivadov-render failed (signal 9)"},
      {StandIn("echo 'not json'"), "rivadov-render failed (exit status 0)"},
  };
  for (const Case& c : cases) {
    test::ScopedEnvironment renderer("RIVADOV_RENDER", c.renderer.c_str());
    const Outcome outcome = Run({"list", url});
    const std::string said = "could not render in the browser engine: " + url + " (" + c.reason + ")";
    EXPECT_NE(outcome.err.find(said), std::string::npos) << said << "\n" << outcome.out << outcome.err;
    EXPECT_NE(LogText().find(said), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace rivadov
