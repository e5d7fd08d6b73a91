// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_config.h"

#include <strings.h>

#include <cstdlib>
#include <ctime>

#include "app/lang_mgr.h"
#include "app/product.h"
#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// One row per stored key, in the order Load and Save use. `number` or `text`
// names the member; "language" lives in the base record.
struct KeyDef {
  const char* key;
  const char* section;
  // Each row sets exactly one of number and text. A number row takes defaultNumber when the store
  // has no value. Text rows ignore defaultNumber and fall back to an empty text, or to the program
  // folder for savepath.
  std::atomic<std::int32_t> APPCONFIG::*number;
  SyncedText APPCONFIG::*text;
  std::int32_t defaultNumber;
};

// Keys() reports rows in this order. FindKey returns the first row that matches. The language row
// points at the base member, and both loops in APPCONFIG skip it because CAppConfig's own Load and
// Save handle it.
const KeyDef kKeys[] = {
    {"language", "main", nullptr, &CAppConfig::languageName, 0},
    {"viewstyle", "main", &APPCONFIG::viewstyle, nullptr, 1},
    {"downmode", "main", &APPCONFIG::downmode, nullptr, 1},
    {"downtimeout", "main", &APPCONFIG::downtimeout, nullptr, 5},
    {"idowntimeout", "main", &APPCONFIG::idowntimeout, nullptr, 0},
    {"savepath", "main", nullptr, &APPCONFIG::savepath, 0},
    {"needno", "main", &APPCONFIG::needno, nullptr, 1},
    {"exporturl", "main", &APPCONFIG::exporturl, nullptr, 0},
    {"autoshutpc", "main", &APPCONFIG::autoshutpc, nullptr, 0},
    {"dupfilter", "main", &APPCONFIG::dupfilter, nullptr, 0},
    {"downsleep", "main", &APPCONFIG::downsleep, nullptr, 0},
    {"idownsleep", "main", &APPCONFIG::idownsleep, nullptr, 0},
    {"onlynewalbum", "main", &APPCONFIG::onlynewalbum, nullptr, 0},
    {"newalbumdays", "main", &APPCONFIG::newalbumdays, nullptr, 0},
    {"onlynewphoto", "main", &APPCONFIG::onlynewphoto, nullptr, 0},
    {"newphotodays", "main", &APPCONFIG::newphotodays, nullptr, 0},
    {"params", "main", nullptr, &APPCONFIG::params, 0},
    {"maxalbum", "main", &APPCONFIG::maxalbum, nullptr, 0},
    {"minwidth", "main", &APPCONFIG::minwidth, nullptr, 50},
    {"minheight", "main", &APPCONFIG::minheight, nullptr, 50},
    {"top", "window", &APPCONFIG::top, nullptr, 0},
    {"left", "window", &APPCONFIG::left, nullptr, 0},
    {"width", "window", &APPCONFIG::width, nullptr, 0},
    {"height", "window", &APPCONFIG::height, nullptr, 0},
    {"totalcount", "main", &APPCONFIG::totalcount, nullptr, 0},
    {"increcount", "main", &APPCONFIG::increcount, nullptr, 0},
    {"maxphotosize", "main", &APPCONFIG::maxphotosize, nullptr, 512},
    {"maxtransfers", "main", &APPCONFIG::maxtransfers, nullptr, 4},
};

// The installed pack whose name equals `name` ignoring case, as the pack spells it.
std::optional<std::string> InstalledLanguageName(const std::string& name) {
  // Checking the length first makes strncasecmp a whole-name match. For example, "english" matches
  // a pack named "English", and "English" is returned.
  for (const LangMgr::LangInfo& pack : GetLangMgr().Packs())
    if (pack.name.size() == name.size() && ::strncasecmp(pack.name.c_str(), name.c_str(), name.size()) == 0)
      return pack.name;
  return std::nullopt;
}

// "English, 简体中文, 繁體中文", or "none".
std::string InstalledLanguageNames() {
  std::string names;
  // The separator is added only before the second and later names.
  for (const LangMgr::LangInfo& pack : GetLangMgr().Packs()) names += (names.empty() ? "" : ", ") + pack.name;
  return names.empty() ? "none" : names;
}

// Only the first slash splits. "window/top" finds the window row. "main/top" finds nothing because
// top lives in "window". "/top" has an empty section, so it matches in any section.
const KeyDef* FindKey(const std::string& keyIn) {
  // "section/key" is accepted as well as "key".
  std::string key = keyIn;
  std::string section;
  if (size_t slash = key.find('/'); slash != std::string::npos) {
    section = key.substr(0, slash);
    key = key.substr(slash + 1);
  }
  for (const KeyDef& def : kKeys)
    if (key == def.key && (section.empty() || section == def.section)) return &def;
  return nullptr;
}

