// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a download leaves beside its pictures and says about an album seen
// before: each picture's origin kept with its file, the album's album.json,
// and the pictures new, already there and gone since the last download.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/download_job.h"
#include "platform/codepage.h"
#include "platform/file_attributes.h"
#include "support/download_fixture.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::DownloadJobTest;
using test::FilesUnder;
using test::Names;

constexpr char kOrigin[] = "user.xdg.origin.url";
constexpr char kReferrer[] = "user.xdg.referrer.url";

class DownloadExtrasTest : public DownloadJobTest {
 protected:
  void SetUp() override {
    DownloadJobTest::SetUp();
    // The album's page lists the pictures the test gives it, one name a line.
    server_.Server().Get("/album/shop", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      std::string page;
      for (const std::string& name : listed_) page += name + "\n";
      res.set_content(page, "text/plain");
    });
  }
  void List(const Names& names) {
    std::lock_guard lock(mutex_);
    listed_ = names;
  }
  // One album, "Shop" at /album/shop, whose pictures are those its page lists
  // (each /img/8x8/NAME.png), and one more that is missing when asked to.
  std::string ShopScript(bool withMissing = false) {
    return "function onMatch() return true end\n"
           "function onGetAlbums() AddOneAlbum('', 'Shop', '" + AlbumAddress() + "', '', '', '', '', '', '2026-05-01') end\n"
           "function onGetPhotos(n)\n"
           "  local page = star.gethtml('" + AlbumAddress() + "')\n"
           "  for name in page:gmatch('(%w+)\\n') do AddOnePhoto('', name, '', '" + server_.Url("/img/8x8/") +
           "' .. name .. '.png') end\n" +
           (withMissing ? "  AddOnePhoto('', 'lost', '', '" + server_.Url("/missing.png") + "')\n" : "") + "end\n";
  }
  std::string AlbumAddress() { return server_.Url("/album/shop"); }
  // Whether the picture folder's file system keeps user attributes at all.
  bool AttributesKept() {
    const std::string probe = Pics() + "probe";
    test::WriteFileBytes(probe, "x");
    SetOriginAttributes(probe, "http://probe/", "");
    const bool kept = ReadFileAttribute(probe, kOrigin).has_value();
    fs::remove(probe);
    return kept;
  }
  std::vector<std::string> StatusesWith(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& s : Statuses())
      if (s.find(part) != std::string::npos) out.push_back(s);
    return out;
  }

  std::mutex mutex_;
  Names listed_;
};

// Each stored picture carries its own address (the fallback's when it stood
// in) and its album's with the setting on (the default), and neither with it
// off.
TEST_F(DownloadExtrasTest, OriginAttributesFollowTheSetting) {
  EXPECT_EQ(int(engine_->Config().KeepOriginAttributes()), 1);  // on by default
  const bool kept = AttributesKept();
  List({"a", "b"});
  struct Case {
    int originattr;
    std::string folder;
  };
  for (const Case& c : {Case{1, "on/"}, Case{0, "off/"}}) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(Pics() + c.folder);
    EXPECT_TRUE(engine_->Config().SetValueText("savepath", Pics() + c.folder, nullptr));
    EXPECT_TRUE(engine_->Config().SetNumber("originattr", c.originattr));
    // "c": its own address is missing, its fallback stands in.
    std::string script = ShopScript();
    script.insert(script.rfind("end\n"), "  AddOnePhoto('', 'c', '" + server_.Url("/img/8x8/c.png") + "', '" +
                                              server_.Url("/missing.png") + "')\n");
    ListAndDownload(script);
    for (const std::string name : {"a", "b", "c"}) {
      const std::string file = Pics() + c.folder + "1.Shop/" +
                               (name == "a" ? "1.a.png" : name == "b" ? "2.b.png" : "3.c.png");
      ASSERT_TRUE(fs::exists(file)) << file;
      if (c.originattr == 0 || !kept) {
        EXPECT_FALSE(ReadFileAttribute(file, kOrigin));
        EXPECT_FALSE(ReadFileAttribute(file, kReferrer));
        continue;
      }
      EXPECT_EQ(ReadFileAttribute(file, kOrigin), server_.Url("/img/8x8/" + std::string(name) + ".png"));
      EXPECT_EQ(ReadFileAttribute(file, kReferrer), AlbumAddress());
    }
  }
  if (!kept) GTEST_SKIP() << "this file system keeps no user attributes: only their absence was checked";
}

