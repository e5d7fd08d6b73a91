// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "core/app_context.h"
#include "core/app_info.h"
#include "core/language_packs.h"
#include "core/settings_store.h"
#include "engine/listing_job.h"
#include "platform/codepage.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class SettingsTest : public test::SandboxTest {
 protected:
  void TearDown() override {
    ResetAppConfig();
    SandboxTest::TearDown();
  }
  // The settings record of a program in this folder, made (as a start makes
  // it, the legacy file moved into the store) on first use.
  Settings& Config() {
    if (!config_) config_ = std::make_unique<Settings>(Folder(), std::string());
    return *config_;
  }
  // The next Config() is a new record, as in a new start of the program.
  void ResetAppConfig() { config_.reset(); }
  std::string StorePath() const { return UserSettingsFilePath(); }
  std::string Folder() const { return Home(); }

  std::unique_ptr<Settings> config_;
};

TEST_F(SettingsTest, FirstRunGivesEveryDefault) {
  Settings& c = Config();
  c.Load();
  EXPECT_EQ(c.MinimumWidth(), 50);
  EXPECT_EQ(c.MinimumHeight(), 50);
  EXPECT_EQ(c.PictureTimeoutSeconds(), 5);
  EXPECT_EQ(int(c.ShowPreviews()), 1);
  EXPECT_EQ(c.DownloadMode(), 1);
  EXPECT_EQ(int(c.NumberFolders()), 1);
  for (const char* zero : {"idowntimeout", "downsleep", "idownsleep", "exporturl", "autoshutpc", "dupfilter",
                           "onlynewalbum", "newalbumdays", "onlynewphoto", "newphotodays", "maxalbum", "top", "left",
                           "width", "height", "totalcount", "increcount"})
    EXPECT_EQ(c.ValueText(zero), std::optional<std::string>("0")) << zero;
  EXPECT_EQ(c.MaxPictureMiB(), 512);
  EXPECT_EQ(c.TransfersAtOnce(), 4);
  // Pictures go to the person's pictures folder, never beside the scripts; the
  // folder is made only when a download needs it.
  EXPECT_EQ(c.PictureFolder(), DefaultPictures());
  EXPECT_FALSE(std::filesystem::exists(DefaultPictures()));
  EXPECT_EQ(c.Parameters(), "");
  EXPECT_EQ(c.scriptFolder.Get(), Folder() + "script/");
  EXPECT_EQ(c.scriptBaseFolder.Get(), Folder());
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "script"));
  EXPECT_FALSE(std::filesystem::exists(StorePath()));  // loading writes nothing
}

TEST_F(SettingsTest, SaveWritesEveryKeyAndALaterLoadReadsThem) {
  {
    Settings& c = Config();
    c.Load();
    EXPECT_TRUE(c.SetNumber("minwidth", 120));
    EXPECT_TRUE(c.SetNumber("downsleep", 400));
    EXPECT_TRUE(c.SetNumber("top", -5));
    EXPECT_TRUE(c.SetText("params", "参数=1, 2"));
    ASSERT_TRUE(c.Save());
  }
  QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
  EXPECT_EQ(raw.value("main/minwidth").toInt(), 120);
  EXPECT_EQ(raw.value("main/params").toString(), QString::fromUtf8("参数=1, 2"));
  EXPECT_EQ(raw.value("window/top").toInt(), -5);
  EXPECT_TRUE(raw.contains("main/language"));
  EXPECT_EQ(raw.allKeys().size(), 35);

  ResetAppConfig();
  Settings& again = Config();
  again.Load();
  EXPECT_EQ(again.MinimumWidth(), 120);
  EXPECT_EQ(again.PauseMilliseconds(), 400);
  EXPECT_EQ(again.WindowTop(), -5);
  EXPECT_EQ(again.Parameters(), "参数=1, 2");
}

TEST_F(SettingsTest, AbsentParamsIsWrittenBackAsAnEmptyText) {
  Settings& c = Config();
  c.Load();
  ASSERT_TRUE(c.Save());
  QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
  ASSERT_TRUE(raw.contains("main/params"));
  EXPECT_EQ(raw.value("main/params").toString(), QString());
}

