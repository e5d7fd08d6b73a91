// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/language_packs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/bundled_data.h"
#include "core/lang_text.h"
#include "platform/codepage.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

// Builds a complete pack file with an XML declaration, a langinfo block (name, creator, desc, tip,
// localid) and a language element. The texts are pasted in raw, so a caller can put empty, broken
// or deeply nested markup inside it.
std::string Pack(const std::string& name, const std::string& texts) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pack><langinfo><name>" + name +
         "</name><creator>c</creator><desc>d</desc><tip>t</tip><localid>1</localid></langinfo><language>" + texts +
         "</language></pack>\n";
}

// Each test gets a sandbox home with an empty lang folder and a fresh mgr_, because gtest builds a
// new fixture object for every TEST_F.
class LanguagePacksTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    std::filesystem::create_directories(Home() + "lang");
  }
  void Write(const std::string& file, const std::string& text) { test::WriteFileBytes(Home() + "lang/" + file, text); }
  std::string LangFolder() const { return Home() + "lang"; }
  LanguagePacks mgr_;
};

// Seven files go in and two packs come out. The one without langinfo, the one with an empty name,
// the truncated one and the binary one are each left out.
TEST_F(LanguagePacksTest, ScanKeepsValidPacksAndSelectionIgnoresCase) {
  Write("a_english.xml", Pack("English", "<hello>Hello</hello><two>line one\\nline two\\tend</two><empty></empty>"));
  Write("b_chinese.xml", Pack("简体中文", "<hello>你好</hello>"));
  Write("c_noinfo.xml", "<pack><language><hello>x</hello></language></pack>");
  Write("d_noname.xml", Pack("", "<hello>x</hello>"));
  Write("e_broken.xml", "<pack><langinfo><name>Broken</name></langinfo><language><hello>x</hel");
  Write("f_binary.xml", std::string("\x00\x01\x02\xFF", 4));
  // The content is a valid pack, so only the .txt name keeps it out of the list.
  Write("notes.txt", Pack("Text", "<hello>x</hello>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  auto packs = mgr_.Packs();
  // The two kept packs come back with a_english.xml before b_chinese.xml, and each carries its
  // full path and its langinfo fields.
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0].name, "English");
  EXPECT_EQ(packs[1].name, "简体中文");
  EXPECT_EQ(packs[0].file, LangFolder() + "/a_english.xml");
  EXPECT_EQ(packs[0].creator, "c");
  EXPECT_EQ(packs[0].localid, "1");

  // The name matches without regard to case. In the file, "\\n" and "\\t" are a backslash followed
  // by a letter, and Text returns them as a real newline and tab.
  ASSERT_TRUE(mgr_.SelectLanguage("english"));
  EXPECT_EQ(mgr_.Text("hello"), "Hello");
  EXPECT_EQ(mgr_.Text("two"), "line one\nline two\tend");
  EXPECT_EQ(mgr_.Text("empty"), "");
  // A key that is absent reads the same as an empty element: an empty string.
  EXPECT_EQ(mgr_.Text("missing"), "");
  ASSERT_TRUE(mgr_.SelectLanguage("简体中文"));
  EXPECT_EQ(mgr_.Text("hello"), "你好");
  EXPECT_EQ(mgr_.CurrentPackPath(), LangFolder() + "/b_chinese.xml");

  // An unknown name returns false, and the table selected before stays in force.
  EXPECT_FALSE(mgr_.SelectLanguage("Klingon"));
  EXPECT_EQ(mgr_.Text("hello"), "你好");  // unchanged
}