// Accepts one optional sign followed by digits only, with no spaces. On failure `value` is left
// unchanged. Tracing "-12": i=1, v=12, then v=-12.
bool ParseWholeNumber(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // The bound 2147483648 lets "-2147483648" through. It also stops long digit strings before the
    // long long can overflow. "2147483648" with no sign fails at the range check below.
    if (v > 2147483648LL) return false;
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Only GetAppConfig and ResetAppConfig touch this, and both do so under g_instanceMutex.
std::unique_ptr<APPCONFIG>& Instance() {
  static std::unique_ptr<APPCONFIG> instance;
  return instance;
}
std::mutex g_instanceMutex;

}  // namespace

// Texts shorter than two characters come back untouched. Otherwise backslashes become
// kPathSeparator and one trailing separator is ensured, so "a\b" becomes "a", separator, "b",
// separator.
std::string NormaliseFolderText(std::string folder) {
  if (folder.size() < 2) return folder;
  for (char& c : folder)
    if (c == '\\') c = kPathSeparator;
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

// The file store opens lazily in CurrentStore. The user store opens here, so it exists before any
// switch away from the file store.
CAppConfig::CAppConfig() {
  programFolder = ProgramFolder();
  settingsFilePath = programFolder + product::kKeyName + ".ini";
  storeSwitch = kFileStore;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  userStore_ = OpenUserSettingsStore();
}

// The file store is opened the first time it is needed and then reused. Any switch value other
// than kFileStore selects userStore_.
SettingsStore& CAppConfig::CurrentStore() {
  if (storeSwitch == kFileStore) {
    if (!fileStore_) fileStore_ = OpenLegacyIniStore(settingsFilePath);
    return *fileStore_;
  }
  return *userStore_;
}

void CAppConfig::Load() {
  std::string language = CurrentStore().ReadText("main", "language").value_or(std::string());
  // A missing or empty stored name falls back to the user's default language.
  if (language.empty()) language = DefaultLanguageForUser().name;
  languageName.Set(language);
}

bool CAppConfig::Save() {
  CurrentStore().WriteText("main", "language", languageName.Get());
  return CurrentStore().Flush();
}

// If the old settings file exists, its values are read while the switch says file. The switch then
// flips so the history and Save land in the user store. If Flush fails, the file stays and this
// move is repeated on the next construction.
APPCONFIG::APPCONFIG() {
  savepath.Set(programFolder);
  scriptBaseFolder.Set(programFolder);
  scriptFolder.Set(programFolder + "script" + kPathSeparator);
  if (FileExists(settingsFilePath)) {
    storeSwitch = kFileStore;
    Load();
    std::optional<std::string> history = CurrentStore().ReadText("hist", "urls");
    storeSwitch = kRegistryStore;
    // The input history moves with the other values, so nothing of it is lost.
    if (history) CurrentStore().WriteText("hist", "urls", *history);
    // The old file goes only once its values are safely in the store.
    if (Save()) RemoveFile(settingsFilePath);
  } else {
    storeSwitch = kRegistryStore;
  }
}

void APPCONFIG::Load() {
  // The store is fetched once, before the base Load, so every key in this pass reads from the same
  // store.
  SettingsStore& store = CurrentStore();
  CAppConfig::Load();
  for (const KeyDef& def : kKeys) {
    if (def.text == &CAppConfig::languageName) continue;
    if (def.number == &APPCONFIG::maxtransfers) {
      // A stored value out of range (edited by hand) falls back to the default.
      const std::int32_t n = store.ReadInt(def.section, def.key).value_or(def.defaultNumber);
      // For example, a stored value outside kMinTransfers..kMaxTransfers loads as 4.
      maxtransfers.store(n >= kMinTransfers && n <= kMaxTransfers ? n : def.defaultNumber);
    } else if (def.number) {
      (this->*def.number).store(store.ReadInt(def.section, def.key).value_or(def.defaultNumber));
    } else if (def.text == &APPCONFIG::savepath) {
      std::string folder = store.ReadText(def.section, def.key).value_or(programFolder);
      // A saved folder that no longer exists falls back to the program folder before normalising.
      if (!DirectoryExists(folder)) folder = programFolder;
      savepath.Set(NormaliseFolderText(folder));
      // The script folders follow the picture folder in the load order.
      scriptBaseFolder.Set(programFolder);
      scriptFolder.Set(programFolder + "script" + kPathSeparator);
      CreateFolder(programFolder + "script");
    } else {
      (this->*def.text).Set(store.ReadText(def.section, def.key).value_or(std::string()));
    }
  }
}

// Keys in overridden_ are written with the text recorded before the override, not the live value,
// so an override lasts only for this run. For example, maxtransfers is 4 and is overridden to 8:
// the live value is 8, but 4 is written.
bool APPCONFIG::Save() {
  SettingsStore& store = CurrentStore();
  store.WriteText("main", "language", languageName.Get());
  for (const KeyDef& def : kKeys) {
    if (def.text == &CAppConfig::languageName) continue;
    auto over = overridden_.find(def.key);
    if (def.number) {
      std::int32_t value = (this->*def.number).load();
      // If the recorded text does not parse, the live value is written instead.
      if (over != overridden_.end()) ParseWholeNumber(over->second, value);
      store.WriteInt(def.section, def.key, value);
    } else {
      store.WriteText(def.section, def.key, over != overridden_.end() ? over->second : (this->*def.text).Get());
    }
  }
  return store.Flush();
}

std::vector<APPCONFIG::KeyInfo> APPCONFIG::Keys() {
  std::vector<KeyInfo> keys;
  // The third field is true for text keys, including language.
  for (const KeyDef& def : kKeys) keys.push_back({def.key, def.section, def.number == nullptr});
  return keys;
}

// Reports the live value, including any override. Numbers come back as decimal text, and an
// unknown key gives nullopt.
std::optional<std::string> APPCONFIG::ValueText(const std::string& key) const {
  const KeyDef* def = FindKey(key);
  if (!def) return std::nullopt;
  if (def->number) return std::to_string((this->*def->number).load());
  return (this->*def->text).Get();
}

// Validates according to the key's kind. On any failure nothing changes, and the reason goes to
// `error` when it is given. Success drops any override record, so the next Save writes the new
// value.
bool APPCONFIG::SetValueText(const std::string& key, const std::string& value, std::string* error) {
  const KeyDef* def = FindKey(key);
  if (!def) {
    if (error) *error = "unknown setting: " + key;
    return false;
  }
  if (def->number) {
    std::int32_t n = 0;
    if (!ParseWholeNumber(value, n)) {
      if (error) *error = std::string(def->key) + " takes a whole number, not \"" + value + "\"";
      return false;
    }
    if (def->number == &APPCONFIG::maxtransfers && (n < kMinTransfers || n > kMaxTransfers)) {
      if (error)
        *error = "maxtransfers takes a number from " + std::to_string(kMinTransfers) + " to " +
                 std::to_string(kMaxTransfers) + ", not " + value;
      return false;
    }
    (this->*def->number).store(n);
  } else if (def->text == &APPCONFIG::savepath) {
    // The folder is checked in its normalised form and stored in that form, but the error quotes
    // the text as given.
    std::string folder = NormaliseFolderText(value);
    if (!DirectoryExists(folder)) {
      if (error) *error = "savepath: no such folder: " + value;
      return false;
    }
    savepath.Set(folder);
  } else if (def->text == &CAppConfig::languageName) {
    // Any other name would leave every text of the program empty.
    std::optional<std::string> pack = InstalledLanguageName(value);
    if (!pack) {
      if (error) *error = "language: no language pack is named \"" + value + "\"; installed: " + InstalledLanguageNames();
      return false;
    }
    // The pack's own spelling is stored, not the caller's.
    languageName.Set(*pack);
  } else {
    (this->*def->text).Set(value);
  }
  overridden_.erase(def->key);
  return true;
}

// Reads the live value as text before changing it. Only after SetValueText succeeds is that text
// recorded, so Save will write it in place of the override. A rejected value leaves no record.
bool APPCONFIG::OverrideValueText(const std::string& key, const std::string& value, std::string* error) {
  const KeyDef* def = FindKey(key);
  if (!def) {
    if (error) *error = "unknown setting: " + key;
    return false;
  }
  std::string stored = *ValueText(def->key);
  if (!SetValueText(def->key, value, error)) return false;
  overridden_.emplace(def->key, stored);  // keeps the first stored value
  return true;
}

// The first call builds the instance under the lock, and the constructor may move settings out of
// the old file. References handed out earlier point to a destroyed object after ResetAppConfig.
// The next call then builds a new instance.
APPCONFIG& GetAppConfig() {
  std::lock_guard lock(g_instanceMutex);
  if (!Instance()) Instance() = std::make_unique<APPCONFIG>();
  return *Instance();
}

void ResetAppConfig() {
  std::lock_guard lock(g_instanceMutex);
  Instance().reset();
}

}  // namespace rivadov