TEST_F(SettingsTest, PictureFolderIsNormalisedOrFallsBack) {
  std::filesystem::create_directories(Home() + "pics");
  const std::pair<std::string, std::string> cases[] = {
      {Home() + "pics", Folder() + "pics/"},                 // no final separator
      {Home() + "pics/", Folder() + "pics/"},
      {Home() + "missing/folder", DefaultPictures()},        // gone: the default picture folder
      {"C:\\Users\\x\\Pictures", DefaultPictures()},         // a Windows path from an old store
      {"", DefaultPictures()},
  };
  for (const auto& [stored, loaded] : cases) {
    {
      QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
      raw.setValue("main/savepath", QString::fromStdString(stored));
    }
    ResetAppConfig();
    Settings& c = Config();
    c.Load();
    EXPECT_EQ(c.PictureFolder(), loaded) << stored;
  }
  // The default folder is made when asked for; a folder the person chose never is.
  Settings& c = Config();
  EXPECT_TRUE(c.EnsurePictureFolder());
  EXPECT_TRUE(std::filesystem::is_directory(DefaultPictures()));
  EXPECT_TRUE(c.SetUncheckedForTest("savepath", Home() + "chosen-but-gone/"));
  EXPECT_FALSE(c.EnsurePictureFolder());
  EXPECT_FALSE(std::filesystem::exists(Home() + "chosen-but-gone"));
  EXPECT_EQ(NormaliseFolderText("a\\b\\c"), "a/b/c/");
  EXPECT_EQ(NormaliseFolderText("x"), "x");
}

TEST_F(SettingsTest, LegacySettingsFileMigratesOnceAndDisappears) {
  const std::string ini = "[main]\r\nminwidth=120\r\nminheight = 80 \r\nparams=\"" + test::Gbk("中文参数") +
                          "\"\r\nsavepath=" + Home() + "\r\ndownmode=abc\r\nlanguage=" + test::Gbk("简体中文") +
                          "\r\n[window]\r\nleft=33\r\n[hist]\r\nurls=a`b`\r\n";
  test::WriteFileBytes(Home() + "zizezidaz.ini", ini);
  {
    Settings& c = Config();
    EXPECT_FALSE(std::filesystem::exists(Home() + "zizezidaz.ini"));
    EXPECT_EQ(c.MinimumWidth(), 120);
    EXPECT_EQ(c.MinimumHeight(), 80);
    EXPECT_EQ(c.DownloadMode(), 0);  // not a number: the old reader gave 0
    EXPECT_EQ(c.Parameters(), "中文参数");
    EXPECT_EQ(c.Language(), "简体中文");
  }
  QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
  EXPECT_EQ(raw.value("main/minwidth").toInt(), 120);
  EXPECT_EQ(raw.value("window/left").toInt(), 33);
  EXPECT_EQ(raw.value("main/params").toString(), QString::fromUtf8("中文参数"));
  EXPECT_EQ(raw.value("hist/urls").toString(), QString("a`b`"));  // the input history moves too

  // A second start finds no file and reads the store.
  ResetAppConfig();
  Settings& again = Config();
  again.Load();
  EXPECT_EQ(again.MinimumWidth(), 120);
  EXPECT_EQ(again.WindowLeft(), 33);
}

TEST_F(SettingsTest, LegacyFileStaysWhenTheStoreCannotBeWritten) {
  test::WriteFileBytes(Home() + "zizezidaz.ini", "[main]\nminwidth=7\n");
  // The store's folder is a file: nothing can be written there.
  test::WriteFileBytes(Home() + "cfg-blocker", "x");
  ::setenv("XDG_CONFIG_HOME", (Home() + "cfg-blocker").c_str(), 1);
  Config();
  EXPECT_TRUE(std::filesystem::exists(Home() + "zizezidaz.ini"));
}

