// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/language_packs.h"
#include "core/product.h"
#include "core/text_helpers.h"
#include "platform/proxy_setting.h"
#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// One row per stored key, in the order Load and Save use: its section, its
// type, the member it fills, its default and the numbers it takes. The store,
// the settings command, --set, the settings page and the jobs all read and
// check a key through its row, so a key means the same everywhere.
using Type = Settings::SettingType;
// A row of the table. Each row sets exactly one of `number` and `text`, a pointer to the member it
// fills; `defaultNumber` matters only for number rows.
struct KeyDef {
  const char* key;
  const char* section;
  Type type;
  std::atomic<std::int32_t> Settings::*number;
  SyncedText Settings::*text;
  std::int32_t defaultNumber;
  // The numbers a key takes; a stored value outside them (edited by hand) is
  // read as the default.
  std::int32_t minNumber = INT32_MIN;
  std::int32_t maxNumber = INT32_MAX;
};

constexpr std::int32_t kMaxDays = 36500;
constexpr std::int32_t kMaxPixels = 100000;
constexpr std::int32_t kMaxTimeoutSeconds = 3600;
constexpr std::int32_t kMaxPauseMilliseconds = 600000;

}  // namespace

// The table is a friend of the record: its rows name the record's values.
struct SettingsKeys {
  // Declared in a struct the record befriends, so the table's initialiser may name the record's
  // private members.
  static const KeyDef kKeys[];
};

// Load, Save and Keys walk the rows in this order, so it is the order of the store and of any
// listing; during Load the savepath row also resets the script folders.
const KeyDef SettingsKeys::kKeys[] = {
    {"language", "main", Type::kLanguage, nullptr, &Settings::language_, 0},
    {"viewstyle", "main", Type::kOnOff, &Settings::showPreviews_, nullptr, 1, 0, 1},
    {"downmode", "main", Type::kChoice, &Settings::downloadMode_, nullptr, 1, 0, 1},
    {"downtimeout", "main", Type::kNumber, &Settings::pictureTimeoutSeconds_, nullptr, 5, 1, kMaxTimeoutSeconds},
    {"idowntimeout", "main", Type::kChoice, &Settings::timeoutChoice_, nullptr, 0, 0, Settings::kTimeoutChoices - 1},
    {"savepath", "main", Type::kPath, nullptr, &Settings::pictureFolder_, 0},
    {"needno", "main", Type::kOnOff, &Settings::numberFolders_, nullptr, 1, 0, 1},
    {"exporturl", "main", Type::kOnOff, &Settings::exportAddressesOnly_, nullptr, 0, 0, 1},
    {"autoshutpc", "main", Type::kOnOff, &Settings::shutDownWhenDone_, nullptr, 0, 0, 1},
    {"dupfilter", "main", Type::kOnOff, &Settings::skipDuplicates_, nullptr, 0, 0, 1},
    {"downsleep", "main", Type::kNumber, &Settings::pauseMilliseconds_, nullptr, 0, 0, kMaxPauseMilliseconds},
    {"idownsleep", "main", Type::kChoice, &Settings::pauseChoice_, nullptr, 0, 0, Settings::kPauseChoices - 1},
    {"onlynewalbum", "main", Type::kOnOff, &Settings::onlyNewAlbums_, nullptr, 0, 0, 1},
    {"newalbumdays", "main", Type::kNumber, &Settings::newAlbumDays_, nullptr, 0, 0, kMaxDays},
    {"onlynewphoto", "main", Type::kOnOff, &Settings::onlyNewPictures_, nullptr, 0, 0, 1},
    {"newphotodays", "main", Type::kNumber, &Settings::newPictureDays_, nullptr, 0, 0, kMaxDays},
    {"params", "main", Type::kText, nullptr, &Settings::parameters_, 0},
    {"maxalbum", "main", Type::kNumber, &Settings::maxAlbums_, nullptr, 0, 0, 1000000},
    {"minwidth", "main", Type::kNumber, &Settings::minimumWidth_, nullptr, 50, 0, kMaxPixels},
    {"minheight", "main", Type::kNumber, &Settings::minimumHeight_, nullptr, 50, 0, kMaxPixels},
    {"top", "window", Type::kNumber, &Settings::windowTop_, nullptr, 0},
    {"left", "window", Type::kNumber, &Settings::windowLeft_, nullptr, 0},
    {"width", "window", Type::kNumber, &Settings::windowWidth_, nullptr, 0},
    {"height", "window", Type::kNumber, &Settings::windowHeight_, nullptr, 0},
    {"totalcount", "main", Type::kNumber, &Settings::totalCount_, nullptr, 0},
    {"increcount", "main", Type::kNumber, &Settings::incrementCount_, nullptr, 0},
    {"maxphotosize", "main", Type::kNumber, &Settings::maxPictureMiB_, nullptr, 512},
    {"maxtransfers", "main", Type::kNumber, &Settings::transfersAtOnce_, nullptr, 4, Settings::kMinTransfers,
     Settings::kMaxTransfers},
    {"maxbackoff", "main", Type::kNumber, &Settings::maxBackOffSeconds_, nullptr, 300, 0, Settings::kMaxBackOffSeconds},
    {"keepruns", "main", Type::kNumber, &Settings::keepRunsDays_, nullptr, 30, 0, kMaxDays},
    {"capalbums", "main", Type::kNumber, &Settings::albumCap_, nullptr, 100000, 1, Settings::kMaxCap},
    {"cappictures", "main", Type::kNumber, &Settings::pictureCap_, nullptr, 100000, 1, Settings::kMaxCap},
    {"originattr", "main", Type::kOnOff, &Settings::keepOriginAttributes_, nullptr, 1, 0, 1},
    {"manifest", "main", Type::kOnOff, &Settings::writeManifest_, nullptr, 0, 0, 1},
    {"proxy", "main", Type::kText, nullptr, &Settings::proxy_, 0},
};

