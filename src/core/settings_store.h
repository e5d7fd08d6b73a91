// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's settings live: sections ("main", "window", "hist") of keys with
// whole numbers or texts. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rivadov {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // nullopt when the key is absent (or the store cannot be read).
  virtual std::optional<std::int32_t> ReadInt(const std::string& section, const std::string& key) = 0;
  virtual std::optional<std::string> ReadText(const std::string& section, const std::string& key) = 0;
  virtual void WriteInt(const std::string& section, const std::string& key, std::int32_t value) = 0;
  virtual void WriteText(const std::string& section, const std::string& key, const std::string& text) = 0;
  // Writes pending changes through; false when they could not be stored.
  virtual bool Flush() = 0;
  // Why the store's file is not used (it is not the person's own: see
  // OwnFileRefusal), with what to do; empty when it is used.
  virtual std::string Refusal() const { return {}; }
};

// The user's store: a QSettings file in INI form. `filePath` (native) names its
// file: the user's (UserSettingsFilePath), the program folder's (a folder
// named with --home or RIVADOV_HOME keeps its own, kSettingsFileName in it),
// or another for tests and a second engine beside the first. A file there
// that is not the person's own (a link, a FIFO, a hard link, another user's,
// one others may change) is neither read nor written: the store gives
// nothing, keeps nothing and says why (Refusal). The file is made private
// (0600) before its first write, so it never holds a proxy password readable
// by others, not even for a moment.
std::unique_ptr<SettingsStore> OpenUserSettingsStore(const std::string& filePath);

// The name of the settings file, in the user's folder and in a program folder.
inline constexpr char kSettingsFileName[] = "rivadov.conf";
// The file of the user's store: $XDG_CONFIG_HOME/Rivadov/rivadov.conf
// (~/.config/Rivadov/rivadov.conf).
std::string UserSettingsFilePath();
// Where the user's store was kept before:
// $XDG_CONFIG_HOME/Local AppWizard-Generated Applications/Rivadov.conf.
std::string OldUserSettingsFilePath();

// What became of a settings file at the old place.
struct SettingsMove {
  enum class Result {
    kNothing,  // nothing to move: no old file, or the new one exists already
    kMoved,    // moved, values and all; the old file is gone
    kRefused,  // not the person's own (see OwnFileRefusal): neither read nor moved
    kFailed,   // could not be moved (see `text`); left where it is
  };
  Result result = Result::kNothing;
  // For the log: what was moved where, or why it was not (empty for kNothing).
  std::string text;
  // Why it was not moved (kRefused, kFailed), for the person.
  std::string why;
  // The two files (for kMoved).
  std::string from, to;
};
// Moves the settings file `oldFile` to `newFile` when `newFile` does not exist
// yet and `oldFile` does and is the person's own: renamed, or copied into a
// new private file and removed (MovePrivateFile). The new file is private
// (0600). Once a file is at `newFile`, the old place is never looked at again.
SettingsMove MoveOldSettingsFile(const std::string& oldFile, const std::string& newFile);

// The legacy settings file, read as text the way the old profile functions
// read it. Writes are ignored: the file is only ever migrated and deleted.
std::unique_ptr<SettingsStore> OpenLegacyIniStore(const std::string& path);

// Whole number at the start of a text the way the old profile functions read it:
// optional sign, decimal digits; no digits gives 0.
std::int32_t ParseProfileInt(const std::string& text);

}  // namespace rivadov
