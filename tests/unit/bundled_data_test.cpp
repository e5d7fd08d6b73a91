#include "app/bundled_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class BundledDataTest : public test::SandboxTest {};

TEST_F(BundledDataTest, FirstStartInstallsPacksAndScriptsOnce) {
  auto installed = InstallBundledData(Utf8ToAnsi(Home()));
  EXPECT_EQ(installed.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(Home() + "help/index.html"));
  for (const std::string& name : BundledFiles("lang")) EXPECT_TRUE(std::filesystem::exists(Home() + "lang/" + name)) << name;
  EXPECT_TRUE(std::filesystem::exists(Home() + "script/script.xml"));
  EXPECT_EQ(BundledFiles("lang"), (std::vector<std::string>{"en.xml", "zh_CN.xml", "zh_TW.xml"}));

  // The user's own files are never replaced: existing folders are left alone.
  test::WriteFileBytes(Home() + "lang/en.xml", "edited");
  std::filesystem::remove(Home() + "script/script.xml");
  EXPECT_TRUE(InstallBundledData(Utf8ToAnsi(Home())).empty());
  EXPECT_EQ(test::ReadFileBytes(Home() + "lang/en.xml"), "edited");
  EXPECT_FALSE(std::filesystem::exists(Home() + "script/script.xml"));
}

}  // namespace
}  // namespace rivadov
