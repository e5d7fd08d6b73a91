// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings live: a file a test gives, else the settings of a named
// program folder, else the user's in $XDG_CONFIG_HOME/Rivadov/; and the one
// move of the user's file from the place earlier versions kept it.
#include <gtest/gtest.h>

#include <QSettings>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/app_context.h"
#include "core/settings_store.h"
#include "engine/input_history.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::ScopedEnvironment;

// A user whose home folder is <tmp>/łukasz/, with no XDG_CONFIG_HOME: the
// settings are in <tmp>/łukasz/.config/.
class SettingsPlaceTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    fs::create_directories(UserHome());
    home_.emplace("HOME", UserHome().c_str());
    config_.emplace("XDG_CONFIG_HOME", nullptr);
  }
  void TearDown() override {
    config_.reset();
    home_.reset();
    SandboxTest::TearDown();
  }

  std::string UserHome() const { return Home() + "łukasz/"; }
  std::string Folder() const { return Home() + "淺水灣/"; }
  std::string NewFile() const { return UserHome() + ".config/Rivadov/rivadov.conf"; }
  std::string OldFile() const { return UserHome() + ".config/Local AppWizard-Generated Applications/Rivadov.conf"; }

  // The settings at the old place, as an earlier version wrote them.
  void WriteOldFile(int minwidth, mode_t mode = 0644) {
    fs::create_directories(fs::path(OldFile()).parent_path());
    {
      QSettings old(QString::fromStdString(OldFile()), QSettings::IniFormat);
      old.setValue("main/minwidth", minwidth);
      old.setValue("main/params", QString::fromUtf8("中文 Été"));
      old.setValue("hist/urls", QString::fromUtf8("淺水灣`http://a/`"));
    }
    ASSERT_EQ(::chmod(OldFile().c_str(), mode), 0);
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }

  std::optional<ScopedEnvironment> home_, config_;
};

// The file a test gives wins; else a program folder named with --home or
// RIVADOV_HOME keeps its own; else the user's. Each keeps what is saved
// there, and nothing reaches the others.
TEST_F(SettingsPlaceTest, TheGivenFileElseTheNamedFoldersElseTheUsers) {
  fs::create_directories(Folder());
  const std::string given = Home() + "given.conf";
  const struct {
    const char* name;
    std::string settingsFile;
    bool named;
    std::string expected;
  } cases[] = {
      {"given file, named folder", given, true, given},
      {"given file", given, false, given},
      {"named folder", "", true, Folder() + "rivadov.conf"},
      {"neither", "", false, NewFile()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : {given, Folder() + "rivadov.conf", NewFile()}) fs::remove(file);
    EXPECT_EQ(ChosenSettingsFile(AppOptions{Folder(), c.settingsFile, c.named}),
              c.expected == NewFile() ? std::string() : c.expected);
    {
      AppContext context(AppOptions{Folder(), c.settingsFile, c.named});
      EXPECT_EQ(context.Config().StoreFilePath(), c.expected);
      context.Config().Load();
      EXPECT_TRUE(context.Config().SetNumber("minwidth", 77));
      ASSERT_TRUE(context.Config().Save());
    }
    for (const std::string& file : {given, Folder() + "rivadov.conf", NewFile()}) {
      EXPECT_EQ(fs::exists(file), file == c.expected) << file;
    }
    EXPECT_NE(test::ReadFileBytes(c.expected).find("minwidth=77"), std::string::npos);
    EXPECT_EQ(ModeOf(c.expected), 0600u);
  }
  // XDG_CONFIG_HOME, when set, is the user's configuration folder.
  ScopedEnvironment config("XDG_CONFIG_HOME", (Home() + "cfg").c_str());
  EXPECT_EQ(UserSettingsFilePath(), Home() + "cfg/Rivadov/rivadov.conf");
  EXPECT_EQ(OldUserSettingsFilePath(), Home() + "cfg/Local AppWizard-Generated Applications/Rivadov.conf");
}

