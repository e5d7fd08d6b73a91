// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli settings, scripts and --set.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
  EXPECT_NE(r.out.find("main/savepath=" + Home() + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("window/height=0\nmain/totalcount=0\nmain/increcount=0\nmain/maxphotosize=512\nmain/maxtransfers=4\n"),
            std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 28);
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
  };
  for (const auto& args : cases) {
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(Run({"settings", "minwidth"}).out, "main/minwidth=50\n");  // nothing was saved
  EXPECT_EQ(Run({"--set", "maxtransfers=16", "settings", "maxtransfers"}).out, "main/maxtransfers=16\n");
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
                       test::Ansi("<script name=\"b\" desc=\"商店\" ver=\"2\"/>\r\n<script name=\"a\" desc=\"A\" ver=\"1\"/>\r\n"
                                  "<script name=\"missing\" desc=\"M\" ver=\"1\"/>\r\n"));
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
  const std::string log = test::ReadLogText();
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

}  // namespace
}  // namespace rivadov::cli