// Both packs are named English; the one found first in the scan, 1.xml, supplies the texts.
TEST_F(LanguagePacksTest, TwoPacksWithOneNameSelectTheFirstFound) {
  Write("1.xml", Pack("English", "<which>first</which>"));
  Write("2.xml", Pack("English", "<which>second</which>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ASSERT_TRUE(mgr_.SelectLanguage("ENGLISH"));
  EXPECT_EQ(mgr_.Text("which"), "first");
}

// NoLanguage has no language element, and NoTexts has only empty elements. Selecting either of
// them, or loading a file that does not exist, returns false and keeps Good's table.
TEST_F(LanguagePacksTest, APackThatFailsToLoadLeavesTheTableAlone) {
  Write("good.xml", Pack("Good", "<hello>kept</hello>"));
  Write("nolang.xml", "<pack><langinfo><name>NoLanguage</name></langinfo></pack>");
  Write("notexts.xml", Pack("NoTexts", "<a></a><b/>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ASSERT_TRUE(mgr_.SelectLanguage("Good"));
  EXPECT_FALSE(mgr_.SelectLanguage("NoLanguage"));
  EXPECT_FALSE(mgr_.SelectLanguage("NoTexts"));
  EXPECT_FALSE(mgr_.LoadLanguageTable(LangFolder() + "/missing.xml"));
  EXPECT_EQ(mgr_.Text("hello"), "kept");
}

// A malformed UTF-8 byte must not take the byte after it along (here the "<" of
// the closing tag, which would make the pack unreadable; at the end of a file,
// the end of the text itself).
TEST_F(LanguagePacksTest, MalformedBytesBecomeQuestionMarksAndTakeNothingAlong) {
  Write("a.xml", Pack("English", "<hello>Hello\xCE</hello><cut>x\xF0\x9F</cut><last>end</last>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ASSERT_TRUE(mgr_.SelectLanguage("English"));
  EXPECT_EQ(mgr_.Text("hello"), "Hello?");
  EXPECT_EQ(mgr_.Text("cut"), "x??");
  EXPECT_EQ(mgr_.Text("last"), "end");
  // A stray lead byte as the very last byte of the file must not reach past the end, and the load
  // still succeeds.
  Write("b.xml", "<pack><language><hello>x</hello></language></pack>\xE4");
  EXPECT_TRUE(mgr_.LoadLanguageTable(LangFolder() + "/b.xml"));
}

// A folder that does not exist and a two-character path both scan to false. With no packs,
// selection fails and every key reads empty.
TEST_F(LanguagePacksTest, MissingFolderOrShortPathFindsNothing) {
  EXPECT_FALSE(mgr_.ScanLanguagePacks(LangFolder() + "/none"));
  EXPECT_FALSE(mgr_.ScanLanguagePacks("ab"));
  EXPECT_FALSE(mgr_.HasPacks());
  EXPECT_FALSE(mgr_.SelectLanguage("English"));
  EXPECT_EQ(mgr_.Text("anything"), "");
}

TEST_F(LanguagePacksTest, EmptyNameChoosesTheSystemDefault) {
  Write("en.xml", Pack("English", "<hello>Hello</hello>"));
  Write("tw.xml", Pack("繁體中文", "<hello>您好</hello>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ::setenv("LANGUAGE", "zh_HK.UTF-8", 1);
  // An empty name falls back to the locale: LANGUAGE zh_HK maps to 3076, whose system default is
  // 繁體中文, so tw.xml is chosen. The variable is unset afterwards so that later tests in the same
  // process do not see it.
  EXPECT_TRUE(mgr_.SelectLanguage(""));
  EXPECT_EQ(mgr_.Text("hello"), "您好");
  ::unsetenv("LANGUAGE");
}

// A pack nested far deeper than any real one (50,000 levels, 350 KB) is skipped
// with a note naming it, instead of overflowing the stack while it is read.
TEST_F(LanguagePacksTest, ADeeplyNestedPackIsSkippedAndNamed) {
  // 50,000 opening tags followed by 50,000 closing ones make a single chain 50,000 levels deep.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  for (int i = 0; i < 50000; ++i) deep += "</a>";
  Write("deep.xml", Pack("Deep", deep));
  Write("good.xml", Pack("Good", "<hello>Hello</hello>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  auto packs = mgr_.Packs();
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0].name, "Good");
  // The skip note for the deep file contains its full path, and the good pack is still listed and
  // usable.
  ASSERT_EQ(mgr_.SkippedPacks().size(), 1u);
  EXPECT_NE(mgr_.SkippedPacks()[0].find(LangFolder() + "/deep.xml"), std::string::npos) << mgr_.SkippedPacks()[0];
  // Loading the deep file directly is refused as well, not only during a scan.
  EXPECT_FALSE(mgr_.LoadLanguageTable(LangFolder() + "/deep.xml"));
  ASSERT_TRUE(mgr_.SelectLanguage("Good"));
  EXPECT_EQ(mgr_.Text("hello"), "Hello");
  // A rescan starts a fresh list.
  std::filesystem::remove(Home() + "lang/deep.xml");
  // Once the file is removed, a new scan clears the old skip notes rather than adding to them.
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  EXPECT_TRUE(mgr_.SkippedPacks().empty());
}

// A codeset suffix such as .UTF-8, .GB18030 or .eucJP does not change the result. zh and zh_SG map
// to 2052, zh_TW to 1028, zh_HK to 3076 and zh_MO to 5124, and any French region maps to 1036.
// Languages without an entry, C, POSIX and the empty name all fall back to 1033.
TEST(LanguageDefaults, LocaleNamesMapToLanguageIdentifiers) {
  const std::pair<const char*, int> cases[] = {
      {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052}, {"zh", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076},
      {"zh_MO.GB18030", 5124}, {"fr_FR.UTF-8", 1036}, {"fr_CA", 1036}, {"ja_JP.eucJP", 1041},
      {"en_US.UTF-8", 1033}, {"de_DE@euro", 1033}, {"C", 1033}, {"POSIX", 1033}, {"", 1033},
  };
  for (const auto& [locale, id] : cases) EXPECT_EQ(LanguageIdForLocale(locale), id) << locale;
}

// The user table gives Simplified Chinese (2052, 4100) number 2, Traditional Chinese (1028, 3076,
// 5124) number 3, and English and Japanese number 1. The system table differs: 1028 gives English
// there, while 1041 gives 日本語.
TEST(LanguageDefaults, UserAndSystemTables) {
  EXPECT_EQ(DefaultLanguageForUser(2052).name, "简体中文");
  EXPECT_EQ(DefaultLanguageForUser(4100).number, 2);
  EXPECT_EQ(DefaultLanguageForUser(3076).name, "繁體中文");
  EXPECT_EQ(DefaultLanguageForUser(1028).number, 3);
  EXPECT_EQ(DefaultLanguageForUser(5124).number, 3);
  EXPECT_EQ(DefaultLanguageForUser(1033).name, "English");
  EXPECT_EQ(DefaultLanguageForUser(1041).number, 1);
  EXPECT_EQ(DefaultLanguageForSystem(1036), "Fran?ais");
  EXPECT_EQ(DefaultLanguageForSystem(1041), "日本語");
  EXPECT_EQ(DefaultLanguageForSystem(2052), "简体中文");
  EXPECT_EQ(DefaultLanguageForSystem(3076), "繁體中文");
  EXPECT_EQ(DefaultLanguageForSystem(1028), "English");
}

// An empty LANGUAGE is skipped, so LC_ALL wins over LANG. A non-empty LANGUAGE wins outright, and
// only its first colon-separated entry counts: "zh_TW:en" gives "zh_TW", which maps to number 3.
// With all three variables unset, the default is English.
TEST(LanguageDefaults, LocaleVariablesAreReadInOrder) {
  ::setenv("LANGUAGE", "", 1);
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  ::setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "ja_JP.UTF-8");
  ::setenv("LANGUAGE", "zh_TW:en", 1);
  EXPECT_EQ(UserLocaleName(), "zh_TW");
  EXPECT_EQ(DefaultLanguageForUser().number, 3);
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::unsetenv("LANG");
  EXPECT_EQ(DefaultLanguageForUser().name, "English");
}

// A language switch on the window thread while workers look texts up.
TEST_F(LanguagePacksTest, SwitchingWhileWorkersLookUpIsSafe) {
  Write("a.xml", Pack("A", "<k>aaaa</k>"));
  Write("b.xml", Pack("B", "<k>bbbb</k>"));
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ASSERT_TRUE(mgr_.SelectLanguage("A"));
  // Four workers read "k" in a loop while the main thread switches packs. Any result other than
  // one of the two whole texts, such as an empty or mixed string, is counted as bad.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      while (!stop) {
        std::string t = mgr_.Text("k");
        if (t != "aaaa" && t != "bbbb") ++bad;
      }
    });
  // Odd i selects A and even i selects B, so the switching starts on B and ends on A after 300
  // selections.
  for (int i = 0; i < 300; ++i) mgr_.SelectLanguage(i % 2 ? "A" : "B");
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(bad.load(), 0);
}

// A count picks the pack's singular form for 1 where the pack has one; the
// log and the screen get the same text, in the chosen language.
TEST_F(LanguagePacksTest, CountsHaveTheirFormAndTheLogSpeaksThePack) {
  // The table is installed directly, with no pack file and no scan.
  mgr_.SetTable(std::make_shared<LangTable>(LangTable{
      {"albums", "%d albums"}, {"albums_one", "%d album"}, {"pictures", "%d pictures"}, {"said", "Said"}}));
  const struct {
    const char* key;
    long long n;
    const char* text;
  } cases[] = {{"albums", 0, "%d albums"}, {"albums", 1, "%d album"}, {"albums", 2, "%d albums"},
               {"albums", -1, "%d albums"}, {"pictures", 1, "%d pictures"}, {"missing", 1, ""}};
  // The _one form is used only when n is exactly 1 and the key has it. So 0, 2 and -1 use the
  // plain key, "pictures" at 1 falls back to its plural, and a missing key gives an empty string.
  // The %d is left unformatted.
  for (const auto& c : cases) EXPECT_EQ(mgr_.CountText(c.key, c.n), c.text) << c.key << " " << c.n;
  // When the key exists, both screen and log take the pack's text and the second argument is
  // unused. When the key is missing, that argument fills both.
  const ReportText said = mgr_.TextFor("said", "说了");
  EXPECT_EQ(said.screen, "Said");
  EXPECT_EQ(said.log, "Said");
  const ReportText own = mgr_.TextFor("unknown", "the program's words");
  EXPECT_EQ(own.screen, "the program's words");
  EXPECT_EQ(own.log, "the program's words");
}

// Every count the English pack words with a plural has its singular form;
// the Chinese packs hold the same keys.
TEST_F(LanguagePacksTest, TheBundledPacksSayOneAlbumAndTwoAlbums) {
  // The hand-written packs are removed and the bundled ones are installed into the home.
  std::filesystem::remove_all(Home() + "lang");
  InstallBundledData(Home());
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  ASSERT_TRUE(mgr_.SelectLanguage("English"));
  EXPECT_EQ(mgr_.CountText("tip_get_how_many_albums", 1), "Found %d album in %s.");
  EXPECT_EQ(mgr_.CountText("tip_get_how_many_albums", 2), "Found %d albums in %s.");
  EXPECT_EQ(mgr_.CountText("wall_run_waiting", 1), "Waiting for a verification page: %d picture of %s");
  // Each listed key must have a non-empty _one form in all three bundled packs.
  for (const char* key : {"tip_get_how_many_albums", "tip_listing_stopped", "run_unfinished", "wall_waiting",
                          "wall_waiting_more", "wall_run_waiting"}) {
    for (const char* pack : {"English", "简体中文", "繁體中文"}) {
      ASSERT_TRUE(mgr_.SelectLanguage(pack));
      EXPECT_FALSE(mgr_.Text(std::string(key) + "_one").empty()) << pack << " " << key;
    }
  }
}

// The packs that ship with the program: every key in each, texts in UTF-8,
// and formatted texts with their placeholders in argument order.
TEST_F(LanguagePacksTest, BundledPacksHoldEveryKey) {
  std::filesystem::remove_all(Home() + "lang");
  InstallBundledData(Home());
  ASSERT_TRUE(mgr_.ScanLanguagePacks(LangFolder()));
  auto packs = mgr_.Packs();
  // The bundled data is expected to hold exactly three packs.
  ASSERT_EQ(packs.size(), 3u);
  const char* keys[] = {
      "product_name", "tip_share", "tip_mainmenu", "tip_min", "tip_max", "tip_restore", "tip_close", "tab_login",
      "tab_login_tip", "tab_down", "tab_down_tip", "tab_setting", "tab_setting_tip", "tab_help", "tab_help_tip",
      "check_update", "down_page_image", "web_back", "web_forward", "web_fresh", "input_tips", "input", "get_album",
      "start_down", "filter_album", "filter_tips", "find", "clear", "select_all", "view_guide", "option_basic",
      "image_save_path", "change_path", "open_image_save_path", "auto_no_image", "show_album_preview",
      "only_down_url", "auto_shutdown_pc", "show_log", "clear_log", "option_down", "only_new_album1",
      "only_new_album2", "only_new_image1", "only_new_image2", "only_down_unique", "clear_history",
      "only_num_album1", "only_num_album2", "custom_param", "set_image_limit", "option_advance", "down_mode",
      "down_timeout1", "down_timeout2", "sleep_milis1", "sleep_milis2", "faqs", "title_help", "view_help",
      "title_recommend", "menu_setting", "menu_checkupdate", "menu_home", "menu_mailme", "menu_exit",
      "menu_filter", "menu_copyurl", "menu_openurl", "menu_sortno", "menu_sortname", "menu_sortcounts",
      "menu_sorttime", "menu_pause", "menu_continue", "menu_stop", "down_mode_cache", "down_mode_stable",
      "invalid_input", "inputfile_not_exsist", "try_to_get_album", "down_batches_ok", "tip_get_how_many_albums",
      "tip_when_not_got_album", "tip_script_error", "tip_need_after_getting_album", "getting_image_of_album",
      "down_image_of_album", "down_origin_failed", "down_image_failed_twice", "please_select_album_to_down",
      "tip_no_down_maybe_filtered", "tip_down_ok_image_at", "tip_album_skipped_by_time",
      "tip_image_skipped_by_time", "tip_checking_script", "script_load_ok", "pause", "continue", "stop",
      "tip_image_skipped_downloaded_before", "tip_history_not_recording", "max_transfers1", "max_transfers2",
      "tip_site_slow_down", "down_run_totals", "tip_settings_file_refused", "tip_cookie_file_refused",
      "run_being_downloaded", "inputfile_not_readable", "cli_no_album_because", "cli_why_no_script",
      "cli_why_script_listed_none", "cli_why_did_you_mean", "cli_stopping_after_pictures",
      "cli_stopping_after_picture", "cli_stopping"};
  const std::pair<const char*, const char*> formats[] = {
      {"tip_get_how_many_albums", "%d%s"},
      {"tip_listing_stopped", "%d%s"},
      {"getting_image_of_album", "%d%d%s"},
      {"down_image_of_album", "%d%d%d%s"},
      {"tip_down_ok_image_at", "%s%s"},
      {"tip_history_not_recording", "%s%s"},
      {"tip_settings_file_refused", "%s%s"},
      {"tip_cookie_file_refused", "%s%s"},
      {"run_being_downloaded", "%s%s"},
      {"tip_site_slow_down", "%s"},
      {"down_run_totals", "%s%s%s%s%s%s"},
      {"inputfile_not_readable", "%s%s"},
      {"cli_no_album_because", "%s%s"},
      {"cli_why_script_listed_none", "%s"},
      {"cli_why_did_you_mean", "%s%s"},
  };
  for (const auto& pack : packs) {
    SCOPED_TRACE(pack.name);
    ASSERT_TRUE(mgr_.SelectLanguage(pack.name));
    // Every key in the list must have a non-empty text in the selected pack.
    for (const char* key : keys) EXPECT_FALSE(mgr_.Text(key).empty()) << key;
    for (const auto& [key, shape] : formats) {
      std::string text = mgr_.Text(key);
      std::string placeholders;
      // Each '%' is collected together with the character after it, so "Found %d album in %s."
      // gives "%d%s". A '%' in the last position is not collected, because i + 1 must stay below
      // the size.
      for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%') placeholders += text.substr(i, 2);
      EXPECT_EQ(placeholders, shape) << key << ": " << text;
    }
  }
  EXPECT_TRUE(mgr_.SelectLanguage("简体中文"));
  // This checks that the Simplified Chinese pack holds the tab caption the layout itself uses.
  EXPECT_EQ(mgr_.Text("tab_down"), "下载");  // the layout's own text
}

}  // namespace
}  // namespace rivadov