// The first start moves the old file to the new place, values and input
// history kept, private; the old file and its folder are gone. A later start
// does not look at the old place again, not even at a file made there anew.
TEST_F(SettingsPlaceTest, TheOldFileMovesOnceToTheNewPlace) {
  WriteOldFile(123);
  {
    Settings config(Folder(), std::string());
    EXPECT_EQ(config.StoreMove().result, SettingsMove::Result::kMoved);
    EXPECT_EQ(config.StoreMove().text, "settings: moved " + OldFile() + " to " + NewFile());
    config.Load();
    EXPECT_EQ(config.MinimumWidth(), 123);
    EXPECT_EQ(config.Parameters(), "中文 Été");
    InputHistory history;
    history.LoadInputHistory(config.CurrentStore());
    EXPECT_EQ(history.Items(), (std::vector<std::string>{"淺水灣", "http://a/"}));
  }
  EXPECT_FALSE(fs::exists(OldFile()));
  EXPECT_FALSE(fs::exists(fs::path(OldFile()).parent_path()));
  EXPECT_EQ(ModeOf(NewFile()), 0600u);

  WriteOldFile(5);
  const std::string recreated = test::ReadFileBytes(OldFile());
  Settings again(Folder(), std::string());
  EXPECT_EQ(again.StoreMove().result, SettingsMove::Result::kNothing);
  again.Load();
  EXPECT_EQ(again.MinimumWidth(), 123);
  EXPECT_EQ(test::ReadFileBytes(OldFile()), recreated);
}

// The old file moves only to the user's place: a named program folder and a
// given file start with their own settings, and the old file stays for the
// start that uses the user's.
TEST_F(SettingsPlaceTest, TheOldFileNeverMovesIntoANamedFolderOrAGivenFile) {
  WriteOldFile(123);
  fs::create_directories(Folder());
  const std::string old = test::ReadFileBytes(OldFile());
  for (const AppOptions& options : {AppOptions{Folder(), "", true}, AppOptions{Folder(), Home() + "given.conf"}}) {
    AppContext context(options);
    EXPECT_EQ(context.Config().StoreMove().result, SettingsMove::Result::kNothing);
    context.Config().Load();
    EXPECT_EQ(context.Config().MinimumWidth(), 50);
    ASSERT_TRUE(context.Config().Save());
  }
  EXPECT_EQ(test::ReadFileBytes(OldFile()), old);
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_EQ(test::ReadFileBytes(Folder() + "rivadov.conf").find("minwidth=123"), std::string::npos);

  Settings user(Folder(), std::string());
  user.Load();
  EXPECT_EQ(user.MinimumWidth(), 123);
  EXPECT_FALSE(fs::exists(OldFile()));
}

// An old file that is not the person's own is neither read nor moved: it
// stays as it is, the program starts with its defaults, and the start says
// which file was not moved and why.
TEST_F(SettingsPlaceTest, AnOldFileNotThePersonsOwnIsNotMoved) {
  fs::create_directories(Folder());
  const std::string elsewhere = Home() + "elsewhere.conf";
  const std::string planted = "[main]\nminwidth=7\n";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"link to a settings file",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         fs::create_symlink(elsewhere, OldFile());
       },
       "it is a symbolic link"},
      {"hard link",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         fs::create_hard_link(elsewhere, OldFile());
       },
       "it has another name (a hard link)"},
      {"others may change it", [&] { WriteOldFile(7, 0666); }, "other users can change it"},
      {"another user's",
       [&] {
         WriteOldFile(7, 0600);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(OldFile().c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(OldFile().c_str(), 0620), 0);
         }
       },
       ::geteuid() == 0 ? "it belongs to another user" : "other users can change it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(OldFile());
    fs::remove(elsewhere);
    fs::remove(NewFile());
    fs::create_directories(fs::path(OldFile()).parent_path());
    c.make();
    struct stat before {};
    ASSERT_EQ(::lstat(OldFile().c_str(), &before), 0);
    const std::string bytes = test::ReadFileBytes(OldFile());
    AppContext context(AppOptions{Folder(), {}});
    const SettingsMove& move = context.Config().StoreMove();
    EXPECT_EQ(move.result, SettingsMove::Result::kRefused);
    EXPECT_EQ(move.why.rfind(c.why, 0), 0u) << move.why;
    EXPECT_FALSE(fs::exists(NewFile()));
    context.Start();
    EXPECT_EQ(context.Config().MinimumWidth(), 50);
    ASSERT_EQ(context.RefusedFiles().size(), 1u);
    EXPECT_NE(context.RefusedFiles()[0].find(OldFile()), std::string::npos) << context.RefusedFiles()[0];
    EXPECT_NE(context.RefusedFiles()[0].find(move.why), std::string::npos) << context.RefusedFiles()[0];
    EXPECT_NE(test::ReadLogText(context.Log()).find(context.RefusedFiles()[0]), std::string::npos);
    context.Stop();
    struct stat after {};
    ASSERT_EQ(::lstat(OldFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(test::ReadFileBytes(OldFile()), bytes);
  }
}

