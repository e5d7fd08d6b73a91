// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli settings, scripts and --set.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/settings_store.h"
#include "support/cli_fixture.h"

namespace rivadov::cli {
namespace {

using CliSettingsTest = test::CliTest;

TEST_F(CliSettingsTest, ListsEverySettingInKeyOrder) {
  Outcome r = Run({"settings"});
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(first.rfind("main/language=", 0), 0u) << first;
  EXPECT_EQ(second, "main/viewstyle=1");
  // The person's pictures folder, not the program folder.
  EXPECT_NE(r.out.find("main/savepath=" + DefaultPictures() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("window/height=0\nmain/totalcount=0\nmain/increcount=0\nmain/maxphotosize=512\nmain/maxtransfers=4\nmain/maxbackoff=300\nmain/keepruns=30\nmain/capalbums=100000\nmain/cappictures=100000\nmain/originattr=1\nmain/manifest=0\nmain/proxy=\n"),
            std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 35);
}

TEST_F(CliSettingsTest, SetsAndSavesAValueThatTheNextRunReads) {
  EXPECT_EQ(Run({"settings", "minwidth=200", "main/params=中文 x", "maxphotosize=64"}).status, 0);
  Outcome r = Run({"settings", "minwidth", "params", "maxphotosize"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "main/minwidth=200\nmain/params=中文 x\nmain/maxphotosize=64\n");
}

TEST_F(CliSettingsTest, BadKeysAndValuesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"settings", "nosuchkey"}, {"settings", "nosuchkey=1"}, {"settings", "minwidth=wide"},
      {"settings", "minwidth=1.5"}, {"settings", "savepath=/no/such/folder/anywhere"},
      {"--set", "nosuch=1", "settings"}, {"--set", "minwidth", "settings"}, {"--set"},
      {"settings", "maxtransfers=0"}, {"--set", "maxtransfers=17", "settings"},
      {"settings", "maxbackoff=-1"}, {"--set", "maxbackoff=86401", "settings"},
      {"settings", "proxy=ftp://h:21"}, {"--set", "proxy=socks5://h:1080", "settings"},
  };
  for (const auto& args : cases) {
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(Run({"settings", "minwidth"}).out, "main/minwidth=50\n");  // nothing was saved
  EXPECT_EQ(Run({"--set", "maxtransfers=16", "settings", "maxtransfers"}).out, "main/maxtransfers=16\n");
}

// The proxy's password is kept (the store is the owner's alone) and never
// shown: `settings` and an error say "****" or nothing of it.
TEST_F(CliSettingsTest, TheProxyPasswordIsNeverShown) {
  Outcome bad = Run({"settings", "proxy=http://ann:topsecret@proxy.lan"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("none, http://[USER:PASSWORD@]HOST:PORT or socks5h://[USER:PASSWORD@]HOST:PORT"),
            std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("topsecret"), std::string::npos) << bad.err;
  ASSERT_EQ(Run({"settings", "proxy=http://ann:topsecret@proxy.lan:3128"}).status, 0);
  Outcome shown = Run({"settings", "proxy"});
  EXPECT_EQ(shown.out, "main/proxy=http://ann:****@proxy.lan:3128\n");
  Outcome all = Run({"settings"});
  EXPECT_EQ(all.out.find("topsecret"), std::string::npos);
  EXPECT_EQ(LogText().find("topsecret"), std::string::npos);
  EXPECT_EQ(Run({"--set", "proxy=none", "settings", "proxy"}).out, "main/proxy=none\n");
}

// A settings file or a cookie file that is not the person's own (here links
// to nothing, which would make the files they name) is said at start with its
// file and what to do; the command runs with defaults, and keeps no change.
TEST_F(CliSettingsTest, LinksAtTheSettingsAndCookieFilesAreSaidAndNotFollowed) {
  const std::string elsewhere = Home() + "elsewhere";
  std::filesystem::create_symlink(elsewhere, SettingsFile());
  std::filesystem::create_symlink(elsewhere, Home() + "cookies.txt");
  Outcome r = Run({"settings", "minwidth=200"});
  EXPECT_EQ(r.status, 1) << r.err;  // the change cannot be kept
  for (const std::string& said : {"rivadov-cli: The settings file " + SettingsFile() +
                                     " is not used: it is a symbolic link; remove it",
                                 "rivadov-cli: The cookie file " + Home() + "cookies.txt is not used: it is a "
                                 "symbolic link; remove it"}) {
    const size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << said << "\n" << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once: " << said;
  }
  EXPECT_EQ(Run({"settings", "minwidth"}).out, "main/minwidth=50\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_NE(LogText().find("The cookie file " + Home() + "cookies.txt is not used"), std::string::npos);
}

TEST_F(CliSettingsTest, SetOverridesForOneRunWithoutSaving) {
  std::filesystem::create_directories(Home() + "pics");
  Outcome r = Run({"--set", "maxalbum=3", "--set=savepath=" + Home() + "pics", "settings", "maxalbum", "savepath"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "main/maxalbum=3\nmain/savepath=" + Home() + "pics/\n");
  // A run that saves another key keeps the override out of the store.
  EXPECT_EQ(Run({"--set", "maxalbum=3", "settings", "minwidth=70"}).status, 0);
  EXPECT_EQ(Run({"settings", "maxalbum", "minwidth"}).out, "main/maxalbum=0\nmain/minwidth=70\n");
}

TEST_F(CliSettingsTest, ScriptsListsTheCatalogueInOrder) {
  EXPECT_EQ(Run({"scripts"}).out, "guide\tGuide\t1\nall\tAny web page\t1\n");  // first start: the bundled scripts
  test::WriteFileBytes(Home() + "script/b.txt", "");
  test::WriteFileBytes(Home() + "script/a.txt", "");
  test::WriteFileBytes(Home() + "script/script.xml",
                       "<script name=\"b\" desc=\"商店\" ver=\"2\"/>\r\n<script name=\"a\" desc=\"A\" ver=\"1\"/>\r\n"
                                  "<script name=\"missing\" desc=\"M\" ver=\"1\"/>\r\n");
  Outcome r = Run({"scripts"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "b\t商店\t2\na\tA\t1\n");
  EXPECT_EQ(Run({"scripts", "extra"}).status, 2);
}

TEST_F(CliSettingsTest, FirstRunInstallsPacksAndLogsTheStart) {
  EXPECT_EQ(Run({"settings", "language"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(Home() + "lang/zh_CN.xml"));
  EXPECT_TRUE(std::filesystem::exists(Home() + "script/script.xml"));
  EXPECT_TRUE(std::filesystem::exists(Home() + "zizezidaz.txt"));
}

// A language pack nested 50,000 levels deep is skipped at start, with one log
// line naming it; the program runs on with the other packs.
TEST_F(CliSettingsTest, ADeeplyNestedLanguagePackIsSkippedAtStart) {
  ASSERT_EQ(Run({"settings", "language=English"}).status, 0);  // installs the bundled packs
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  test::WriteFileBytes(Home() + "lang/deep.xml", "<pack><langinfo><name>Deep</name></langinfo><language>" + deep +
                                                     "</language></pack>");
  Outcome r = Run({"scripts"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = LogText();
  const std::string note = Home() + "lang/deep.xml";
  ASSERT_NE(log.find(note), std::string::npos) << log;
  EXPECT_EQ(log.find(note), log.rfind(note)) << "named once";
}

// Only the name of an installed language pack is a language (any case; stored
// as the pack spells it): any other name would leave every status line empty.
TEST_F(CliSettingsTest, TheLanguageMustBeAnInstalledPack) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"settings", "language=Klingon"}, {"settings", "language="}, {"--set", "language=Klingon", "scripts"}}) {
    SCOPED_TRACE(args[1]);
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("English, 简体中文, 繁體中文"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run({"settings", "language=繁體中文"}).status, 0);
  EXPECT_EQ(Run({"settings", "language"}).out, "main/language=繁體中文\n");
  EXPECT_EQ(Run({"settings", "language=english"}).status, 0);
  EXPECT_EQ(Run({"settings", "language"}).out, "main/language=English\n");
}

// On/off keys hold 0 or 1 and numbers their range, the same for the settings
// command, --set and a settings file edited by hand: the commands refuse
// anything else naming what the key takes; a stored value out of range is read
// as its default (logged once); a value and its choice index agree, the value
// being the truth.
TEST_F(CliSettingsTest, EveryKeyHoldsOnlyTheValuesItTakes) {
  const struct {
    const char* assignment;
    const char* said;
  } refused[] = {
      {"exporturl=2", "exporturl takes 0 or 1, not 2"},
      {"viewstyle=-1", "viewstyle takes 0 or 1, not -1"},
      {"autoshutpc=5", "autoshutpc takes 0 or 1, not 5"},
      {"downtimeout=-7", "downtimeout takes a number from 1 to 3600, not -7"},
      {"downmode=2", "downmode takes 0 or 1, not 2"},
      {"minwidth=abc", "minwidth takes a number from 0 to 100000, not \"abc\""},
      {"newphotodays=99999999999", "newphotodays takes a number from 0 to 36500"},
  };
  for (const auto& r : refused) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"settings", r.assignment}, {"--set", r.assignment, "settings", "exporturl"}}) {
      Outcome o = Run(args);
      EXPECT_EQ(o.status, 2) << r.assignment;
      EXPECT_NE(o.err.find(r.said), std::string::npos) << o.err;
    }
  }
  // Hand-edited values out of range: read as their defaults, each said once in the log.
  ASSERT_EQ(Run({"settings", "exporturl=1", "downsleep=1500", "idownsleep=3"}).status, 0);
  const std::string file = SettingsFile();
  std::string conf = test::ReadFileBytes(file);
  ASSERT_FALSE(conf.empty());
  auto set = [&conf](const std::string& key, const std::string& value) {
    const size_t at = conf.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = conf.find('\n', at + 1);
    conf.replace(at + 1, end - at - 1, key + "=" + value);
  };
  set("exporturl", "2");
  set("downtimeout", "-3");
  set("idowntimeout", "99");
  test::WriteFileBytes(file, conf);
  Outcome o = Run({"settings", "exporturl", "downtimeout", "idowntimeout", "downsleep", "idownsleep"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "main/exporturl=0\nmain/downtimeout=5\nmain/idowntimeout=0\nmain/downsleep=1500\nmain/idownsleep=3\n");
  const std::string log = LogText();
  for (const char* line : {"setting exporturl: the stored value 2 is not 0 or 1; 0 is used",
                           "setting downtimeout: the stored value -3 is not a number from 1 to 3600; 5 is used",
                           "setting idowntimeout: the stored value 99 is not a number from 0 to 3; 0 is used"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "said once: " << line;
  }
  // In the chosen language's words.
  ASSERT_EQ(Run({"settings", "language=简体中文"}).status, 0);
  conf = test::ReadFileBytes(file);
  set("exporturl", "2");
  set("downtimeout", "-3");
  test::WriteFileBytes(file, conf);
  ASSERT_EQ(Run({"settings", "exporturl"}).status, 0);
  for (const char* line : {"设置 exporturl：保存的值 2 不是 0 或 1；使用 0",
                           "设置 downtimeout：保存的值 -3 不是 1 到 3600 之间的数；使用 5"})
    EXPECT_NE(LogText().find(line), std::string::npos) << line << "\n" << LogText();
}

}  // namespace
}  // namespace rivadov::cli
