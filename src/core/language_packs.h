// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Language packs: "*.xml" files in the program folder's "lang/" folder, each
// naming itself in `langinfo` and holding key -> text pairs in `language`; and
// the table of the chosen pack, where every text the program shows is looked up.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/lang_text.h"

namespace rivadov {

class ProgramLog;

class LanguagePacks {
 public:
  // `log` hears of a pack that changed since the scan and cannot be read safely.
  explicit LanguagePacks(ProgramLog* log = nullptr) : log_(log) {}

  struct LangInfo {
    std::string name;     // display name and selection key ("English", "简体中文", ...)
    std::string creator;
    std::string desc;
    std::string tip;
    std::string file;     // full path of the pack
    std::string localid;
  };

  // Empties the pack list and fills it from the "*.xml" files of `folder`,
  // in file-name order; a file nested deeper than kXmlNestingLimit is skipped
  // unread. True when at least one pack was found.
  bool ScanLanguagePacks(const std::string& folder);
  // Loads the first pack whose name equals `name` ignoring case; an empty name
  // means the system's default language. True when it loaded.
  bool SelectLanguage(const std::string& name);
  // Replaces the language table with the texts of one pack; false (table
  // unchanged) when the file does not parse, is nested too deeply (a log line
  // says so), has no `language`, or holds no text.
  bool LoadLanguageTable(const std::string& path);

  // The text of a key in the chosen pack; empty without a pack or such a key.
  std::string Text(const std::string& key) const;
  // The pack's text for the screen and the log, or the program's own words
  // (`logUtf8`, UTF-8 in the program's source) where the pack has none.
  ReportText TextFor(const char* key, const char* logUtf8) const;
  // The text of `key` for the count `n`: the pack's singular form "KEY_one" when
  // `n` is 1 and the pack has one (a language without plural forms has none),
  // else the text of `key`.
  std::string CountText(const std::string& key, long long n) const;
  // The screen's text alone: the pack's text, else `fallbackUtf8`.
  std::string ScreenText(const char* key, const char* fallbackUtf8) const;
  // The whole table (null before a pack was chosen), and its replacement (tests).
  std::shared_ptr<const LangTable> Table() const;
  void SetTable(std::shared_ptr<const LangTable> table);

  std::vector<LangInfo> Packs() const;
  // The packs the last scan skipped because they could not be read safely (for
  // the log, which opens after the scan), and the log line that says so.
  std::vector<std::string> SkippedPacks() const;
  std::string SkippedPackLine(const std::string& path) const;
  bool HasPacks() const;
  std::string CurrentPackPath() const;
  // The chosen pack's language identifier ("2052", "1033", ...); empty before one is chosen.
  std::string CurrentLocalId() const;

 private:
  ProgramLog* log_;
  mutable std::mutex mutex_;
  std::vector<LangInfo> packs_;
  std::vector<std::string> skipped_;
  std::string currentPath_;
  std::string currentLocalId_;
  mutable std::mutex tableMutex_;
  std::shared_ptr<const LangTable> table_;
};

struct UserLanguage {
  std::string name;  // "English", "简体中文" or "繁體中文"
  int number;        // 1, 2 or 3; what scripts get from getlangid
};

// The language for an interface language identifier (2052, 4100 Simplified
// Chinese; 1028, 3076, 5124 Traditional Chinese; everything else English).
UserLanguage DefaultLanguageForUser(int languageId);
// The language for a system locale identifier.
std::string DefaultLanguageForSystem(int localeId);

// The Windows language identifier for a POSIX locale name ("zh_CN.UTF-8", "fr_FR",
// "C"): Chinese of China or Singapore 2052, of Taiwan 1028, Hong Kong 3076,
// Macao 5124; French 1036; Japanese 1041; everything else English (1033).
int LanguageIdForLocale(const std::string& locale);
// The user's locale name from LANGUAGE, LC_ALL, LC_MESSAGES, LANG (first set).
std::string UserLocaleName();
// The two defaults for this user's locale.
UserLanguage DefaultLanguageForUser();
std::string DefaultLanguageForSystem();

}  // namespace rivadov
