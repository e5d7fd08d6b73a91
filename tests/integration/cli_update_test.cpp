// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli update against an update server on 127.0.0.1.
#include <gtest/gtest.h>

#include "support/cli_fixture.h"
#include "support/http_server.h"

namespace rivadov::cli {
namespace {

class CliUpdateTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    server_.Server().Get("/update2019/zizezidaz.xml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<version>" + version_ + "</version><news>Hello</news><downurl>http://get.example/r.rar</downurl>"
                      "<scripts path=\"script\" ext=\".txt\" root=\"" + server_.Url("/s/") + "\">"
                      "<script name=\"shop\" desc=\"Shop\" ver=\"" + scriptVersion_ + "\"/></scripts>",
                      "text/xml");
    });
    server_.Server().Get("/s/shop.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("function onMatch() return false end", "text/plain");
    });
    server_.Start();
  }
  void TearDown() override {
    ::unsetenv("RIVADOV_SITE_ROOT");
    CliTest::TearDown();
  }
  test::TestHttpServer server_;
  std::string version_ = "2019", scriptVersion_ = "1";
};

TEST_F(CliUpdateTest, PrintsWhatChangedAndTheExitStatus) {
  ::setenv("RIVADOV_SITE_ROOT", server_.Url("/").c_str(), 1);
  Outcome r = Run({"update"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "news: Hello\nscript updated: shop\n");
  r = Run({"update"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "news: Hello\n当前版本是最新版!\n");
  version_ = "2020";
  r = Run({"update"});
  EXPECT_EQ(r.status, 0);
  // Without a terminal the question is not asked: the address is only printed.
  EXPECT_EQ(r.out, "news: Hello\nnew version: 2020\ndownload: http://get.example/r.rar\n当前版本是最新版!\n");
  ::setenv("RIVADOV_SITE_ROOT", "", 1);
  r = Run({"update"});
  // Without a site there is no server to ask: the reason, and the status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.find("没有设置更新网站") != std::string::npos ||
              r.err.find("no update site") != std::string::npos) << r.err;
}

}  // namespace
}  // namespace rivadov::cli
