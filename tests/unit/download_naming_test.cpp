// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_naming.h"

#include <gtest/gtest.h>

#include <regex>

namespace rivadov {
namespace {

bool NoFile(const std::string&) { return false; }
bool EveryFile(const std::string&) { return true; }

TEST(AlbumFolder, NumberedAndPlainNames) {
  EXPECT_EQ(AlbumFolderPath("/pics/", 3, "Spring", true), "/pics/3.Spring/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 3, "", true), "/pics/3/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 3, "Spring", false), "/pics/Spring/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 3, "", false), "/pics/3/");
  // Hostile names lose what a file name cannot hold and never leave the run folder.
  EXPECT_EQ(AlbumFolderPath("/pics/", 1, "../../etc/passwd", true), "/pics/1.....etcpasswd/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 2, "..", false), "/pics/2/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 4, "a\tb\r\nc:d", false), "/pics/abcd/");
}

TEST(AlbumFolder, LongNamesFallBack) {
  const std::string longName(300, 'x');
  EXPECT_TRUE(std::regex_match(AlbumFolderPath("/pics/", 7, longName, true),
                               std::regex(R"(/pics/7\{[0-9A-F-]{36}\}/)")));
  EXPECT_EQ(AlbumFolderPath("/pics/", 7, longName, false), "/pics/7/");
  // 100 Chinese characters: 200 bytes in the code page, 300 on the file system.
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "\xD6\xD0";
  EXPECT_EQ(AlbumFolderPath("/p/", 5, chinese, false), "/p/5/");
}

TEST(PictureName, ExtensionRule) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"http://x/a/red.png", "", ".png"},
      {"http://x/a/red.jpeg", "", ".jpeg"},
      {"http://x/a/red.jpg?size=big", "", ".jpg"},  // too long: the default
      {"http://x/a/b", "http://y/c/d", ".jpg"},      // neither has a dot after the host...
      {"nodot", "nodot2", ".jpg"},
      {"nodot", "http://y/z.gif", ".gif"},
      {"http://x/a.b/c", "", ".bc"},                // what a file name cannot hold goes
      {"http://x/a.", "", ".jpg"},
  };
  for (const auto& [url, fallback, ext] : cases) EXPECT_EQ(PictureExtension(url, fallback), ext) << url;
}

TEST(PictureName, TargetsWithAndWithoutNumbering) {
  const std::string f = "/pics/3.Spring/";
  EXPECT_EQ(PictureTargetPath(f, 7, "red", "http://x/r.png", "", true, NoFile), f + "7.red.png");
  EXPECT_EQ(PictureTargetPath(f, 7, "", "http://x/r.png", "", true, NoFile), f + "7.png");
  EXPECT_EQ(PictureTargetPath(f, 7, "red.png", "http://x/r.png", "", true, NoFile), f + "7.red.png");
  EXPECT_EQ(PictureTargetPath(f, 7, "red", "http://x/r.png", "", false, NoFile), f + "red.png");
  EXPECT_EQ(PictureTargetPath(f, 7, "", "http://x/r.png", "", false, NoFile), f + "7.png");
  EXPECT_EQ(PictureTargetPath(f, 7, "red", "http://x/r.png", "", false, EveryFile), f + "7.png");
  EXPECT_EQ(PictureTargetPath(f, 8, "a/../../b", "http://x/r.png", "", true, NoFile), f + "8.a....b.png");
  EXPECT_EQ(PictureTargetPath(f, 9, std::string(300, 'n'), "http://x/r.png", "", true, NoFile), f + "9.png");
  EXPECT_EQ(PictureTargetPath(f, 9, std::string(300, 'n'), "http://x/r.png", "", false, NoFile), f + "9.png");
}

TEST(DateFilter, CutoffFormsAndComparison) {
  // 2018-09-10 12:00:00 UTC; the local date is what counts, so compare forms only.
  const std::int64_t now = 1536580800;
  EXPECT_EQ(DateCutoff(now, 3, "1536000000"), std::to_string(now - 3 * 86400));
  EXPECT_TRUE(std::regex_match(DateCutoff(now, 3, "2018-09-01 00:00:00"),
                               std::regex(R"(2018-09-0[67] 00:00:00)")));
  const std::string cutoff = "2018-09-07 00:00:00";
  EXPECT_TRUE(PassesDateFilter(cutoff, "2018-09-08 10:00:00"));
  EXPECT_FALSE(PassesDateFilter(cutoff, "2018-09-01 10:00:00"));
  EXPECT_FALSE(PassesDateFilter(cutoff, cutoff));  // equal: skipped
  EXPECT_FALSE(PassesDateFilter(cutoff, "2018-09-07"));  // equal over the shorter length
  EXPECT_TRUE(PassesDateFilter("", "anything"));
  EXPECT_TRUE(PassesDateFilter("1536321600", "1536400000"));
  EXPECT_FALSE(PassesDateFilter("1536321600", "1536000000"));
}

}  // namespace
}  // namespace rivadov
