// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bundled_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/script_catalogue.h"
#include "platform/codepage.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class BundledDataTest : public test::SandboxTest {};

TEST_F(BundledDataTest, FirstStartInstallsPacksAndScriptsOnce) {
  auto installed = InstallBundledData(Home());
  EXPECT_EQ(installed.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(Home() + "help/index.html"));
  for (const std::string& name : BundledFiles("lang")) EXPECT_TRUE(std::filesystem::exists(Home() + "lang/" + name)) << name;
  EXPECT_TRUE(std::filesystem::exists(Home() + "script/script.xml"));
  EXPECT_EQ(BundledFiles("lang"), (std::vector<std::string>{"en.xml", "zh_CN.xml", "zh_TW.xml"}));
  // Written several at once, each file is its own source's, byte for byte.
  const std::string source = RIVADOV_SOURCE_DIR;
  for (const std::string& name : BundledFiles("lang"))
    EXPECT_EQ(test::ReadFileBytes(Home() + "lang/" + name), test::ReadFileBytes(source + "/lang/" + name)) << name;
  for (const char* name : {"script.xml", "guide.txt", "all.txt"})
    EXPECT_EQ(test::ReadFileBytes(Home() + "script/" + name), test::ReadFileBytes(source + "/scripts/" + name)) << name;
  EXPECT_EQ(test::ReadFileBytes(Home() + "help/index.html"), test::ReadFileBytes(source + "/help/index.html"));
  int leftOver = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Home()))
    leftOver += entry.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(leftOver, 0) << "no temporary file is left";

  // The user's own files are never replaced: existing folders are left alone.
  test::WriteFileBytes(Home() + "lang/en.xml", "edited");
  std::filesystem::remove(Home() + "script/script.xml");
  EXPECT_TRUE(InstallBundledData(Home()).empty());
  EXPECT_EQ(test::ReadFileBytes(Home() + "lang/en.xml"), "edited");
  EXPECT_FALSE(std::filesystem::exists(Home() + "script/script.xml"));
}

// The shipped scripts speak UTF-8 and their catalogue entries say so: the
// names they find reach the disk with every character.
TEST_F(BundledDataTest, TheShippedScriptsAreUtf8Scripts) {
  ASSERT_EQ(InstallBundledData(Home()).size(), 3u);
  ScriptCatalogue catalogue;
  catalogue.Load(Home() + "script/");
  const std::vector<ScriptEntry> entries = catalogue.Snapshot();
  ASSERT_EQ(entries.size(), 2u);
  for (const ScriptEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(e.IsUtf8()) << "script.xml gives " << e.name << " no encoding=\"utf-8\"";
    EXPECT_TRUE(IsValidUtf8(test::ReadFileBytes(Home() + "script/" + e.name + ".txt")));
  }
}

// From the build folder the program reads the copy built into it; an installed
// program reads PREFIX/share/rivadov/, which holds the same files.
TEST_F(BundledDataTest, FirstStartCopiesFromTheInstalledDataFolder) {
  EXPECT_EQ(BundledDataSource(), kEmbeddedBundledData);  // the test runs from the build folder

  test::TempFolder prefix;
  const std::string shared = prefix.Path() + "share/rivadov/";
  for (const char* folder : {"lang", "help", "scripts/guide"}) std::filesystem::create_directories(shared + folder);
  test::WriteFileBytes(shared + "lang/xx.xml", "installed pack");
  test::WriteFileBytes(shared + "help/index.html", "installed help");
  test::WriteFileBytes(shared + "scripts/script.xml", "installed catalogue");
  test::WriteFileBytes(shared + "scripts/guide/1.png", "picture");

  EXPECT_EQ(InstallBundledData(Home(), shared).size(), 3u);
  EXPECT_EQ(BundledFiles("lang", shared), std::vector<std::string>{"xx.xml"});
  EXPECT_EQ(test::ReadFileBytes(Home() + "lang/xx.xml"), "installed pack");
  EXPECT_EQ(test::ReadFileBytes(Home() + "help/index.html"), "installed help");
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/script.xml"), "installed catalogue");
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/guide/1.png"), "picture");
  EXPECT_FALSE(std::filesystem::exists(Home() + "lang/en.xml"));  // nothing of the built-in copy
}

// A kind missing from the installed folder comes from the built-in copy; the
// program folder never gets an empty folder that would then be kept.
TEST_F(BundledDataTest, AKindMissingFromTheInstalledFolderComesFromTheBuiltInCopy) {
  test::TempFolder prefix;
  const std::string shared = prefix.Path() + "share/rivadov/";
  std::filesystem::create_directories(shared + "lang");
  test::WriteFileBytes(shared + "lang/xx.xml", "installed pack");

  EXPECT_EQ(InstallBundledData(Home(), shared).size(), 3u);
  EXPECT_EQ(test::ReadFileBytes(Home() + "lang/xx.xml"), "installed pack");
  EXPECT_EQ(test::ReadFileBytes(Home() + "help/index.html"),
            test::ReadFileBytes(std::string(RIVADOV_SOURCE_DIR) + "/help/index.html"));
  EXPECT_TRUE(std::filesystem::exists(Home() + "script/script.xml"));
}

}  // namespace
}  // namespace rivadov
