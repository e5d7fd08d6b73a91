// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/program_module.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using test::ScopedEnvironment;

using test::TempFolder;

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

// A folder named with --home or RIVADOV_HOME keeps its own settings; one the
// program chose does not.
TEST(ProgramFolder, NamedByHomeOrTheEnvironmentOnly) {
  const struct {
    std::optional<std::string> home;
    const char* environment;
    bool named;
  } cases[] = {
      {"/h", nullptr, true},   {"/h", "/e", true},        {std::nullopt, "/e", true},
      {std::nullopt, nullptr, false}, {"", nullptr, false}, {std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env("RIVADOV_HOME", c.environment);
    EXPECT_EQ(ProgramFolderNamed(c.home), c.named) << c.home.value_or("(none)") << " "
                                                   << (c.environment ? c.environment : "(unset)");
  }
}

// The configuration folder: an absolute $XDG_CONFIG_HOME, else ~/.config of
// $HOME, whatever characters either holds.
TEST(ProgramFolder, UserConfigFolderFollowsXdgConfigHomeElseHome) {
  const struct {
    const char* config;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/tmp/łukasz/cfg", "/home/x", "/tmp/łukasz/cfg/"},
      {"/tmp/淺水灣/cfg//", "/home/x", "/tmp/淺水灣/cfg/"},
      {nullptr, "/home/łukasz", "/home/łukasz/.config/"},
      {"", "/home/łukasz/", "/home/łukasz/.config/"},
      {"relative/cfg", "/home/Été", "/home/Été/.config/"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(UserConfigFolder(), c.expected) << (c.config ? c.config : "(unset)");
  }
}

// The default picture folder: "Rivadov/" under the pictures folder that the
// person's user-dirs.dirs names (what `xdg-user-dir PICTURES` answers), else
// under ~/Pictures; never the program folder. Nothing is made.
TEST(ProgramFolder, DefaultPictureFolderIsInThePersonsPicturesFolder) {
  TempFolder root;
  const std::string home = root.Path() + "łukasz";
  const struct {
    std::optional<std::string> userDirs;  // none: no file
    std::string expected;
  } cases[] = {
      {std::nullopt, home + "/Pictures/Rivadov/"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder/Rivadov/"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"$HOME/圖片\"\r\n", home + "/圖片/Rivadov/"},
      {"XDG_PICTURES_DIR=\"/srv/photos/\"\n", "/srv/photos/Rivadov/"},
      {"XDG_PICTURES_DIR=\"/srv/a \\\"b\\\"\"\n", "/srv/a \"b\"/Rivadov/"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", home + "/Rivadov/"},            // the home folder itself
      {"#XDG_PICTURES_DIR=\"/srv/photos\"\n", home + "/Pictures/Rivadov/"},
      {"XDG_PICTURES_DIR=\"relative\"\n", home + "/Pictures/Rivadov/"},   // not a path xdg-user-dirs writes
      {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", home + "/Pictures/Rivadov/"},  // read, never run
      {"XDG_PICTURES_DIRS=\"/x\"\nXDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/b/Rivadov/"},
  };
  ScopedEnvironment homeEnv("HOME", home.c_str());
  ScopedEnvironment configEnv("XDG_CONFIG_HOME", (root.Path() + "cfg").c_str());
  MakeFolder(root.Path() + "cfg");
  for (const auto& c : cases) {
    std::filesystem::remove(root.Path() + "cfg/user-dirs.dirs");
    if (c.userDirs) test::WriteFileBytes(root.Path() + "cfg/user-dirs.dirs", *c.userDirs);
    EXPECT_EQ(DefaultPictureFolder(), c.expected) << c.userDirs.value_or("(no file)");
  }
  EXPECT_FALSE(std::filesystem::exists(home));
}

// An installed program runs from PREFIX/bin/ beside PREFIX/share/rivadov/; a
// program in its build folder has no such neighbour.
TEST(ProgramFolder, InstalledDataFolderNeedsBinBesideShareRivadov) {
  TempFolder root;
  const std::string r = root.Path();
  MakeFolder(r + "usr/bin");
  MakeFolder(r + "usr/share/rivadov");
  MakeFolder(r + "opt/bin");  // bin/ without the shared data
  MakeFolder(r + "build/src/cli");
  MakeFolder(r + "build/share/rivadov");  // data beside a folder not named bin/
  struct Case {
    std::string exe;
    std::string expected;
  } cases[] = {
      {r + "usr/bin/", r + "usr/share/rivadov/"},
      {r + "usr/bin", r + "usr/share/rivadov/"},
      {r + "opt/bin/", ""},
      {r + "build/src/cli/", ""},
      {r + "build/src/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledDataFolder(c.exe), c.expected) << c.exe;
}

// Without --home and RIVADOV_HOME: a writable build folder is the program
// folder; an installed bin/ never is, even when writable (as for root); an
// unwritable folder falls back to $XDG_DATA_HOME/Rivadov/, else (unset, empty
// or relative) $HOME/.local/share/Rivadov/.
TEST(ProgramFolder, InstalledProgramUsesTheUsersDataFolder) {
  TempFolder root, data, home;
  const std::string r = root.Path();
  MakeFolder(r + "usr/bin");
  MakeFolder(r + "usr/share/rivadov");
  MakeFolder(r + "build/src/desktop");
  ScopedEnvironment noHome("RIVADOV_HOME", nullptr);
  ScopedEnvironment homeEnv("HOME", home.Path().c_str());
  {
    ScopedEnvironment dataEnv("XDG_DATA_HOME", data.Path().c_str());
    EXPECT_EQ(ResolveProgramFolderFor(std::nullopt, r + "build/src/desktop/"), r + "build/src/desktop/");
    EXPECT_EQ(ResolveProgramFolderFor(std::nullopt, r + "usr/bin/"), data.Path() + "Rivadov/");
    EXPECT_TRUE(std::filesystem::is_directory(data.Path() + "Rivadov"));
    EXPECT_EQ(ResolveProgramFolderFor(std::nullopt, r + "missing/bin/"), data.Path() + "Rivadov/");
    // --home and RIVADOV_HOME still win over an installed layout.
    EXPECT_EQ(ResolveProgramFolderFor(std::string(r + "mine"), r + "usr/bin/"), r + "mine/");
    ScopedEnvironment env("RIVADOV_HOME", (r + "env").c_str());
    EXPECT_EQ(ResolveProgramFolderFor(std::nullopt, r + "usr/bin/"), r + "env/");
  }
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    ScopedEnvironment dataEnv("XDG_DATA_HOME", unusable);
    EXPECT_EQ(ResolveProgramFolderFor(std::nullopt, r + "usr/bin/"), home.Path() + ".local/share/Rivadov/")
        << (unusable ? unusable : "(unset)");
  }
}

// A module is loaded only when no other user can have put it there: the file
// and its folder belong to root or to us and are writable by no one else.
TEST(ProgramModule, OnlyFilesNoOtherUserCanChangeAreTrusted) {
  TempFolder dir;
  const std::string folder = dir.Path() + "lib/";
  const std::string file = folder + "module.so";
  MakeFolder(folder);
  test::WriteFileBytes(file, "x");
  const struct {
    mode_t fileMode, folderMode;
    bool trusted;
  } cases[] = {
      {0644, 0755, true}, {0755, 0700, true},  {0666, 0755, false}, {0646, 0755, false},
      {0644, 0777, false}, {0644, 01777, false}, {0600, 0755, true},
  };
  for (const auto& c : cases) {
    ::chmod(file.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    std::string problem;
    EXPECT_EQ(IsTrustedModuleFile(file, &problem), c.trusted) << std::oct << c.fileMode << " in " << c.folderMode;
    EXPECT_EQ(problem.empty(), c.trusted) << problem;
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(IsTrustedModuleFile(folder + "missing.so", nullptr));
  EXPECT_FALSE(IsTrustedModuleFile(folder, nullptr));  // a folder is no module
  if (::geteuid() == 0) {
    // Another user's file, or one a group other than ours may change.
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(IsTrustedModuleFile(file, nullptr));
    ASSERT_EQ(::chown(file.c_str(), 0, 4242), 0);
    EXPECT_TRUE(IsTrustedModuleFile(file, nullptr));
    ::chmod(file.c_str(), 0664);
    EXPECT_FALSE(IsTrustedModuleFile(file, nullptr));
    ASSERT_EQ(::chown(folder.c_str(), 4242, 0), 0);
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(IsTrustedModuleFile(file, nullptr));
  }
}

}  // namespace
}  // namespace rivadov
