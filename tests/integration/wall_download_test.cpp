// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A site that puts a verification page or its login page before its pictures:
// the picture is not "not a picture" or "server error" but blocked by a
// verification page, the site is not asked again and again as for a 503 that
// asks us to slow down, the person is told once where to pass the wall, and
// the other pictures of the run go on.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

#include "core/log.h"
#include "support/download_fixture.h"

namespace rivadov {
namespace {

using test::FilesUnder;
using test::Names;

class WallDownloadTest : public test::DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    server_.Server().Get(R"(/checked/(\w+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
      ++asked_;
      res.status = 503;
      res.set_header("Retry-After", "1");
      res.set_content(
          "<!DOCTYPE html><html><head><title>Just a moment...</title></head><body>"
          "<h1>Checking your browser before accessing the shop</h1>"
          "<form id=\"challenge-form\" action=\"/verify\" method=\"POST\"></form></body></html>",
          "text/html");
    });
    server_.Server().Get(R"(/members/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      ++asked_;
      res.status = 302;
      res.set_header("Location", "/login?next=" + req.path);
    });
    server_.Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><form method=post><input name=user></form></body></html>", "text/html");
    });
  }
  std::atomic<int> asked_{0};
};

TEST_F(WallDownloadTest, AWalledPictureIsBlockedTheSiteIsNotAskedAgainAndTheRestGoOn) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                  "function onGetPhotos()\n"
                  "  AddOnePhoto('', 'c1', '', '" + server_.Url("/checked/c1.png") + "')\n"
                  "  AddOnePhoto('', 'ok1', '', '" + Img(64, 64, "ok1.png") + "')\n"
                  "  AddOnePhoto('', 'c2', '', '" + server_.Url("/checked/c2.png") + "')\n"
                  "  AddOnePhoto('', 'm1', '', '" + server_.Url("/members/m1.png") + "')\n"
                  "  AddOnePhoto('', 'ok2', '', '" + Img(64, 64, "ok2.png") + "')\n"
                  "end");
  EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"2.ok1.png", "5.ok2.png"}));
  // Each walled picture asked once: no back-off retries, no second try.
  EXPECT_EQ(asked_.load(), 3);
  const DownloadProgress run = port_.LastRun();
  EXPECT_EQ(run.counts.stored, 2);
  EXPECT_EQ(run.counts.failed, 3);
  EXPECT_EQ(run.counts.reasons, (std::map<std::string, int>{{"blocked by a verification page", 3}}));
  // The person is told once a run, with the address where the wall is passed.
  int told = 0;
  for (const std::string& status : Statuses())
    if (status.find("A verification page of 127.0.0.1 stands before its pictures") != std::string::npos) {
      ++told;
      // Whichever wall the transfers met first (several move at once).
      const bool named = status.find(server_.Url("/checked/c")) != std::string::npos ||
                         status.find(server_.Url("/login?next=/members/m1.png")) != std::string::npos;
      EXPECT_TRUE(named) << status;
    }
  EXPECT_EQ(told, 1);
  const std::string log = LogText();
  EXPECT_NE(log.find("blocked by a verification page: " + server_.Url("/checked/c2.png")), std::string::npos) << log;
  EXPECT_NE(log.find("(open " + server_.Url("/login?next=/members/m1.png") + " in the login page)"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace rivadov