TEST_F(SettingsTest, BrokenStoresGiveDefaultsWithoutCrashing) {
  std::filesystem::create_directories(std::filesystem::path(StorePath()).parent_path());
  static const char kBinary[] = "\x00\xFF\xFE[main\nminwidth=\x01\x02\n[main]\nviewstyle=9999999999999\n\x00\x01";
  const std::string junk[] = {
      std::string(kBinary, sizeof kBinary - 1),
      "[main]\nminwidth=12abc\nminheight=\nparams=a,b,c\n",
  };
  for (const std::string& bytes : junk) {
    test::WriteFileBytes(StorePath(), bytes);
    ResetAppConfig();
    Settings& c = Config();
    c.Load();
    EXPECT_EQ(int(c.ShowPreviews()), 1);
    EXPECT_EQ(c.MinimumWidth(), 50);
  }
  EXPECT_EQ(Config().Parameters(), "a, b, c");
  // A store that is a folder cannot be read at all.
  std::filesystem::remove(StorePath());
  std::filesystem::create_directories(StorePath());
  ResetAppConfig();
  Settings& c = Config();
  c.Load();
  EXPECT_EQ(c.MinimumHeight(), 50);
  EXPECT_FALSE(c.Save());
}

// The settings file holds the proxy's password: it is private (0600) from
// its first write, under the usual umask, and never gets its mode changed
// after taking its name (no moment in which others may read it).
TEST_F(SettingsTest, TheSettingsFileIsPrivateFromItsFirstWrite) {
  const mode_t old = ::umask(022);
  const std::filesystem::path store(StorePath());
  std::filesystem::create_directories(store.parent_path());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, store.parent_path().c_str(), IN_ATTRIB | IN_CREATE | IN_MOVED_TO), 0);
  Settings& c = Config();
  EXPECT_TRUE(c.SetValueText("proxy", "http://me:secret@127.0.0.1:3128", nullptr));
  ASSERT_TRUE(c.Save());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(test::ReadFileBytes(StorePath()).find("secret"), std::string::npos);
  bool named = false, changedAfter = false;
  alignas(inotify_event) char buffer[16384];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && store.filename() == event->name) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) named = true;
        if (event->mask & IN_ATTRIB) changedAfter = true;
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(named);
  EXPECT_FALSE(changedAfter) << "the file was made private only after it had its name";
}

// A settings file that is not the person's own (a link, even to nothing, a
// FIFO, a second name of another file, another user's, one others may change)
// is neither read nor written, nor followed or waited on: the program runs
// with its defaults and says which file and what to do.
TEST_F(SettingsTest, ASettingsFileNotThePersonsOwnIsNeitherReadNorWritten) {
  const std::filesystem::path store(StorePath());
  std::filesystem::create_directories(store.parent_path());
  const std::string elsewhere = Home() + "elsewhere.conf";
  const std::string planted = "[main]\nminwidth=7\nproxy=http://127.0.0.9:1\n";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"link to settings",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         std::filesystem::create_symlink(elsewhere, store);
       }},
      {"link to nothing", [&] { std::filesystem::create_symlink(elsewhere, store); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }},
      {"hard link",
       [&] {
         test::WriteFileBytes(elsewhere, planted);
         std::filesystem::create_hard_link(elsewhere, store);
       }},
      {"others may change it",
       [&] {
         test::WriteFileBytes(StorePath(), planted);
         ASSERT_EQ(::chmod(store.c_str(), 0666), 0);
       }},
      {"another user's",
       [&] {
         test::WriteFileBytes(StorePath(), planted);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(store.c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(store.c_str(), 0660), 0);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAppConfig();
    std::filesystem::remove(store);
    std::filesystem::remove(elsewhere);
    c.make();
    const bool existed = std::filesystem::exists(elsewhere);
    struct stat st {};
    ASSERT_EQ(::lstat(store.c_str(), &st), 0);
    Settings& config = Config();
    config.Load();
    EXPECT_EQ(config.MinimumWidth(), 50);
    EXPECT_EQ(config.Proxy(), "");
    EXPECT_NE(config.StoreRefusal().find("remove"), std::string::npos) << config.StoreRefusal();
    EXPECT_TRUE(config.SetNumber("minwidth", 9));
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(std::filesystem::exists(elsewhere), existed);
    if (existed) {
      EXPECT_EQ(test::ReadFileBytes(elsewhere), planted);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(store.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino);
    EXPECT_EQ(after.st_mode, st.st_mode);
  }
  ResetAppConfig();
  std::filesystem::remove(store);
  EXPECT_EQ(Config().StoreRefusal(), "");
}

TEST_F(SettingsTest, ValuesAsTextAndOverridesThatAreNotSaved) {
  Settings& c = Config();
  c.Load();
  std::string error;
  EXPECT_TRUE(c.SetValueText("minwidth", "300", &error));
  EXPECT_EQ(c.ValueText("main/minwidth"), std::optional<std::string>("300"));
  for (const char* bad : {"", "1.5", "abc", "12x", "99999999999", "-1", "100001"}) {
    EXPECT_FALSE(c.SetValueText("minwidth", bad, &error)) << bad;
    EXPECT_NE(error.find("minwidth takes a number from 0 to 100000"), std::string::npos) << error;
  }
  EXPECT_FALSE(c.SetValueText("nosuchkey", "1", &error));
  EXPECT_FALSE(c.SetValueText("window/minwidth", "1", &error));  // wrong section
  EXPECT_FALSE(c.SetValueText("savepath", Home() + "nowhere", &error));
  EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("300"));

  EXPECT_TRUE(c.OverrideValueText("maxalbum", "3", &error));
  EXPECT_EQ(c.MaxAlbums(), 3);
  ASSERT_TRUE(c.Save());
  QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
  EXPECT_EQ(raw.value("main/maxalbum").toInt(), 0);   // the override stays out of the store
  EXPECT_EQ(raw.value("main/minwidth").toInt(), 300);
}