// An old file that cannot be moved (the new folder's name is taken by a
// file) stays as it is, and the start says why.
TEST_F(SettingsPlaceTest, AnOldFileThatCannotBeMovedStaysAndIsSaid) {
  WriteOldFile(123);
  const std::string old = test::ReadFileBytes(OldFile());
  test::WriteFileBytes(UserHome() + ".config/Rivadov", "a file where the folder would be");
  fs::create_directories(Folder());
  AppContext context(AppOptions{Folder(), {}});
  EXPECT_EQ(context.Config().StoreMove().result, SettingsMove::Result::kFailed);
  EXPECT_EQ(context.Config().StoreMove().why, "Not a directory");
  context.Start();
  EXPECT_EQ(context.Config().MinimumWidth(), 50);
  ASSERT_FALSE(context.RefusedFiles().empty());
  EXPECT_NE(context.RefusedFiles()[0].find(OldFile()), std::string::npos) << context.RefusedFiles()[0];
  EXPECT_NE(context.RefusedFiles()[0].find("Not a directory"), std::string::npos) << context.RefusedFiles()[0];
  context.Stop();
  EXPECT_EQ(test::ReadFileBytes(OldFile()), old);
}

// The start's own lines speak the chosen pack: the move of the old file, the
// reason an old file stays (the reason alone, without the advice meant for
// the program's own files), and a pack skipped because it is nested too deep.
TEST_F(SettingsPlaceTest, TheStartLinesSpeakThePack) {
  ScopedEnvironment language("LANGUAGE", "zh_CN.UTF-8");
  fs::create_directories(Folder());
  WriteOldFile(123);
  {
    AppContext context(AppOptions{Folder(), {}});
    context.Start();
    const std::string log = test::ReadLogText(context.Log());
    EXPECT_NE(log.find("设置：已将 " + OldFile() + " 移至 " + NewFile()), std::string::npos) << log;
    EXPECT_EQ(log.find("settings: moved"), std::string::npos) << log;
    context.Stop();
  }
  fs::remove(NewFile());
  fs::create_directories(fs::path(OldFile()).parent_path());
  test::WriteFileBytes(Home() + "elsewhere.conf", "[main]\nminwidth=7\n");
  fs::create_symlink(Home() + "elsewhere.conf", OldFile());
  std::string deep = "<?xml version=\"1.0\" encoding=\"utf-8\"?><lang>";
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  test::WriteFileBytes(Folder() + "lang/deep.xml", deep + "</lang>");
  AppContext context(AppOptions{Folder(), {}});
  context.Start();
  ASSERT_EQ(context.RefusedFiles().size(), 1u);
  const std::string said = context.RefusedFiles()[0];
  EXPECT_NE(said.find("旧版本的设置文件 " + OldFile()), std::string::npos) << said;
  EXPECT_NE(said.find("：它是一个符号链接。"), std::string::npos) << said;
  EXPECT_EQ(said.find("请删除"), std::string::npos) << said;
  const std::string log = test::ReadLogText(context.Log());
  EXPECT_NE(log.find("语言包 " + Folder() + "lang/deep.xml 已跳过：嵌套超过"), std::string::npos) << log;
  EXPECT_EQ(log.find("skipped"), std::string::npos) << log;
  context.Stop();
}

// The legacy settings file of the program folder still migrates, into the
// settings the start uses: a named folder's own, or the user's new place
// (after the old user's file moved there).
TEST_F(SettingsPlaceTest, TheLegacyIniFileMigratesIntoTheSettingsInUse) {
  fs::create_directories(Folder());
  const std::string ini = Folder() + "zizezidaz.ini";
  const std::string legacy = "[main]\r\nminwidth=120\r\nparams=" + test::Gbk("中文参数") + "\r\n[hist]\r\nurls=a`b`\r\n";
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "named folder" : "the user's");
    test::WriteFileBytes(ini, legacy);
    if (!named) WriteOldFile(33);
    const std::string expected = named ? Folder() + "rivadov.conf" : NewFile();
    {
      AppContext context(AppOptions{Folder(), {}, named});
      EXPECT_EQ(context.Config().StoreFilePath(), expected);
      context.Config().Load();
      EXPECT_EQ(context.Config().MinimumWidth(), 120);
      EXPECT_EQ(context.Config().Parameters(), "中文参数");
      InputHistory history;
      history.LoadInputHistory(context.Config().CurrentStore());
      EXPECT_EQ(history.Items(), (std::vector<std::string>{"a", "b"}));
    }
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_FALSE(fs::exists(OldFile()));
    EXPECT_EQ(ModeOf(expected), 0600u);
  }
}

}  // namespace
}  // namespace rivadov