namespace {

// The table under a short name, sized by std::size, so the code below can loop over it with a
// range-for.
const KeyDef (&kKeys)[std::size(SettingsKeys::kKeys)] = SettingsKeys::kKeys;

Settings::SettingInfo InfoOf(const KeyDef& def) {
  return {def.key, def.section, def.type, def.defaultNumber, def.minNumber, def.maxNumber};
}

// Both bounds are inclusive: for maxtransfers, 1 and 16 pass while 0 and 17 fail.
bool InRange(const KeyDef& def, std::int32_t n) { return n >= def.minNumber && n <= def.maxNumber; }

std::vector<LanguagePacks::LangInfo> PacksOf(const LanguagePacks* packs) {
  // No packs given means an empty list, so then no language name is accepted.
  return packs ? packs->Packs() : std::vector<LanguagePacks::LangInfo>();
}

// The installed pack whose name equals `name` ignoring case, as the pack spells it.
std::optional<std::string> InstalledLanguageName(const LanguagePacks* packs, const std::string& name) {
  // Returns the pack's own spelling: "english" finds and returns "English" when that pack is
  // installed.
  for (const LanguagePacks::LangInfo& pack : PacksOf(packs))
    if (EqualsIgnoringAsciiCase(pack.name, name)) return pack.name;
  return std::nullopt;
}

// "English, 简体中文, 繁體中文", or "none".
std::string InstalledLanguageNames(const LanguagePacks* packs) {
  std::string names;
  for (const LanguagePacks::LangInfo& pack : PacksOf(packs)) names += (names.empty() ? "" : ", ") + pack.name;
  return names.empty() ? "none" : names;
}

const KeyDef* FindKey(const std::string& keyIn) {
  // "section/key" is accepted as well as "key".
  std::string key = keyIn;
  std::string section;
  // Example: "window/top" finds the top row, while "main/top" finds none because the section
  // differs; a plain "top" matches in any section.
  if (size_t slash = key.find('/'); slash != std::string::npos) {
    section = key.substr(0, slash);
    key = key.substr(slash + 1);
  }
  for (const KeyDef& def : kKeys)
    if (key == def.key && (section.empty() || section == def.section)) return &def;
  return nullptr;
}

bool ParseWholeNumber(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  // One leading sign is allowed; a lone sign, a space or any other character makes the text
  // unreadable.
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Stops as soon as the digits pass 2147483648, so a long run of digits cannot overflow the
    // long long; that bound lets "-2147483648" through, while "+2147483648" fails the check below.
    if (v > 2147483648LL) return false;
  }
  if (text[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// Example with '/' as the separator: "a\b" becomes "a/b/"; a one-character text such as "/" is
// returned unchanged.
std::string NormaliseFolderText(std::string folder) {
  if (folder.size() < 2) return folder;
  for (char& c : folder)
    if (c == '\\') c = kPathSeparator;
  if (folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

Settings::Settings(const std::string& folder, const std::string& settingsFile, const LanguagePacks* packs)
    : programFolder(folder),
      storeFilePath_(settingsFile.empty() ? UserSettingsFilePath() : settingsFile),
      packs_(packs) {
  settingsFilePath = programFolder + product::kKeyName + ".ini";
  // Seeds the C library's rand() for the whole process with the current time.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Moved before the store opens it; never into a file given here.
  if (settingsFile.empty()) storeMove_ = MoveOldSettingsFile(OldUserSettingsFilePath(), storeFilePath_);
  userStore_ = OpenUserSettingsStore(storeFilePath_);
  // The defaults are in place before any Load, so they hold when no legacy file is found.
  defaultPictureFolder = DefaultPictureFolder();
  pictureFolder_.Set(defaultPictureFolder);
  scriptBaseFolder.Set(programFolder);
  scriptFolder.Set(programFolder + "script" + kPathSeparator);
  // One-time migration: with the legacy file present, its values load through the file store, the
  // history is carried over, and Save writes everything into the user's store; if that Save fails,
  // the file stays and the next start migrates again.
  if (FileExists(settingsFilePath)) {
    storeSwitch = kFileStore;
    Load();
    // Read while the switch still points at the legacy file.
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

SettingsStore& Settings::CurrentStore() {
  if (storeSwitch == kFileStore) {
    // Opened on first use and kept for later calls.
    if (!fileStore_) fileStore_ = OpenLegacyIniStore(settingsFilePath);
    return *fileStore_;
  }
  return *userStore_;
}

bool Settings::EnsurePictureFolder() {
  const std::string folder = pictureFolder_.Get();
  if (DirectoryExists(folder)) return true;
  // Only the default folder is ever made; a chosen folder that is gone gives false. The second
  // check confirms that creating it left a directory.
  return folder == defaultPictureFolder && CreateFolders(folder) && DirectoryExists(folder);
}

void Settings::Load() {
  SettingsStore& store = CurrentStore();
  // Problems of an earlier Load are dropped, so the list tells only of this one.
  loadProblems_.clear();
  std::string language = store.ReadText("main", "language").value_or(std::string());
  // Read apart from the table: an empty or missing name becomes the user's default language, with
  // no check against the installed packs.
  if (language.empty()) language = DefaultLanguageForUser().name;
  language_.Set(language);
  for (const KeyDef& def : kKeys) {
    if (def.text == &Settings::language_) continue;
    if (def.number) {
      // A stored value out of range (edited by hand) falls back to the default.
      const std::int32_t n = store.ReadInt(def.section, def.key).value_or(def.defaultNumber);
      if (!InRange(def, n)) {
        loadProblems_.push_back(LoadProblem{InfoOf(def), n, false});
      }
      (this->*def.number).store(InRange(def, n) ? n : def.defaultNumber);
    } else if (def.text == &Settings::pictureFolder_) {
      // Pictures never go beside the scripts and databases: without a stored
      // folder, or when it is gone, they go to the person's pictures folder.
      std::string folder = store.ReadText(def.section, def.key).value_or(defaultPictureFolder);
      // An empty stored text counts as none; the folder kept is then normalised to end with the
      // separator.
      if (folder.empty() || !DirectoryExists(folder)) folder = defaultPictureFolder;
      pictureFolder_.Set(NormaliseFolderText(folder));
      // The script folders follow the picture folder in the load order.
      scriptBaseFolder.Set(programFolder);
      scriptFolder.Set(programFolder + "script" + kPathSeparator);
      // Asks for the script folder in the program folder to be made on each Load.
      CreateFolder(programFolder + "script");
    } else if (def.text == &Settings::proxy_) {
      // A proxy text that does not read (edited by hand) is the default, said
      // once without its value (it may hold a password).
      std::string text = store.ReadText(def.section, def.key).value_or(std::string());
      if (!ParseProxySetting(text)) {
        loadProblems_.push_back(LoadProblem{InfoOf(def), 0, true});
        text.clear();
      }
      proxy_.Set(text);
    } else {
      (this->*def.text).Set(store.ReadText(def.section, def.key).value_or(std::string()));
    }
  }
  // The value is the truth: its index is the entry that shows it, when one does.
  for (int i = 0; i < kTimeoutChoices; ++i)
    if (TimeoutChoiceSeconds(i) == pictureTimeoutSeconds_.load()) timeoutChoice_.store(i);
  // As above for the pause: downsleep 400 gives index 3, since (3 + 3/3) * 100 is 400, and
  // downtimeout 15 gives index 2; a value no entry gives, such as 250, leaves the loaded index.
  // Running after the loop, these override the stored indexes.
  for (int i = 0; i < kPauseChoices; ++i)
    if (PauseChoiceMilliseconds(i) == pauseMilliseconds_.load()) pauseChoice_.store(i);
}

bool Settings::Save() {
  // Writes into the store the switch selects; the constructor's migration sets the switch to the
  // user's store before it calls Save.
  SettingsStore& store = CurrentStore();
  // The language is written apart, first, since the loop skips its row.
  store.WriteText("main", "language", language_.Get());
  for (const KeyDef& def : kKeys) {
    if (def.text == &Settings::language_) continue;
    auto over = overridden_.find(def.key);
    if (def.number) {
      std::int32_t value = (this->*def.number).load();
      // An override saves the value that was stored before it, read back from its decimal text;
      // should that text not read, the run's value is written.
      if (over != overridden_.end()) ParseWholeNumber(over->second, value);
      store.WriteInt(def.section, def.key, value);
    } else {
      store.WriteText(def.section, def.key, over != overridden_.end() ? over->second : (this->*def.text).Get());
    }
  }
  // Whether the store could write everything decides the result, and with it whether the
  // constructor removes the legacy file.
  return store.Flush();
}

// Examples: downmode (a choice from 0 to 1) gives "0 or 1", idowntimeout gives "a number from 0 to
// 3", top (no bounds) gives "a whole number"; on/off keys are answered first, whatever their
// bounds.
std::string AllowedValuesText(const Settings::SettingInfo& info) {
  if (info.type == Settings::SettingType::kOnOff) return "0 or 1";
  if (info.minNumber == INT32_MIN && info.maxNumber == INT32_MAX) return "a whole number";
  if (info.type == Settings::SettingType::kChoice && info.maxNumber - info.minNumber == 1)
    return std::to_string(info.minNumber) + " or " + std::to_string(info.maxNumber);
  return "a number from " + std::to_string(info.minNumber) + " to " + std::to_string(info.maxNumber);
}

std::optional<Settings::SettingInfo> Settings::Describe(const std::string& key) {
  const KeyDef* def = FindKey(key);
  if (!def) return std::nullopt;
  return InfoOf(*def);
}

bool Settings::Accepts(const std::string& key, std::int32_t value) {
  const KeyDef* def = FindKey(key);
  return def && def->number && InRange(*def, value);
}

std::vector<Settings::KeyInfo> Settings::Keys() {
  std::vector<KeyInfo> keys;
  // isText is true for every row without a number member: language, savepath, params and proxy.
  for (const KeyDef& def : kKeys) keys.push_back({def.key, def.section, def.number == nullptr});
  return keys;
}

std::optional<std::string> Settings::ValueText(const std::string& key) const {
  const KeyDef* def = FindKey(key);
  if (!def) return std::nullopt;
  // The raw stored number, not clamped as the getters clamp it, so a value put in around the
  // checks shows as it is.
  if (def->number) return std::to_string((this->*def->number).load());
  return (this->*def->text).Get();
}

std::optional<std::string> Settings::ShownValueText(const std::string& key) const {
  std::optional<std::string> value = ValueText(key);
  const KeyDef* def = FindKey(key);
  if (value && def && def->text == &Settings::proxy_) value = MaskedProxySetting(*value);
  return value;
}

bool Settings::SetValueText(const std::string& key, const std::string& value, std::string* error) {
  const KeyDef* def = FindKey(key);
  if (!def) {
    if (error) *error = "unknown setting: " + key;
    return false;
  }
  bool changed = false;
  if (def->number) {
    std::int32_t n = 0;
    // Example: maxtransfers "x" fails here and "40" reads but fails the range check below; both
    // messages say "a number from 1 to 16".
    if (!ParseWholeNumber(value, n)) {
      if (error) *error = std::string(def->key) + " takes " + AllowedValuesText(InfoOf(*def)) + ", not \"" + value + "\"";
      return false;
    }
    if (!InRange(*def, n)) {
      if (error) *error = std::string(def->key) + " takes " + AllowedValuesText(InfoOf(*def)) + ", not " + value;
      return false;
    }
    // exchange returns the old value, so setting 4 over 4 is no change and tells no listener.
    changed = (this->*def->number).exchange(n) != n;
  } else if (def->text == &Settings::pictureFolder_) {
    // Normalised before the check and the comparison, so a text with or without the final
    // separator sets the same value.
    std::string folder = NormaliseFolderText(value);
    // The default folder may not be made yet: the first download makes it.
    if (!DirectoryExists(folder) && folder != defaultPictureFolder) {
      if (error) *error = "savepath: no such folder: " + value;
      return false;
    }
    changed = pictureFolder_.Get() != folder;
    pictureFolder_.Set(folder);
  } else if (def->text == &Settings::proxy_) {
    // The error never repeats the value: it may hold a password.
    if (!ParseProxySetting(value, error)) return false;
    // Stored as given, not normalised; a failed parse has already returned, leaving the value and
    // any override untouched.
    changed = proxy_.Get() != value;
    proxy_.Set(value);
  } else if (def->text == &Settings::language_) {
    // Any other name would leave every text of the program empty.
    std::optional<std::string> pack = InstalledLanguageName(packs_, value);
    if (!pack) {
      if (error)
        *error = "language: no language pack is named \"" + value + "\"; installed: " + InstalledLanguageNames(packs_);
      return false;
    }
    changed = language_.Get() != *pack;
    // The pack's spelling is stored, so "english" sets "English" and is no change when that is
    // already the language.
    language_.Set(*pack);
  } else {
    changed = (this->*def->text).Get() != value;
    (this->*def->text).Set(value);
  }
  // A checked set ends any override of the key, so Save writes the new value.
  overridden_.erase(def->key);
  // Listeners are told only after the value is in place, on the caller's thread.
  if (changed) NotifyChanged(def->key);
  return true;
}

bool Settings::OverrideValueText(const std::string& key, const std::string& value, std::string* error) {
  const KeyDef* def = FindKey(key);
  if (!def) {
    if (error) *error = "unknown setting: " + key;
    return false;
  }
  // The key was found, so ValueText gives a value; it is taken before the set changes it.
  std::string stored = *ValueText(def->key);
  if (!SetValueText(def->key, value, error)) return false;
  overridden_.emplace(def->key, stored);  // keeps the first stored value
  return true;
}

bool Settings::SetNumber(const std::string& key, std::int32_t value, std::string* error) {
  const KeyDef* def = FindKey(key);
  if (!def || !def->number) {
    if (error) *error = def ? std::string(def->key) + " takes a text" : "unknown setting: " + key;
    return false;
  }
  // Goes through the text setter, so the range check, the override reset and the notice match
  // those of a text set.
  return SetValueText(def->key, std::to_string(value), error);
}

bool Settings::SetText(const std::string& key, const std::string& value) {
  const KeyDef* def = FindKey(key);
  // Only kText rows pass, params and proxy, so a proxy set this way is still parsed; the reason
  // for a refusal is dropped.
  if (!def || def->type != Type::kText) return false;
  return SetValueText(def->key, value, nullptr);
}

bool Settings::SetUncheckedForTest(const std::string& key, const std::string& value) {
  const KeyDef* def = FindKey(key);
  if (!def) return false;
  // Skips the range check, the override reset and the listeners; a number must still read as an
  // int32.
  if (def->number) {
    std::int32_t n = 0;
    if (!ParseWholeNumber(value, n)) return false;
    (this->*def->number).store(n);
  } else {
    (this->*def->text).Set(value);
  }
  return true;
}

std::int32_t Settings::Clamp(const std::string& key, std::int32_t value) {
  const KeyDef* def = FindKey(key);
  if (!def || !def->number) return value;
  // Example: maxtransfers 40 gives 16 and 0 gives 1; unknown keys and text keys pass the value
  // through.
  return std::clamp(value, def->minNumber, def->maxNumber);
}

int Settings::AddChangeListener(ChangeListener listener) {
  std::lock_guard lock(listenerMutex_);
  // Ids start at 1 and grow with each call, so a removed id is not handed out again.
  const int id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void Settings::RemoveChangeListener(int id) {
  std::lock_guard lock(listenerMutex_);
  listeners_.erase(id);
}

void Settings::NotifyChanged(const std::string& key) {
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard lock(listenerMutex_);
    // Copies the listeners under the lock and calls them after releasing it, so a listener may add
    // or remove listeners without deadlock; one removed meanwhile still gets this call.
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  for (const ChangeListener& listener : listeners) listener(key);
}

}  // namespace rivadov