// The transfers at once take 1 to 16; anything else is refused when set and
// falls back to the default when a stored value was edited by hand.
TEST_F(SettingsTest, MaxTransfersStaysInItsRange) {
  Settings& c = Config();
  c.Load();
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {{"1", true}, {"16", true}, {"7", true}, {"0", false}, {"17", false}, {"-4", false}, {"x", false}};
  for (const auto& k : cases) {
    EXPECT_TRUE(c.SetNumber("maxtransfers", 4));
    std::string error;
    EXPECT_EQ(c.SetValueText("maxtransfers", k.text, &error), k.accepted) << k.text;
    EXPECT_EQ(c.TransfersAtOnce(), k.accepted ? std::stoi(k.text) : 4) << k.text;
    EXPECT_EQ(error.empty(), k.accepted) << error;
  }
  EXPECT_TRUE(c.SetUncheckedForTest("maxtransfers", "99"));
  ASSERT_TRUE(c.Save());
  c.Load();
  EXPECT_EQ(c.TransfersAtOnce(), 4);
}

// Each getter reads its own key: a value set through the record comes back
// from the getter named for it, on/off keys as a bool.
TEST_F(SettingsTest, EachGetterReadsItsOwnKey) {
  Settings& c = Config();
  c.Load();
  using Getter = std::function<int(const Settings&)>;
  const struct {
    const char* key;
    std::int32_t value;
    Getter get;
  } cases[] = {
      {"viewstyle", 0, [](const Settings& s) { return int(s.ShowPreviews()); }},
      {"downmode", 0, [](const Settings& s) { return s.DownloadMode(); }},
      {"downtimeout", 17, [](const Settings& s) { return s.PictureTimeoutSeconds(); }},
      {"idowntimeout", 2, [](const Settings& s) { return s.TimeoutChoice(); }},
      {"downsleep", 250, [](const Settings& s) { return s.PauseMilliseconds(); }},
      {"idownsleep", 3, [](const Settings& s) { return s.PauseChoice(); }},
      {"needno", 0, [](const Settings& s) { return int(s.NumberFolders()); }},
      {"exporturl", 1, [](const Settings& s) { return int(s.ExportAddressesOnly()); }},
      {"autoshutpc", 1, [](const Settings& s) { return int(s.ShutDownWhenDone()); }},
      {"dupfilter", 1, [](const Settings& s) { return int(s.SkipDuplicates()); }},
      {"onlynewalbum", 1, [](const Settings& s) { return int(s.OnlyNewAlbums()); }},
      {"newalbumdays", 9, [](const Settings& s) { return s.NewAlbumDays(); }},
      {"onlynewphoto", 1, [](const Settings& s) { return int(s.OnlyNewPictures()); }},
      {"newphotodays", 11, [](const Settings& s) { return s.NewPictureDays(); }},
      {"maxalbum", 13, [](const Settings& s) { return s.MaxAlbums(); }},
      {"minwidth", 321, [](const Settings& s) { return s.MinimumWidth(); }},
      {"minheight", 123, [](const Settings& s) { return s.MinimumHeight(); }},
      {"top", -7, [](const Settings& s) { return s.WindowTop(); }},
      {"left", 19, [](const Settings& s) { return s.WindowLeft(); }},
      {"width", 801, [](const Settings& s) { return s.WindowWidth(); }},
      {"height", 602, [](const Settings& s) { return s.WindowHeight(); }},
      {"totalcount", 23, [](const Settings& s) { return s.TotalCount(); }},
      {"increcount", 29, [](const Settings& s) { return s.IncrementCount(); }},
      {"maxphotosize", 31, [](const Settings& s) { return s.MaxPictureMiB(); }},
      {"maxtransfers", 6, [](const Settings& s) { return s.TransfersAtOnce(); }},
      {"maxbackoff", 37, [](const Settings& s) { return s.MaxBackOffSeconds(); }},
      {"keepruns", 41, [](const Settings& s) { return s.KeepRunsDays(); }},
      {"capalbums", 43, [](const Settings& s) { return s.AlbumCap(); }},
      {"cappictures", 47, [](const Settings& s) { return s.PictureCap(); }},
      {"originattr", 0, [](const Settings& s) { return int(s.KeepOriginAttributes()); }},
      {"manifest", 1, [](const Settings& s) { return int(s.WriteManifest()); }},
  };
  for (const auto& k : cases) {
    std::string error;
    ASSERT_NE(k.get(c), k.value) << k.key << ": the value must differ from what the key holds";
    ASSERT_TRUE(c.SetNumber(k.key, k.value, &error)) << k.key << ": " << error;
    EXPECT_EQ(k.get(c), k.value) << k.key;
  }
  std::string error;
  ASSERT_TRUE(c.SetText("params", "a=1"));
  EXPECT_EQ(c.Parameters(), "a=1");
  ASSERT_TRUE(c.SetValueText("proxy", "none", &error)) << error;
  EXPECT_EQ(c.Proxy(), "none");
  ASSERT_TRUE(c.SetValueText("savepath", Home(), &error)) << error;
  EXPECT_EQ(c.PictureFolder(), NormaliseFolderText(Home()));
}

