// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings: the program folder, the store and every value the
// program keeps; each engine holds one.
//
// Numbers are atomics and texts are guarded, because the window thread writes
// them while listing and download workers read them. Every key is described once
// in one table (its section, type, default and range) that drives Load, Save,
// the checks of every writer (the settings page, `settings`, `--set`) and the
// one clamp of a number the jobs read. A change made through the record is told
// to its listeners.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/script_catalogue.h"
#include "core/settings_store.h"
#include "platform/synced_text.h"

namespace rivadov {

class LanguagePacks;

class Settings {
 public:
  // `programFolder` (ending with the separator) holds the legacy settings
  // file; `settingsFile` (native) is the user's store, empty for
  // UserSettingsFilePath(), to which a settings file at the old place
  // (OldUserSettingsFilePath) is moved first, when none is there yet. Runs the
  // one-time migration of the legacy settings file; does not load. `packs`
  // are the installed language packs the `language` key must name (none: no
  // language is accepted).
  Settings(const std::string& programFolder, const std::string& settingsFile, const LanguagePacks* packs = nullptr);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  void Load();
  bool Save();

  enum Store { kRegistryStore = 0, kFileStore = 1 };
  int storeSwitch = kFileStore;
  std::string settingsFilePath;  // program folder + "zizezidaz.ini"
  std::string programFolder;     // ends with the separator
  SyncedText languageName;

  // The store the switch selects (the legacy file while migrating).
  SettingsStore& CurrentStore();
  // The user's store's file (native).
  const std::string& StoreFilePath() const { return storeFilePath_; }
  // Why that file is not used (it is not the person's own), with what to do;
  // empty when it is. The program then runs with defaults and keeps no change.
  std::string StoreRefusal() const { return userStore_->Refusal(); }
  // What became of a settings file at the old place (the user's store only).
  const SettingsMove& StoreMove() const { return storeMove_; }

  SyncedText savepath;          // picture folder, ends with the separator
  // The picture folder when none is stored (or the stored one is gone):
  // "Rivadov/" in the person's pictures folder, made when a download needs it.
  std::string defaultPictureFolder;
  // The picture folder, made first when it is the default one and missing.
  // False when it does not exist (a folder the person chose is never made).
  bool EnsurePictureFolder();
  SyncedText scriptFolder;      // site scripts and "script.xml"; not stored
  SyncedText scriptBaseFolder;  // base of the update description's script path; not stored
  ScriptCatalogue catalogue;    // with the record's lock

  std::atomic<std::int32_t> viewstyle{1}, downmode{1}, downtimeout{5}, idowntimeout{0}, downsleep{0},
      idownsleep{0}, needno{1}, exporturl{0}, autoshutpc{0}, dupfilter{0}, onlynewalbum{0}, newalbumdays{0},
      onlynewphoto{0}, newphotodays{0}, maxalbum{0}, minwidth{50}, minheight{50}, top{0}, left{0}, width{0},
      height{0}, totalcount{0}, increcount{0};
  // Pictures longer than this many MiB are refused (0 or less: no cap).
  std::atomic<std::int32_t> maxphotosize{512};
  // Pictures of one album transferred at once (kMinTransfers to kMaxTransfers);
  // a pause between pictures (`downsleep`) makes them one at a time.
  static constexpr std::int32_t kMinTransfers = 1, kMaxTransfers = 16;
  std::atomic<std::int32_t> maxtransfers{4};
  // The most a site may keep one download waiting with answers 429 or 503, in
  // seconds (0: no bound); past it that site's waiting pictures fail.
  static constexpr std::int32_t kMaxBackOffSeconds = 86400;
  std::atomic<std::int32_t> maxbackoff{300};
  std::atomic<std::int32_t> keepruns{30};
  // Safety caps of one listing, whatever `maxalbum` says: at most this many
  // albums, and this many pictures of one album (a page of a million pictures
  // cannot take the machine's memory).
  static constexpr std::int32_t kMaxCap = 100000000;
  std::atomic<std::int32_t> capalbums{100000};
  std::atomic<std::int32_t> cappictures{100000};
  // 1: each stored picture carries its address and its album's address as the
  // file system's extended attributes (user.xdg.origin.url, user.xdg.referrer.url).
  std::atomic<std::int32_t> originattr{1};
  // 1: each album folder gets "album.json" (the album and what became of each
  // of its pictures), written at the album's end.
  std::atomic<std::int32_t> manifest{0};
  SyncedText params;
  // The proxy of every request and of the embedded browser: empty (the
  // environment's, or the system's for the browser), "none", or
  // "http://[USER:PASSWORD@]HOST:PORT" / "socks5h://[USER:PASSWORD@]HOST:PORT".
  SyncedText proxy;

