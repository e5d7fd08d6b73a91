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

// A name that filters to "." or ".." (" .. |": the bar goes, then the
// trailing space) names the run folder itself or its parent: the number
// instead, with numbering on or off.
TEST(AlbumFolder, DotNamesAfterTheFilterTakeTheNumber) {
  const struct {
    const char* name;
    bool numbered;
    const char* folder;
  } cases[] = {
      {".. |", false, "/pics/5/"},   {" .. |", false, "/pics/5/"}, {"..", false, "/pics/5/"},
      {". ", false, "/pics/5/"},     {"|.|", false, "/pics/5/"},   {".. |", true, "/pics/5/"},
      {"...", false, "/pics/5/"},    {"..a", false, "/pics/..a/"}, {"a..", false, "/pics/a/"},
      {".x", true, "/pics/5..x/"},
  };
  for (const auto& c : cases) {
    const std::string folder = AlbumFolderPath("/pics/", 5, c.name, c.numbered);
    EXPECT_EQ(folder, c.folder) << '"' << c.name << '"';
    EXPECT_TRUE(IsPathInside("/pics/", folder)) << folder;
  }
}

TEST(AlbumFolder, SubFolderNamesNeverLeaveThePictureFolder) {
  EXPECT_EQ(RunSubFolderName("shop"), "shop");
  EXPECT_EQ(RunSubFolderName("../../x"), "....x");
  for (const char* dot : {"..", ".", " .. |", "|", "", ".. ", "?"}) EXPECT_EQ(RunSubFolderName(dot), "") << dot;
}

TEST(PathInside, OnlyPathsBelowTheFolder) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"/pics/a.png", true},    {"/pics/1.A/", true},       {"/pics/1.A/b.png", true},  {"/pics/", false},
      {"/pics", false},         {"/pics/../a.png", false},  {"/pics/./a.png", false},   {"/pics/a/../../b", false},
      {"/pics/..", false},      {"/pics/../", false},       {"/pics//a.png", false},    {"/picsx/a.png", false},
      {"/other/a.png", false},  {"/pics/a..b.png", true},   {"/pics/...", true},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPathInside("/pics/", c.path), c.inside) << c.path;
  EXPECT_FALSE(IsPathInside("/pics", "/pics/a.png"));  // a folder ends with the separator
}