// A value no setter takes (put in place as a hand-edited store would hold
// it) still reads as one the key allows: the getters bring it into range.
TEST_F(SettingsTest, GettersBringAValueIntoTheKeysRange) {
  Settings& c = Config();
  c.Load();
  const struct {
    const char* key;
    const char* stored;
    int read;
    std::function<int(const Settings&)> get;
  } cases[] = {
      {"maxtransfers", "99", Settings::kMaxTransfers, [](const Settings& s) { return s.TransfersAtOnce(); }},
      {"maxtransfers", "-3", Settings::kMinTransfers, [](const Settings& s) { return s.TransfersAtOnce(); }},
      {"minwidth", "-1", 0, [](const Settings& s) { return s.MinimumWidth(); }},
      {"downtimeout", "0", 1, [](const Settings& s) { return s.PictureTimeoutSeconds(); }},
      {"viewstyle", "2", 1, [](const Settings& s) { return int(s.ShowPreviews()); }},
      {"needno", "-5", 0, [](const Settings& s) { return int(s.NumberFolders()); }},
      {"capalbums", "0", 1, [](const Settings& s) { return s.AlbumCap(); }},
      {"top", "-70000", -70000, [](const Settings& s) { return s.WindowTop(); }},  // no range
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(c.SetUncheckedForTest(k.key, k.stored)) << k.key;
    EXPECT_EQ(c.ValueText(k.key), std::optional<std::string>(k.stored)) << k.key;  // kept as it was put
    EXPECT_EQ(k.get(c), k.read) << k.key << " = " << k.stored;
  }
  EXPECT_FALSE(c.SetUncheckedForTest("nosuchkey", "1"));
  EXPECT_FALSE(c.SetUncheckedForTest("minwidth", "wide"));
}