  // Each key's value as the program uses it, read through the key's row: a
  // number is always within what the key takes, an on/off key is a bool.
  bool ShowPreviews() const { return On("viewstyle", viewstyle); }
  // 1: the program's own transfer; any other value: the system's download.
  int DownloadMode() const { return Number("downmode", downmode); }
  int PictureTimeoutSeconds() const { return Number("downtimeout", downtimeout); }
  int TimeoutChoice() const { return Number("idowntimeout", idowntimeout); }
  int PauseMilliseconds() const { return Number("downsleep", downsleep); }
  int PauseChoice() const { return Number("idownsleep", idownsleep); }
  bool NumberFolders() const { return On("needno", needno); }
  bool ExportAddressesOnly() const { return On("exporturl", exporturl); }
  bool ShutDownWhenDone() const { return On("autoshutpc", autoshutpc); }
  bool SkipDuplicates() const { return On("dupfilter", dupfilter); }
  bool OnlyNewAlbums() const { return On("onlynewalbum", onlynewalbum); }
  int NewAlbumDays() const { return Number("newalbumdays", newalbumdays); }
  bool OnlyNewPictures() const { return On("onlynewphoto", onlynewphoto); }
  int NewPictureDays() const { return Number("newphotodays", newphotodays); }
  int MaxAlbums() const { return Number("maxalbum", maxalbum); }
  int MinimumWidth() const { return Number("minwidth", minwidth); }
  int MinimumHeight() const { return Number("minheight", minheight); }
  int WindowTop() const { return Number("top", top); }
  int WindowLeft() const { return Number("left", left); }
  int WindowWidth() const { return Number("width", width); }
  int WindowHeight() const { return Number("height", height); }
  int TotalCount() const { return Number("totalcount", totalcount); }
  int IncrementCount() const { return Number("increcount", increcount); }
  int MaxPictureMiB() const { return Number("maxphotosize", maxphotosize); }
  int TransfersAtOnce() const { return Number("maxtransfers", maxtransfers); }
  int MaxBackOffSeconds() const { return Number("maxbackoff", maxbackoff); }
  int KeepRunsDays() const { return Number("keepruns", keepruns); }
  int AlbumCap() const { return Number("capalbums", capalbums); }
  int PictureCap() const { return Number("cappictures", cappictures); }
  bool KeepOriginAttributes() const { return On("originattr", originattr); }
  bool WriteManifest() const { return On("manifest", manifest); }
  std::string PictureFolder() const { return savepath.Get(); }
  std::string Parameters() const { return params.Get(); }
  std::string Proxy() const { return proxy.Get(); }
  std::string Language() const { return languageName.Get(); }

