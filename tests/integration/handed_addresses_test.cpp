// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses a site script or a page hands over (pictures, album covers) are
// fetched only when they are web addresses: any other scheme (page script,
// data, a local file that does not ship with the program, ftp, the program's
// resources) is never asked for by any transfer and the picture fails as a
// bad address; http addresses, those without a scheme and the pictures that
// ship with the program are fetched as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "engine/transfers.h"
#include "platform/codepage.h"
#include "platform/web_client.h"
#include "support/download_fixture.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::FilesUnder;
using test::Names;

class HandedAddressesTest : public test::DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
    engine_->WebRequestHooks().SetObserver([this](const web::Request& request) {
      std::lock_guard lock(mutex_);
      asked_.push_back(request.url);
    });
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  int LogLines(const std::string& line) const {
    const std::string log = LogText();
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }

  std::mutex mutex_;
  std::vector<std::string> asked_;
};

TEST_F(HandedAddressesTest, OnlyWebAddressesAndShippedPicturesAreFetched) {
  // A picture that ships with the program (the guide's), and files of the
  // program folder and elsewhere that do not.
  fs::create_directories(Home() + "script");
  test::WriteFileBytes(Home() + "script/guide.png", test::PngBytes(8, 8));
  test::WriteFileBytes(Home() + "cookies.txt", "# Netscape HTTP Cookie File\n");
  test::WriteFileBytes(Home() + "elsewhere.png", test::PngBytes(8, 8));
  const std::string shipped = "file://" + Home() + "script/guide.png";
  const std::string refused[] = {
      "javascript:new Image().src='" + server_.Url("/steal") + "'",
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
      "file://" + Home() + "cookies.txt",
      "file://" + Home() + "elsewhere.png",
      "FILE://" + Home() + "script/guide.png",
      "ftp://" + server_.HostPort() + "/img/8x8/f.png",
      "qrc:/rivadov/help/index.html",
      "view-source:" + Img(8, 8, "v.png"),
      "javascript:1",
      " java\tscript:8080/x.png",
  };
  std::string photos = "  AddOnePhoto('', 'web', '', '" + Img(8, 8, "web.png") + "')\n" +
                       "  AddOnePhoto('', 'bare', '', '" + server_.HostPort() + "/img/8x8/bare.png')\n" +
                       "  AddOnePhoto('', 'local', '', 'localhost:" + std::to_string(server_.Port()) +
                       "/img/8x8/local.png')\n" +
                       "  AddOnePhoto('', 'guide', '', '" + shipped + "')\n";
  for (size_t i = 0; i < std::size(refused); ++i)
    photos += "  AddOnePhoto('', 'x" + std::to_string(i) + "', '', [[" + refused[i] + "]])\n";
  for (int mode : {kTransferDirect, kTransferSystem}) {
    SCOPED_TRACE(mode);
    fs::remove_all(Pics());
    fs::create_directories(Pics());
    engine_->State().transferMode = mode;
    const size_t askedBefore = Asked().size();
    ListAndDownload("function onMatch() return true end\n"
                    "function onGetAlbums() AddOneAlbum('', 'A') end\n"
                    "function onGetPhotos()\n" + photos + "end");
    EXPECT_EQ(FilesUnder(Pics() + "1.A"), (Names{"1.web.png", "2.bare.png", "3.local.png", "4.guide.png"}));
    const DownloadProgress run = port_.LastRun();
    EXPECT_EQ(run.counts.stored, 4);
    EXPECT_EQ(run.counts.reasons, (std::map<std::string, int>{{"bad address", static_cast<int>(std::size(refused))}}));
    // Nothing of another scheme reached any transfer.
    const std::vector<std::string> asked = Asked();
    for (size_t i = askedBefore; i < asked.size(); ++i)
      EXPECT_TRUE(asked[i].rfind("http://", 0) == 0 || asked[i].rfind("https://", 0) == 0 ||
                  asked[i].rfind(server_.HostPort(), 0) == 0 || asked[i].rfind("localhost:", 0) == 0)
          << asked[i];
  }
  for (const std::string& url : refused) EXPECT_EQ(LogLines("not a web address, not fetched: " + url), 2) << url;

  // An album's cover goes the same way.
  const std::string file = Home() + "cover.tmp";
  const size_t askedBefore = Asked().size();
  for (const std::string& url : refused) EXPECT_EQ(TransferFile(*engine_, url, file), kNotAWebAddress) << url;
  EXPECT_EQ(Asked().size(), askedBefore);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(TransferFile(*engine_, shipped, file), web::kOk);
  EXPECT_EQ(test::ReadFileBytes(file), test::PngBytes(8, 8));
}

}  // namespace
}  // namespace rivadov