TEST_F(SettingsTest, KeysComeInTheirOrderWithLanguageFirst) {
  auto keys = Settings::Keys();
  ASSERT_EQ(keys.size(), 35u);
  const char* order[] = {"language", "viewstyle", "downmode", "downtimeout", "idowntimeout", "savepath", "needno",
                         "exporturl", "autoshutpc", "dupfilter", "downsleep", "idownsleep", "onlynewalbum",
                         "newalbumdays", "onlynewphoto", "newphotodays", "params", "maxalbum", "minwidth",
                         "minheight", "top", "left", "width", "height", "totalcount", "increcount", "maxphotosize",
                         "maxtransfers", "maxbackoff", "keepruns", "capalbums", "cappictures", "originattr", "manifest",
                         "proxy"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].key, order[i]);
  EXPECT_EQ(keys[20].section, "window");
}

// Workers read numbers and texts while the window thread changes and saves them.
TEST_F(SettingsTest, WorkersReadWhileTheWindowWrites) {
  Settings& c = Config();
  c.Load();
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!stop) {
      int w = c.MinimumWidth();
      std::string p = c.PictureFolder();
      if (w >= 0 && !p.empty()) ++reads;
    }
  });
  ASSERT_TRUE(test::WaitFor([&] { return reads > 0; }));
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(c.SetNumber("minwidth", i));
    EXPECT_TRUE(c.SetUncheckedForTest("savepath", Folder() + std::to_string(i) + "/"));
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}

TEST_F(SettingsTest, AppInfoAddressesFollowTheSiteRoot) {
  ::setenv("RIVADOV_SITE_ROOT", "https://example.org/rivadov", 1);
  // Taken into the program's options when they are made.
  EXPECT_EQ(AppOptions{}.siteRoot, "https://example.org/rivadov/");
  AppInfo info;
  const LanguagePacks lang;
  FillAppInfo(info, lang, SiteRoot());
  EXPECT_EQ(info.versionLabel, "2019");
  EXPECT_EQ(info.keyName, "zizezidaz");
  EXPECT_EQ(info.displayName, "Rivadov");
  EXPECT_EQ(info.homeUrl, "https://example.org/rivadov/");
  EXPECT_EQ(info.helpUrl, "https://example.org/rivadov/help/zizezidaz.html");
  EXPECT_EQ(info.updateUrl, "https://example.org/rivadov/update2019/zizezidaz.xml");
  EXPECT_EQ(info.updateUrl2, info.updateUrl);
  ::setenv("RIVADOV_SITE_ROOT", "", 1);
  FillAppInfo(info, lang, SiteRoot());
  EXPECT_EQ(info.siteRoot, "");
  EXPECT_EQ(info.updateUrl, "");  // no site root: no address to ask
  EXPECT_EQ(info.helpUrl, "");
  ::unsetenv("RIVADOV_SITE_ROOT");
}

TEST(ProfileInt, ReadsLikeTheOldProfileFunctions) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"42", 42}, {" 7", 7}, {"-3", -3}, {"+8", 8}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"4294967295", -1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseProfileInt(text), value) << text;
}

// A change is announced to whoever listens, once per key that really changed,
// from whichever path it came (a typed value, a number, an override); a
// listener removed hears nothing more.
TEST_F(SettingsTest, ChangesAreAnnouncedToListeners) {
  Settings& c = Config();
  c.Load();
  std::vector<std::string> heard;
  const int id = c.AddChangeListener([&](const std::string& key) { heard.push_back(key); });
  std::string error;
  ASSERT_TRUE(c.SetValueText("minwidth", "120", &error)) << error;
  ASSERT_TRUE(c.SetValueText("minwidth", "120", &error)) << error;  // the same value: no change
  ASSERT_TRUE(c.SetNumber("maxtransfers", 2, &error)) << error;
  ASSERT_TRUE(c.OverrideValueText("needno", "0", &error)) << error;
  EXPECT_FALSE(c.SetValueText("minheight", "not a number", &error));  // refused: nothing changed
  EXPECT_EQ(heard, (std::vector<std::string>{"minwidth", "maxtransfers", "needno"}));
  c.RemoveChangeListener(id);
  ASSERT_TRUE(c.SetValueText("minwidth", "130", &error)) << error;
  EXPECT_EQ(heard.size(), 3u);
}

