// rivadov-cli update against an update server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_app.h"
#include "support/http_server.h"
#include "support/sandbox.h"

namespace rivadov::cli {
namespace {

class CliUpdateTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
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
    SandboxTest::TearDown();
  }
  int Run(std::string& out, std::string& err) {
    std::istringstream in;
    std::ostringstream o, e;
    CliContext ctx{in, o, e, false};
    int status = RunCli({"update"}, ctx);
    out = o.str();
    err = e.str();
    return status;
  }
  test::TestHttpServer server_;
  std::string version_ = "2019", scriptVersion_ = "1";
};

TEST_F(CliUpdateTest, PrintsWhatChangedAndTheExitStatus) {
  ::setenv("RIVADOV_SITE_ROOT", server_.Url("/").c_str(), 1);
  std::string out, err;
  EXPECT_EQ(Run(out, err), 0);
  EXPECT_EQ(out, "news: Hello\nscript updated: shop\n");
  EXPECT_EQ(Run(out, err), 0);
  EXPECT_EQ(out, "news: Hello\n当前版本是最新版!\n");
  version_ = "2020";
  EXPECT_EQ(Run(out, err), 0);
  // Without a terminal the question is not asked: the address is only printed.
  EXPECT_EQ(out, "news: Hello\nnew version: 2020\ndownload: http://get.example/r.rar\n当前版本是最新版!\n");
  ::setenv("RIVADOV_SITE_ROOT", "", 1);
  EXPECT_EQ(Run(out, err), 1);
  EXPECT_NE(err.find("服务器连接不上"), std::string::npos) << err;
}

}  // namespace
}  // namespace rivadov::cli