  // What each stored key is: on/off keys hold 0 or 1, numbers and choices
  // their range; every reader and writer checks a key through this.
  enum class SettingType { kOnOff, kNumber, kChoice, kText, kPath, kLanguage };
  struct SettingInfo {
    std::string key;
    std::string section;
    SettingType type;
    std::int32_t defaultNumber;
    std::int32_t minNumber, maxNumber;
  };
  static std::optional<SettingInfo> Describe(const std::string& key);
  // True when the number is one the key takes.
  static bool Accepts(const std::string& key, std::int32_t value);
  // The entries of the time-out and pause choice lists of the settings page.
  static constexpr std::int32_t kTimeoutChoices = 4, kPauseChoices = 10;
  // The value of each entry: 5, 10, 15, 20 seconds; 0, 100, 200, 400, 500,
  // 600, 800, 900, 1000, 1200 milliseconds.
  static std::int32_t TimeoutChoiceSeconds(int index) { return 5 * (index + 1); }
  static std::int32_t PauseChoiceMilliseconds(int index) { return (index + index / 3) * 100; }
  // A stored value the last Load read as its default (edited by hand): a
  // number out of range (`stored`, `info` tells what the key takes), or a
  // proxy text that does not read (its value is not kept: it may hold a
  // password). The log tells each, in the chosen language, once it is open.
  struct LoadProblem {
    SettingInfo info;
    std::int32_t stored = 0;
    bool proxy = false;
  };
  const std::vector<LoadProblem>& LoadProblems() const { return loadProblems_; }

  // The keys in their order ("language" first), for listing and for the command line.
  struct KeyInfo {
    std::string key;
    std::string section;
    bool isText;
  };
  static std::vector<KeyInfo> Keys();
  // The value of a key as text (numbers in decimal); nullopt for an unknown key.
  std::optional<std::string> ValueText(const std::string& key) const;
  // The same as it may be shown or logged: a password in it is "****".
  std::optional<std::string> ShownValueText(const std::string& key) const;
  // Sets a key from text; numbers must be whole numbers. Folders are normalised.
  // The language must name an installed pack (any case; kept as the pack spells
  // it). False with a reason for an unknown key or a bad value.
  bool SetValueText(const std::string& key, const std::string& value, std::string* error);
  // Sets a key for this run only: Save keeps writing the stored value.
  bool OverrideValueText(const std::string& key, const std::string& value, std::string* error);
  // Sets a number key; false with a reason for an unknown key, a text key or a
  // number it does not take.
  bool SetNumber(const std::string& key, std::int32_t value, std::string* error = nullptr);
  // Sets a text key as it is (`params`); false for other keys.
  bool SetText(const std::string& key, const std::string& value);
  // The number brought into the key's range: the jobs read a number through
  // this, so a value set around the checks still means what the key allows.
  static std::int32_t Clamp(const std::string& key, std::int32_t value);

  // Told after every change made through the calls above (not by Load), with
  // the key's name, on the thread that made it. A value set to what it already
  // was is no change.
  using ChangeListener = std::function<void(const std::string& key)>;
  int AddChangeListener(ChangeListener listener);
  void RemoveChangeListener(int id);

  // The store for the other sections ("hist").
  SettingsStore& UserStore() { return CurrentStore(); }

 private:
  static std::int32_t Number(const char* key, const std::atomic<std::int32_t>& value) {
    return Clamp(key, value.load());
  }
  static bool On(const char* key, const std::atomic<std::int32_t>& value) { return Number(key, value) != 0; }
  void NotifyChanged(const std::string& key);

  std::string storeFilePath_;
  SettingsMove storeMove_;
  std::unique_ptr<SettingsStore> userStore_;
  std::unique_ptr<SettingsStore> fileStore_;

  const LanguagePacks* packs_;
  std::map<std::string, std::string> overridden_;  // key -> value to save instead
  std::vector<LoadProblem> loadProblems_;
  std::mutex listenerMutex_;
  std::map<int, ChangeListener> listeners_;
  int nextListener_ = 1;
};

// "0 or 1", "a number from 1 to 16", "a whole number": what a key takes.
std::string AllowedValuesText(const Settings::SettingInfo& info);

// A picture folder as the program keeps it: backslashes become the separator and
// the text ends with one (texts shorter than two characters stay as they are).
std::string NormaliseFolderText(std::string folder);

}  // namespace rivadov
