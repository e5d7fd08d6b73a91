// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli with program folders and picture folders of any characters, a
// named program folder keeping its own settings and input history, and the
// settings file of earlier versions left alone by a run in a named folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "support/child_process.h"
#include "support/cli_fixture.h"
#include "support/crash_shop.h"
#include "support/http_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov::cli {
namespace {

// A program folder <tmp>/łukasz/淺水灣/ and the picture folder Été/ in it.
class CliPathsTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    fs::create_directories(Pictures());
    shop_.Start();
    leadingArgs_ = {"--home", Folder()};
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    shop_.InstallScript(Folder());
  }

  std::string Folder() const { return Home() + "łukasz/淺水灣/"; }
  std::string Pictures() const { return Folder() + "Été/"; }
  int Stored() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(Pictures())) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  test::CrashShop shop_{2, 4, 60ms};
};

TEST_F(CliPathsTest, ListDownloadAndResumeWorkUnderAnyCharacters) {
  Outcome list = Run({"list", "shop:x"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "1\t-\t-\tA1\t\t-\n2\t-\t-\tA2\t\t-\n");
  // The program folder kept the input and its log; nothing went elsewhere.
  EXPECT_NE(test::ReadFileBytes(Folder() + "rivadov.conf").find("urls=shop:x`"), std::string::npos);
  EXPECT_TRUE(fs::exists(Folder() + "zizezidaz.txt"));
  EXPECT_FALSE(fs::exists(SettingsFile()));

  // A download stopped part-way (Ctrl-C) into Été/, then taken up again.
  std::thread pressing([this] {
    if (test::WaitFor([this] { return shop_.AskedStartingWith("/p/") >= 3; }, 20s)) SimulateInterrupt();
  });
  Outcome stopped = Run({"--set", "minwidth=0", "--set", "minheight=0", "--set", "maxtransfers=1", "download",
                         "shop:x", "--dir", Pictures()});
  pressing.join();
  ASSERT_EQ(stopped.status, kExitInterrupted) << stopped.err;
  const int before = Stored();
  EXPECT_GE(before, 2);
  EXPECT_LT(before, 8);
  Outcome resumed = Run({"download", "--resume"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(Stored(), 8);
  for (const char* album : {"1.A1", "2.A2"})
    EXPECT_TRUE(fs::is_directory(Pictures() + album)) << album << " under " << Pictures();
  // The run is the program folder's own, with the picture folder as it was given.
  Outcome runs = Run({"runs"});
  EXPECT_EQ(runs.status, 0) << runs.err;
  EXPECT_NE(runs.out.find("finished"), std::string::npos) << runs.out;
  // A plain download into a second folder of any characters.
  fs::create_directories(Folder() + "Été 2/");
  Outcome plain = Run({"--set", "minwidth=0", "--set", "minheight=0", "download", "shop:x", "--albums", "2", "--dir",
                       Folder() + "Été 2/"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(test::FolderTree(Folder() + "Été 2/").size(), 4u);
}

// The real program, each run a process of its own: two program folders
// given with --home, and one given by RIVADOV_HOME, each keep their own
// settings and input history; the settings file of earlier versions, at the
// old place of the user's configuration folder, is not moved into any of
// them nor read.
TEST(CliProgramFolders, EachNamedFolderKeepsItsOwnSettingsAndInputHistory) {
  test::TempFolder root;
  const std::string a = root.Path() + "łukasz/A/", b = root.Path() + "łukasz/B 淺水灣/",
                    c = root.Path() + "łukasz/Été/", config = root.Path() + "cfg/";
  const std::string old = config + "Local AppWizard-Generated Applications/Rivadov.conf";
  fs::create_directories(fs::path(old).parent_path());
  test::WriteFileBytes(old, "[main]\nminwidth=123\n[hist]\nurls=old-input`\n");
  ASSERT_EQ(::chmod(old.c_str(), 0600), 0);
  auto run = [&](const std::vector<std::string>& args, const std::string& rivadovHome = "") {
    std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"},
                                           {"RIVADOV_HOME", rivadovHome}};
    test::ChildProcess cli(RIVADOV_CLI_PATH, args, env);
    EXPECT_TRUE(cli.Wait(60s));
    EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
    return cli.Out();
  };
  run({"--home", a, "settings", "minwidth=200"});
  run({"--home", a, "list", "使用帮助"});
  EXPECT_EQ(run({"--home", b, "settings", "minwidth"}), "main/minwidth=50\n");
  EXPECT_EQ(run({"--home", a, "settings", "minwidth"}), "main/minwidth=200\n");
  run({"settings", "minwidth=300"}, c);
  EXPECT_EQ(run({"settings", "minwidth"}, c), "main/minwidth=300\n");
  EXPECT_EQ(run({"--home", a, "settings", "minwidth"}, c), "main/minwidth=200\n");  // --home wins

  EXPECT_NE(test::ReadFileBytes(a + "rivadov.conf").find("urls=使用帮助`"), std::string::npos);
  for (const std::string& other : {b, c}) {
    EXPECT_EQ(test::ReadFileBytes(other + "rivadov.conf").find("使用帮助"), std::string::npos) << other;
  }
  EXPECT_NE(test::ReadFileBytes(c + "rivadov.conf").find("minwidth=300"), std::string::npos);
  for (const std::string& folder : {a, c}) {
    struct stat st {};
    ASSERT_EQ(::stat((folder + "rivadov.conf").c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << folder;
  }
  // The old file stays where it was, unread; the user's place is untouched.
  EXPECT_EQ(test::ReadFileBytes(old), "[main]\nminwidth=123\n[hist]\nurls=old-input`\n");
  EXPECT_FALSE(fs::exists(config + "Rivadov"));
  for (const std::string& folder : {a, b, c}) {
    EXPECT_EQ(test::ReadFileBytes(folder + "rivadov.conf").find("old-input"), std::string::npos) << folder;
  }
}

// Without a stored picture folder the pictures go to "Rivadov/" in the
// person's pictures folder: the one user-dirs.dirs names, else ~/Pictures; the
// folder is made by the first download and never put beside the scripts. A
// folder set before is kept.
TEST(CliProgramFolders, PicturesGoToThePersonsPicturesFolder) {
  test::TempFolder root;
  const std::string home = root.Path() + "łukasz", program = root.Path() + "program/";
  const struct {
    std::string userDirs;  // empty: no file
    std::string pictures;
  } cases[] = {
      {"", home + "/Pictures/Rivadov/"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder/Rivadov/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictures);
    fs::remove_all(root.Path());
    fs::create_directories(home + "/.config");
    if (!c.userDirs.empty()) test::WriteFileBytes(home + "/.config/user-dirs.dirs", c.userDirs);
    auto run = [&](const std::vector<std::string>& args) {
      std::map<std::string, std::string> env{{"HOME", home},          {"XDG_CONFIG_HOME", ""}, {"RIVADOV_HOME", ""},
                                             {"LANG", "C.UTF-8"},     {"LC_ALL", "C.UTF-8"}};
      std::vector<std::string> all{"--home", program};
      all.insert(all.end(), args.begin(), args.end());
      test::ChildProcess cli(RIVADOV_CLI_PATH, all, env);
      EXPECT_TRUE(cli.Wait(60s));
      EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
      return cli.Out();
    };
    EXPECT_EQ(run({"settings", "savepath"}), "main/savepath=" + c.pictures + "\n");
    EXPECT_FALSE(fs::exists(c.pictures));  // nothing made before a download
    run({"--set", "minwidth=0", "--set", "minheight=0", "download", "Guide"});
    int stored = 0;
    if (fs::exists(c.pictures))
      for (const auto& entry : fs::recursive_directory_iterator(c.pictures)) stored += entry.is_regular_file();
    EXPECT_EQ(stored, 4);
    int besideScripts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(program))
      besideScripts += entry.is_regular_file() && entry.path().extension() == ".png" &&
                       entry.path().string().find("/script/") == std::string::npos;
    EXPECT_EQ(besideScripts, 0);
    // A folder chosen before is kept.
    fs::create_directories(root.Path() + "mine");
    run({"settings", "savepath=" + root.Path() + "mine"});
    EXPECT_EQ(run({"settings", "savepath"}), "main/savepath=" + root.Path() + "mine/\n");
  }
}

// On a UTF-8 locale, and on the C and POSIX locales (taken as UTF-8), a path
// of any characters comes out as the UTF-8 bytes the file system holds, not
// as question marks.
TEST(CliProgramFolders, NamesComeOutAsUtf8OnUtf8AndCLocales) {
  test::TempFolder root;
  const std::string home = root.Path() + "łukasz/淺水灣/";
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    // The picture folder is in the person's home, which has these characters.
    test::ChildProcess cli(RIVADOV_CLI_PATH, {"--home", home, "settings", "savepath"},
                           {{"LC_ALL", locale}, {"LANG", locale}, {"XDG_CONFIG_HOME", root.Path() + "cfg"}, {"HOME", home}});
    ASSERT_TRUE(cli.Wait(60s));
    EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
    EXPECT_EQ(cli.Out(), "main/savepath=" + home + "Pictures/Rivadov/\n");
  }
}

// A locale of another character set (ISO-8859-1, made for the test with
// localedef) gets the text converted: what it holds as it is, the rest as
// "?".
TEST(CliProgramFolders, NamesAreConvertedForALocaleOfAnotherCharacterSet) {
  test::TempFolder root;
  const std::string locales = root.Path() + "locales/";
  fs::create_directories(locales);
  const std::string make = "localedef -i en_US -f ISO-8859-1 '" + locales + "en_US.ISO-8859-1' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make an ISO-8859-1 locale here";
  const std::string home = root.Path() + "łukasz/Été/";
  test::ChildProcess cli(RIVADOV_CLI_PATH, {"settings", "savepath"},
                         {{"LOCPATH", locales}, {"LC_ALL", "en_US.ISO-8859-1"}, {"RIVADOV_HOME", home},
                          {"XDG_CONFIG_HOME", root.Path() + "cfg"}, {"HOME", home}});
  ASSERT_TRUE(cli.Wait(60s));
  EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
  EXPECT_EQ(cli.Out(), "main/savepath=" + root.Path() + "?ukasz/\xC9t\xE9/Pictures/Rivadov/\n");
}

}  // namespace
}  // namespace rivadov::cli