// Ten pictures named "3" and then "same" nine times, without numbering: the
// third would fall back to "3.png", which the first holds, so it takes the
// next free "3-2.png". No two pictures of a run share a name; one the run did
// not make stays untouched without numbering and is replaced with it.
TEST(RunNames, TwoPicturesOfARunNeverShareAName) {
  RunNames names;
  std::vector<std::string> got;
  for (int k = 1; k <= 10; ++k)
    got.push_back(names.Take("/a/", k, k == 1 ? "3" : "same", "http://x/p.png", "", false, NoFile));
  EXPECT_EQ(got, (std::vector<std::string>{"/a/3.png", "/a/same.png", "/a/3-2.png", "/a/4.png", "/a/5.png",
                                           "/a/6.png", "/a/7.png", "/a/8.png", "/a/9.png", "/a/10.png"}));
  // The fallback names themselves: "k-2" taken as well, then "k-3".
  RunNames more;
  more.Claim("/a/2-2.png");
  EXPECT_EQ(more.Take("/a/", 2, "x", "u.png", "", false, NoFile), "/a/x.png");
  EXPECT_EQ(more.Take("/a/", 1, "x", "u.png", "", false, NoFile), "/a/1.png");
  more.Claim("/a/2.png");
  EXPECT_EQ(more.Take("/a/", 2, "x", "u.png", "", false, NoFile), "/a/2-3.png");
  // A file found on disk: the number name, as without the run's own names;
  // a made-up "k-n" name never replaces a file found there.
  RunNames disk;
  EXPECT_EQ(disk.Take("/a/", 4, "x", "u.png", "", false, EveryFile), "/a/4.png");
  auto only = [](const std::string& p) { return p == "/a/4-2.png"; };
  EXPECT_EQ(disk.Take("/a/", 4, "y", "u.png", "", false, only), "/a/y.png");
  EXPECT_EQ(disk.Take("/a/", 4, "y", "u.png", "", false, only), "/a/4-3.png");
  // With numbering the names differ by number; one found on disk is replaced.
  RunNames numbered;
  EXPECT_EQ(numbered.Take("/a/", 1, "", "u.png", "", true, EveryFile), "/a/1.png");
  EXPECT_EQ(numbered.Take("/a/", 2, "", "u.png", "", true, EveryFile), "/a/2.png");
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

// A UTF-8 script's names keep the page's characters; a long one is cut to 255
// bytes at a character boundary, never replaced by the number.
TEST(AlbumFolder, AUtf8ScriptsLongNamesAreCutAtACharacterBoundary) {
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  const std::string longName(300, 'x');
  EXPECT_EQ(AlbumFolderPath("/pics/", 7, longName, true, kUtf8), "/pics/7." + std::string(253, 'x') + "/");
  EXPECT_EQ(AlbumFolderPath("/pics/", 7, longName, false, kUtf8), "/pics/" + std::string(255, 'x') + "/");
  // 300 Korean characters: 900 bytes; 85 whole characters fit.
  std::string korean, kept;
  for (int i = 0; i < 300; ++i) korean += "봄";
  for (int i = 0; i < 85; ++i) kept += "봄";
  EXPECT_EQ(AlbumFolderPath("/p/", 5, korean, false, kUtf8), "/p/" + kept + "/");
  EXPECT_EQ(AlbumFolderPath("/p/", 5, korean, true, kUtf8), "/p/5." + kept.substr(3) + "/");  // 254 bytes
  const std::pair<std::string, std::string> names[] = {
      {"봄 사진", "봄 사진"}, {"صور الربيع", "صور الربيع"}, {"春〜夏", "春〜夏"}, {"🌸 Spring", "🌸 Spring"},
      {"𠮷野家", "𠮷野家"},   {"Ærøskøbing", "Ærøskøbing"}, {"Łódź", "Łódź"},     {"naïve café", "naïve café"},
      {"Spring 2024", "Spring 2024"}, {"tab\there\x01\x7F", "tabhere"}, {"caf\xE9", "caf\xEF\xBF\xBD"},
  };
  for (const auto& [name, folder] : names)
    EXPECT_EQ(AlbumFolderPath("/p/", 1, name, false, kUtf8), "/p/" + folder + "/") << name;
}

TEST(PictureName, AUtf8ScriptsNamesAreDecodedAndCutKeepingTheExtension) {
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  const std::string f = "/pics/3.Spring/";
  EXPECT_EQ(PictureTargetPath(f, 9, std::string(300, 'n'), "http://x/r.png", "", true, NoFile, kUtf8),
            f + "9." + std::string(249, 'n') + ".png");
  EXPECT_EQ(PictureTargetPath(f, 9, std::string(300, 'n'), "http://x/r.png", "", false, NoFile, kUtf8),
            f + std::string(251, 'n') + ".png");
  std::string korean;
  for (int i = 0; i < 300; ++i) korean += "꽃";
  const std::string cut = PictureTargetPath(f, 9, korean + ".jpg", "http://x/r.jpg", "", false, NoFile, kUtf8);
  EXPECT_EQ(cut.size() - f.size(), 253u);  // 83 characters and ".jpg"
  EXPECT_EQ(cut.substr(cut.size() - 7), "꽃.jpg");
  // A name taken from an address is percent-decoded; a byte that is not UTF-8 becomes U+FFFD.
  EXPECT_EQ(PictureTargetPath(f, 1, "caf%C3%A9-%EB%B4%84.jpg", "http://x/a.jpg", "", false, NoFile, kUtf8),
            f + "café-봄.jpg");
  EXPECT_EQ(PictureTargetPath(f, 1, "bad%E9%20x", "http://x/a.jpg", "", false, NoFile, kUtf8),
            f + "bad\xEF\xBF\xBD x.jpg");
  EXPECT_EQ(PictureTargetPath(f, 1, "100%", "http://x/a.jpg", "", false, NoFile, kUtf8), f + "100%.jpg");
  // A GBK script's names stay as they were.
  EXPECT_EQ(PictureTargetPath(f, 1, "caf%C3%A9", "http://x/a.jpg", "", false, NoFile), f + "caf%C3%A9.jpg");
}

TEST(RunNames, TwoAlbumNamesNeverShareAFolder) {
  RunNames names;
  EXPECT_EQ(names.AlbumFolder("/p/a/", "a?"), "/p/a/");
  EXPECT_EQ(names.AlbumFolder("/p/a/", "a"), "/p/a-2/");
  EXPECT_EQ(names.AlbumFolder("/p/a/", "a:"), "/p/a-3/");
  EXPECT_EQ(names.AlbumFolder("/p/a/", "a?"), "/p/a/");  // the same name, the same folder
  EXPECT_EQ(names.AlbumFolder("/p/b/", "b"), "/p/b/");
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

// A name the filter leaves nothing of ("???", or a GBK script's emoji, which
// reached it as "?") takes the number, as an empty name does: never a bare
// extension, which would be a hidden file.
TEST(PictureName, ANameTheFilterEmptiesTakesTheNumber) {
  const std::string f = "/pics/Spring/";
  for (TextEncoding names : {TextEncoding::kUtf8, TextEncoding::kGbk}) {
    SCOPED_TRACE(names == TextEncoding::kUtf8 ? "UTF-8" : "GBK");
    for (const char* name : {"?", "???", "*:|", ".png"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(PictureTargetPath(f, 4, name, "http://x/r.png", "", false, NoFile, names), f + "4.png");
      EXPECT_EQ(PictureTargetPath(f, 4, name, "http://x/r.png", "", true, NoFile, names), f + "4.png");
    }
    // What is left of a name stays.
    EXPECT_EQ(PictureTargetPath(f, 4, "?-2", "http://x/r.png", "", false, NoFile, names), f + "-2.png");
  }
}

// A picture whose bytes are of another format than its name says takes the
// format's extension in the place of its own; the name it takes then follows
// the rules of the first one (too long, taken by the run, or there already
// without numbering: the number name).
TEST(PictureName, TheExtensionFollowsTheBytes) {
  const std::string f = "/pics/1.A/";
  EXPECT_EQ(WithExtension(f + "login.html", ".gif"), f + "login.gif");
  EXPECT_EQ(WithExtension(f + "3.run.sh", ".png"), f + "3.run.png");
  EXPECT_EQ(WithExtension(f + "app.desktop", ".jpg"), f + "app.jpg");
  EXPECT_EQ(WithExtension(f + "Mr. Smith", ".jpg"), f + "Mr. Smith.jpg");  // no extension of its own
  EXPECT_EQ(WithExtension(f + "noext", ".png"), f + "noext.png");
  EXPECT_EQ(WithExtension("/pics/a.b/photo", ".png"), "/pics/a.b/photo.png");

  RunNames names;
  const std::string login = names.Take(f, 1, "login", "http://x/login.html", "", false, NoFile);
  ASSERT_EQ(login, f + "login.html");
  EXPECT_EQ(names.TakeForFormat(f, 1, login, ".gif", false, NoFile), f + "login.gif");
  EXPECT_TRUE(names.Taken(f + "login.gif"));
  // Taken by the run: the number name, then the next free one.
  EXPECT_EQ(names.TakeForFormat(f, 2, f + "login.html", ".gif", false, NoFile), f + "2.gif");
  EXPECT_EQ(names.TakeForFormat(f, 2, f + "login.htm", ".gif", false, NoFile), f + "2-2.gif");
  // There already: kept without numbering, overwritten with it.
  auto oldThere = [&f](const std::string& path) { return path == f + "old.png" || path == f + "5.old.png"; };
  EXPECT_EQ(names.TakeForFormat(f, 4, f + "old.html", ".png", false, oldThere), f + "4.png");
  EXPECT_EQ(names.TakeForFormat(f, 5, f + "5.old.html", ".png", true, oldThere), f + "5.old.png");
  // Nothing changes when nothing needs to.
  EXPECT_EQ(names.TakeForFormat(f, 6, f + "6.a.png", ".png", true, NoFile), f + "6.a.png");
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
