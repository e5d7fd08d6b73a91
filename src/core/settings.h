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

  // The store the switch selects (the legacy file while migrating).
  SettingsStore& CurrentStore();
  // The user's store's file (native).
  const std::string& StoreFilePath() const { return storeFilePath_; }
  // Why that file is not used (it is not the person's own), with what to do;
  // empty when it is. The program then runs with defaults and keeps no change.
  std::string StoreRefusal() const { return userStore_->Refusal(); }
  // What became of a settings file at the old place (the user's store only).
  const SettingsMove& StoreMove() const { return storeMove_; }

  // The picture folder when none is stored (or the stored one is gone):
  // "Rivadov/" in the person's pictures folder, made when a download needs it.
  std::string defaultPictureFolder;
  // The picture folder, made first when it is the default one and missing.
  // False when it does not exist (a folder the person chose is never made).
  bool EnsurePictureFolder();
  SyncedText scriptFolder;      // site scripts and "script.xml"; not stored
  SyncedText scriptBaseFolder;  // base of the update description's script path; not stored
  ScriptCatalogue catalogue;    // with the record's lock

  // Pictures of one album transferred at once (kMinTransfers to kMaxTransfers);
  // a pause between pictures (`downsleep`) makes them one at a time.
  static constexpr std::int32_t kMinTransfers = 1, kMaxTransfers = 16;
  // The most a site may keep one download waiting with answers 429 or 503, in
  // seconds (0: no bound); past it that site's waiting pictures fail.
  static constexpr std::int32_t kMaxBackOffSeconds = 86400;
  // Safety caps of one listing, whatever `maxalbum` says: at most this many
  // albums, and this many pictures of one album (a page of a million pictures
  // cannot take the machine's memory).
  static constexpr std::int32_t kMaxCap = 100000000;

  // Each key's value as the program uses it, read through the key's row: a
  // number is always within what the key takes, an on/off key is a bool.
  bool ShowPreviews() const { return On("viewstyle", showPreviews_); }
  // 1: the program's own transfer; any other value: the system's download.
  int DownloadMode() const { return Number("downmode", downloadMode_); }
  int PictureTimeoutSeconds() const { return Number("downtimeout", pictureTimeoutSeconds_); }
  int TimeoutChoice() const { return Number("idowntimeout", timeoutChoice_); }
  int PauseMilliseconds() const { return Number("downsleep", pauseMilliseconds_); }
  int PauseChoice() const { return Number("idownsleep", pauseChoice_); }
  bool NumberFolders() const { return On("needno", numberFolders_); }
  bool ExportAddressesOnly() const { return On("exporturl", exportAddressesOnly_); }
  bool ShutDownWhenDone() const { return On("autoshutpc", shutDownWhenDone_); }
  bool SkipDuplicates() const { return On("dupfilter", skipDuplicates_); }
  bool OnlyNewAlbums() const { return On("onlynewalbum", onlyNewAlbums_); }
  int NewAlbumDays() const { return Number("newalbumdays", newAlbumDays_); }
  bool OnlyNewPictures() const { return On("onlynewphoto", onlyNewPictures_); }
  int NewPictureDays() const { return Number("newphotodays", newPictureDays_); }
  int MaxAlbums() const { return Number("maxalbum", maxAlbums_); }
  int MinimumWidth() const { return Number("minwidth", minimumWidth_); }
  int MinimumHeight() const { return Number("minheight", minimumHeight_); }
  int WindowTop() const { return Number("top", windowTop_); }
  int WindowLeft() const { return Number("left", windowLeft_); }
  int WindowWidth() const { return Number("width", windowWidth_); }
  int WindowHeight() const { return Number("height", windowHeight_); }
  int TotalCount() const { return Number("totalcount", totalCount_); }
  int IncrementCount() const { return Number("increcount", incrementCount_); }
  int MaxPictureMiB() const { return Number("maxphotosize", maxPictureMiB_); }
  int TransfersAtOnce() const { return Number("maxtransfers", transfersAtOnce_); }
  int MaxBackOffSeconds() const { return Number("maxbackoff", maxBackOffSeconds_); }
  int KeepRunsDays() const { return Number("keepruns", keepRunsDays_); }
  int AlbumCap() const { return Number("capalbums", albumCap_); }
  int PictureCap() const { return Number("cappictures", pictureCap_); }
  bool KeepOriginAttributes() const { return On("originattr", keepOriginAttributes_); }
  bool WriteManifest() const { return On("manifest", writeManifest_); }
  std::string PictureFolder() const { return pictureFolder_.Get(); }
  std::string Parameters() const { return parameters_.Get(); }
  std::string Proxy() const { return proxy_.Get(); }
  std::string Language() const { return language_.Get(); }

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
  // Tests only: puts a value in place as a hand-edited store would, without
  // the checks and without telling the listeners, so a test can show what the
  // program makes of a value no setter takes. False for an unknown key or a
  // number that does not read.
  bool SetUncheckedForTest(const std::string& key, const std::string& value);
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
  // The table of keys reads and fills the values below.
  friend struct SettingsKeys;

  // The stored values, one per key of the table; read through the getters,
  // written through the setters above.
  std::atomic<std::int32_t> showPreviews_{1}, downloadMode_{1}, pictureTimeoutSeconds_{5}, timeoutChoice_{0},
      pauseMilliseconds_{0}, pauseChoice_{0}, numberFolders_{1}, exportAddressesOnly_{0}, shutDownWhenDone_{0},
      skipDuplicates_{0}, onlyNewAlbums_{0}, newAlbumDays_{0}, onlyNewPictures_{0}, newPictureDays_{0}, maxAlbums_{0},
      minimumWidth_{50}, minimumHeight_{50}, windowTop_{0}, windowLeft_{0}, windowWidth_{0}, windowHeight_{0},
      totalCount_{0}, incrementCount_{0};
  // Pictures longer than this many MiB are refused (0 or less: no cap).
  std::atomic<std::int32_t> maxPictureMiB_{512};
  // Pictures of one album transferred at once (kMinTransfers to kMaxTransfers).
  std::atomic<std::int32_t> transfersAtOnce_{4};
  std::atomic<std::int32_t> maxBackOffSeconds_{300};
  std::atomic<std::int32_t> keepRunsDays_{30};
  std::atomic<std::int32_t> albumCap_{100000};
  std::atomic<std::int32_t> pictureCap_{100000};
  // 1: each stored picture carries its address and its album's address as the
  // file system's extended attributes (user.xdg.origin.url, user.xdg.referrer.url).
  std::atomic<std::int32_t> keepOriginAttributes_{1};
  // 1: each album folder gets "album.json" (the album and what became of each
  // of its pictures), written at the album's end.
  std::atomic<std::int32_t> writeManifest_{0};
  SyncedText language_;
  SyncedText pictureFolder_;  // picture folder, ends with the separator
  SyncedText parameters_;
  // The proxy of every request and of the embedded browser: empty (the
  // environment's, or the system's for the browser), "none", or
  // "http://[USER:PASSWORD@]HOST:PORT" / "socks5h://[USER:PASSWORD@]HOST:PORT".
  SyncedText proxy_;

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