// The attributes go wherever the file goes: the addresses there carry no
// user name, password or session; the download history, the person's own,
// keeps the whole address (a download again finds the picture by it).
TEST_F(DownloadExtrasTest, OriginAttributesLeaveOutTheSecretsTheHistoryKeeps) {
  const bool kept = AttributesKept();
  const std::string secret = "http://me:pw@" + server_.Url("/img/8x8/a.png?w=8&token=t0k").substr(7);
  const std::string album = AlbumAddress() + "?id=3&SID=s1d";
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Shop', '" + album + "') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'a', '', '" + secret + "') end\n");
  const Names files = FilesUnder(Pics());
  ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);  // the album's folder and its picture
  const std::string file = Pics() + files[1];
  EXPECT_EQ(engine_->History().FileFor(secret), file);
  engine_->CloseHistory();
  if (!kept) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(ReadFileAttribute(file, kOrigin), server_.Url("/img/8x8/a.png?w=8&token=\xE2\x80\xA6"));
  EXPECT_EQ(ReadFileAttribute(file, kReferrer), AlbumAddress() + "?id=3&SID=\xE2\x80\xA6");
}

// With `manifest` on, the album folder gets album.json at the album's end:
// the album and each picture's file, address, bytes and state. Off (the
// default), no such file.
TEST_F(DownloadExtrasTest, AlbumJsonFollowsTheSetting) {
  EXPECT_EQ(int(engine_->Config().WriteManifest()), 0);  // off by default
  List({"a", "b"});
  ListAndDownload(ShopScript(true));
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.Shop", "1.Shop/1.a.png", "1.Shop/2.b.png"}));

  fs::remove_all(Pics() + "1.Shop");
  EXPECT_TRUE(engine_->Config().SetNumber("manifest", 1));
  ListAndDownload(ShopScript(true));
  // Written whole under its name: no temporary file stays beside it.
  EXPECT_EQ(FilesUnder(Pics()), (Names{"1.Shop", "1.Shop/1.a.png", "1.Shop/2.b.png", "1.Shop/album.json"}));
  const std::string bytes = std::to_string(fs::file_size(Pics() + "1.Shop/1.a.png"));
  std::string json = test::ReadFileBytes(Pics() + "1.Shop/album.json");
  const std::regex written("\"written\": \"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"");
  EXPECT_TRUE(std::regex_search(json, written)) << json;
  json = std::regex_replace(json, written, "\"written\": W");
  EXPECT_EQ(json, "{\n"
                  "  \"name\": \"Shop\",\n"
                  "  \"address\": \"" + AlbumAddress() + "\",\n"
                  "  \"date\": \"2026-05-01\",\n"
                  "  \"written\": W,\n"
                  "  \"pictures\": [\n"
                  "    {\"file\": \"1.a.png\", \"address\": \"" + server_.Url("/img/8x8/a.png") + "\", \"bytes\": " +
                      bytes + ", \"state\": \"stored\"},\n"
                  "    {\"file\": \"2.b.png\", \"address\": \"" + server_.Url("/img/8x8/b.png") + "\", \"bytes\": " +
                      bytes + ", \"state\": \"stored\"},\n"
                  "    {\"file\": null, \"address\": \"" + server_.Url("/missing.png") +
                      "\", \"bytes\": 0, \"state\": \"failed\", \"reason\": \"not found\"}\n"
                  "  ]\n"
                  "}\n");
}

// A picture whose own name would be album.json is stored under another name:
// the manifest never overwrites a picture, nor a picture the manifest.
TEST_F(DownloadExtrasTest, NoPictureTakesTheManifestsName) {
  EXPECT_TRUE(engine_->Config().SetNumber("manifest", 1));
  EXPECT_TRUE(engine_->Config().SetNumber("needno", 0));
  ListAndDownload("function onMatch() return true end\n"
                  "function onGetAlbums() AddOneAlbum('', 'Shop', '" + AlbumAddress() + "') end\n"
                  "function onGetPhotos(n) AddOnePhoto('', 'album', '', '" + Img(8, 8, "x.json") + "') end\n");
  const Names files = FilesUnder(Pics() + "Shop");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1], "album.json");
  const std::string json = test::ReadFileBytes(Pics() + "Shop/album.json");
  EXPECT_NE(json.find("{\"file\": \"" + files[0] + "\", \"address\": \"" + Img(8, 8, "x.json") + "\""),
            std::string::npos) << json;
  EXPECT_EQ(test::ReadFileBytes(Pics() + "Shop/" + files[0]), test::PngBytes(8, 8));
}

