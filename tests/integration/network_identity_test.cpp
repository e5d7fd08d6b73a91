// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One network identity: every request of the program (the scripts' page
// fetches, the pictures) says the embedded browser's User-Agent and the chosen
// language's Accept-Language, and goes through the proxy the setting names,
// with its user and password; "none" goes direct whatever the environment says.
#include "core/network_identity.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/download_fixture.h"
#include "support/lua_eval.h"
#include "support/proxies.h"

namespace rivadov {
namespace {

namespace fs = std::filesystem;
using test::TestProxy;

// What the site saw of each request: its path, User-Agent and Accept-Language.
struct Seen {
  std::string path, agent, language;
};

class NetworkIdentityTest : public test::DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    server_.Server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content("the page", "text/html");
    });
    server_.Server().Get(R"(/pic/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content(test::PngBytes(64, 64), "image/png");
    });
  }
  void TearDown() override {
    ::unsetenv("http_proxy");
    DownloadJobTest::TearDown();
  }
  void Note(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.path, req.get_header_value("User-Agent"), req.get_header_value("Accept-Language")});
  }
  std::vector<Seen> SeenRequests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The page as a site script's fetch gets it: gethtml, urldownload2str and
  // gethtmlex, each giving "the page" or nothing.
  std::vector<std::string> FetchThePage(const std::string& address) {
    EXPECT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
    lua_State* L = engine_->Scripts().State();
    const std::string a = "'" + address + "'";
    return test::Eval(L, "return star.gethtml(" + a + ") or '', star.urldownload2str(" + a +
                             ") or '', star.gethtmlex(" + a + ") or ''");
  }
  // The site's port, for addresses of made-up hosts the proxies route to it.
  std::string Port() const { return server_.HostPort().substr(server_.HostPort().rfind(':') + 1); }
  // Sets the proxy as a person does; false when refused.
  bool SetProxy(const std::string& text, std::string* error = nullptr) {
    return engine_->Config().SetValueText("proxy", text, error);
  }

  std::mutex mutex_;
  std::vector<Seen> seen_;
};

const std::vector<std::string> kThePage{"s:the page", "s:the page", "s:the page"};

// The pages and the pictures say who they are as the browser does, in the
// chosen language.
TEST_F(NetworkIdentityTest, PagesAndPicturesSayTheBrowsersAgentAndTheChosenLanguage) {
  EXPECT_EQ(FetchThePage(server_.Url("/page")), kThePage);
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos() AddOnePhoto('', 'one', '', '" + server_.Url("/pic/one.png") + "') end");
  // English chosen: the same agent, another language.
  std::filesystem::create_directories(Home() + "lang");
  test::WriteFileBytes(Home() + "lang/en.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pack><langinfo><name>English</name><creator>c"
                       "</creator><desc>d</desc><tip>t</tip><localid>1033</localid></langinfo><language><hello>Hello"
                       "</hello></language></pack>\n");
  ASSERT_TRUE(engine_->Lang().ScanLanguagePacks(Home() + "lang"));
  ASSERT_TRUE(engine_->Lang().SelectLanguage("English"));
  EXPECT_EQ(FetchThePage(server_.Url("/page")), kThePage);

  const std::vector<Seen> seen = SeenRequests();
  ASSERT_EQ(seen.size(), 7u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(seen[i].path + " #" + std::to_string(i));
    EXPECT_EQ(seen[i].agent, kNetworkUserAgent);
    EXPECT_EQ(seen[i].language, i < 4 ? "zh-CN,zh;q=0.9,en;q=0.8" : "en-US,en;q=0.9");
  }
  EXPECT_EQ(seen[3].path, "/pic/one.png");
}

// The proxy the setting names carries every request, pages and pictures, and
// is told the user and password; a wrong password gets nothing through.
TEST_F(NetworkIdentityTest, TheProxySettingCarriesEveryRequestWithItsUserAndPassword) {
  for (TestProxy::Kind kind : {TestProxy::kHttp, TestProxy::kSocks5}) {
    SCOPED_TRACE(kind == TestProxy::kHttp ? "http" : "socks5h");
    TestProxy proxy(kind, "ann", "s3cret");
    proxy.Route("shop.test", std::stoi(Port()));
    ASSERT_TRUE(SetProxy(proxy.Address()));
    const std::string page = "http://shop.test:" + Port() + "/page";
    EXPECT_EQ(FetchThePage(page), kThePage);
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                    "function onGetPhotos() AddOnePhoto('', 'one', '', 'http://shop.test:" + Port() +
                    "/pic/one.png') end");
    EXPECT_TRUE(fs::exists(Pics() + "1.A/1.one.png"));
    // Made-up hosts: only the proxy could have reached them.
    EXPECT_EQ(proxy.Refused(), 0);
    const std::vector<std::string> carried = proxy.Requests();
    ASSERT_FALSE(carried.empty());
    for (const std::string& request : carried) EXPECT_NE(request.find("shop.test:" + Port()), std::string::npos) << request;

    const std::string address = proxy.Address();
    const std::string wrong = address.substr(0, address.find("s3cret")) + "wrong" +
                              address.substr(address.find("s3cret") + 6);
    ASSERT_TRUE(SetProxy(wrong));
    EXPECT_EQ(FetchThePage(page), (std::vector<std::string>{"s:", "s:", "s:"}));
    EXPECT_GT(proxy.Refused(), 0);
    EXPECT_EQ(proxy.Requests().size(), carried.size());
    web::CloseThreadConnections();
  }
}

// "none" goes direct whatever the environment names; empty follows the
// environment.
TEST_F(NetworkIdentityTest, NoneIgnoresTheEnvironmentsProxyAndEmptyFollowsIt) {
  TestProxy proxy(TestProxy::kHttp);
  proxy.Route("shop.test", std::stoi(Port()));
  ::setenv("http_proxy", proxy.Address(false).c_str(), 1);
  const std::string page = "http://shop.test:" + Port() + "/page";
  ASSERT_TRUE(SetProxy(""));
  EXPECT_EQ(FetchThePage(page), kThePage);
  EXPECT_EQ(proxy.Requests().size(), 3u);
  ASSERT_TRUE(SetProxy("none"));
  // Direct, a made-up host is not found: nothing reaches the proxy.
  EXPECT_EQ(FetchThePage(page), (std::vector<std::string>{"s:", "s:", "s:"}));
  EXPECT_EQ(proxy.Requests().size(), 3u);
}

// Any other text is refused with the accepted forms, and never repeated (it
// may hold a password); what is shown of a setting hides the password.
TEST_F(NetworkIdentityTest, OtherFormsAreRefusedAndThePasswordIsNeverShown) {
  for (const char* bad : {"ftp://h:1", "http://h", "socks5://u:pw@h:1", "http://u:topsecret@h:99999", "direct"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(SetProxy(bad, &error));
    EXPECT_NE(error.find("none, http://[USER:PASSWORD@]HOST:PORT or socks5h://"), std::string::npos) << error;
    EXPECT_EQ(error.find("topsecret"), std::string::npos) << error;
  }
  ASSERT_TRUE(SetProxy("socks5h://ann:topsecret@proxy.lan:1080"));
  EXPECT_EQ(engine_->Config().ValueText("proxy"), std::optional<std::string>("socks5h://ann:topsecret@proxy.lan:1080"));
  EXPECT_EQ(engine_->Config().ShownValueText("proxy"), std::optional<std::string>("socks5h://ann:****@proxy.lan:1080"));
}

}  // namespace
}  // namespace rivadov