// A run taken up again takes over the settings it kept, for this run only
// (the store keeps the person's own), and gives them back after; its own keys
// are not settings. A value the settings refuse takes none of them.
TEST_F(SettingsTest, ARunTakenUpAgainTakesItsSettingsOrNone) {
  Settings& c = Config();
  c.Load();
  std::string error;
  ASSERT_TRUE(c.SetValueText("needno", "1", &error)) << error;
  ASSERT_TRUE(c.SetValueText("minwidth", "50", &error)) << error;
  std::vector<TakenSetting> taken;
  EXPECT_EQ(TakeRunSettings(c, {{"needno", "0"}, {"minwidth", "10"}, {kAlbumCutoffKey, "1700000000"}}, &taken),
            std::nullopt);
  EXPECT_EQ(c.ValueText("needno"), std::optional<std::string>("0"));
  EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("10"));
  EXPECT_EQ(taken.size(), 2u);
  ASSERT_TRUE(c.Save());
  QSettings raw(QString::fromStdString(StorePath()), QSettings::IniFormat);
  EXPECT_EQ(raw.value("main/needno").toInt(), 1);
  EXPECT_EQ(raw.value("main/minwidth").toInt(), 50);
  GiveBackRunSettings(c, taken);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(c.ValueText("needno"), std::optional<std::string>("1"));
  EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("50"));

  struct Case {
    std::map<std::string, std::string> settings;
    const char* named;  // what the reason names
  } refused[] = {{{{"minwidth", "10"}, {"needno", "7"}}, "needno"}};
  for (const Case& r : refused) {
    SCOPED_TRACE(r.named);
    std::vector<TakenSetting> none;
    const std::optional<std::string> reason = TakeRunSettings(c, r.settings, &none);
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find(r.named), std::string::npos) << *reason;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("50"));  // given back
  }
}

// Only the settings that shape a run come back with it: exactly the keys of
// kRunShapingKeys. Any other key a journal holds (one that sends traffic
// elsewhere, a setting of the window, a key no version knows) is left alone.
TEST_F(SettingsTest, ARunTakenUpAgainTakesOnlyTheSettingsThatShapeIt) {
  Settings& c = Config();
  c.Load();
  std::string error;
  ASSERT_TRUE(c.SetValueText("minwidth", "50", &error)) << error;
  const std::optional<std::string> proxy = c.ValueText("proxy");
  const std::optional<std::string> params = c.ValueText("params");
  const std::optional<std::string> downsleep = c.ValueText("downsleep");
  std::vector<TakenSetting> taken;
  EXPECT_EQ(TakeRunSettings(c,
                            {{"minwidth", "10"},
                             {"proxy", "http://127.0.0.1:9/"},
                             {"params", "evil"},
                             {"downsleep", "9"},
                             {"nosuchkey", "1"},
                             {kAlbumChoiceKey, "1,2"}},
                            &taken),
            std::nullopt);
  EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("10"));
  EXPECT_EQ(c.ValueText("proxy"), proxy);
  EXPECT_EQ(c.ValueText("params"), params);
  EXPECT_EQ(c.ValueText("downsleep"), downsleep);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].key, "minwidth");
  // Every key of the list comes back.
  std::map<std::string, std::string> all;
  for (const char* key : kRunShapingKeys) all[key] = c.ValueText(key).value_or("");
  std::vector<TakenSetting> every;
  EXPECT_EQ(TakeRunSettings(c, all, &every), std::nullopt);
  EXPECT_EQ(every.size(), static_cast<size_t>(kRunShapingKeyCount));
  GiveBackRunSettings(c, every);
  GiveBackRunSettings(c, taken);
  EXPECT_EQ(c.ValueText("minwidth"), std::optional<std::string>("50"));
}

}  // namespace
}  // namespace rivadov