// An album downloaded again: its end line and the closing counts say how
// many pictures are new, already there, and gone from the site since the
// last time; the first time they say nothing of it. "Already there" are the
// pictures whose files were there before the run began: with the album's
// folder removed in between, none are (before, every picture listed the last
// time counted as there).
TEST_F(DownloadExtrasTest, AnAlbumDownloadedAgainSaysWhatChanged) {
  List({"a", "b", "c", "d"});
  ListAndDownload(ShopScript());
  EXPECT_TRUE(StatusesWith("since the last time").empty());
  EXPECT_TRUE(std::regex_match(Statuses().back(), std::regex("done in [0-9]s at .* \\(4 stored\\)")))
      << Statuses().back();

  List({"a", "c", "d", "e", "f"});  // b removed, e and f added
  const struct {
    const char* what;
    bool removeFolder;
    const char* albumLine;
    const char* closing;
  } cases[] = {
      // a keeps its name and is not fetched again; c and d, there under the
      // numbers they had, are there before the run all the same.
      {"the folder is there", false, "2 new, 3 already there, 1 gone from the site",
       "4 stored, 1 downloaded before, 2 new, 3 already there, 1 gone from the site"},
      {"the folder was removed", true, "5 new, 0 already there, 1 gone from the site",
       "5 stored, 5 new, 0 already there, 1 gone from the site"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is set against the first run's listing.
    if (!first) engine_->Journal().Forget(engine_->Journal().Runs().back().run.id);
    first = false;
    if (c.removeFolder) fs::remove_all(Pics() + "1.Shop");
    port_.Clear();
    ListAndDownload(ShopScript());
    EXPECT_EQ(StatusesWith("since the last time"),
              (std::vector<std::string>{"Album 1 (Shop) since the last time: " + std::string(c.albumLine) + "."}));
    EXPECT_TRUE(std::regex_search(Statuses().back(), std::regex("done in [0-9]s at .* \\(" + std::string(c.closing) + "\\)$")))
        << Statuses().back();
  }
}

// Only a run that listed alike is the last time: the same album listed with
// other filters (a minimum width) or by a script in another encoding is not
// set against, and is not what the next run is set against either. Before,
// the newest run that listed the address was, whatever it was.
TEST_F(DownloadExtrasTest, OnlyARunThatListedAlikeIsTheLastTime) {
  List({"a", "b", "c", "d"});
  ListAndDownload(ShopScript());
  const struct {
    const char* what;
    int minwidth;
    bool utf8;
    Names listed;
    std::vector<std::string> said;
  } cases[] = {
      {"other filters", 1, false, {"a", "c"}, {}},
      {"another encoding", 0, true, {"a", "c"}, {}},
      {"listed alike again", 0, false, {"a", "c", "d", "e"},
       {"Album 1 (Shop) since the last time: 1 new, 3 already there, 1 gone from the site."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(engine_->Config().SetNumber("minwidth", c.minwidth));
    List(c.listed);
    port_.Clear();
    InstallScript("site", ShopScript());
    test::WriteFileBytes(Home() + "script/script.xml", std::string("<script name=\"site\" desc=\"site\" ver=\"1\"") +
                                                           (c.utf8 ? " encoding=\"utf-8\"" : "") + "/>\r\n");
    engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
    ListOnThisThread("x");
    Download();
    EXPECT_EQ(StatusesWith("since the last time"), c.said);
  }
}

}  // namespace
}  // namespace rivadov
