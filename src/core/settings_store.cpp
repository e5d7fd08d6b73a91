// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings_store.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

QString KeyPath(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

class QtSettingsStore : public SettingsStore {
 public:
  explicit QtSettingsStore(const QString& path) : settings_(path, QSettings::IniFormat) {}

  std::optional<std::int32_t> ReadInt(const std::string& section, const std::string& key) override {
    if (settings_.status() == QSettings::AccessError) return std::nullopt;
    QVariant v = settings_.value(KeyPath(section, key));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX) return std::nullopt;  // not a whole number: the default
    return static_cast<std::int32_t>(n);
  }

  std::optional<std::string> ReadText(const std::string& section, const std::string& key) override {
    if (settings_.status() == QSettings::AccessError) return std::nullopt;
    QVariant v = settings_.value(KeyPath(section, key));
    if (!v.isValid()) return std::nullopt;
    // A hand-edited value with commas reads back as a list; keep it one text.
    if (v.metaType().id() == QMetaType::QStringList) return FromQString(v.toStringList().join(QStringLiteral(", ")));
    return FromQString(v.toString());
  }

  void WriteInt(const std::string& section, const std::string& key, std::int32_t value) override {
    settings_.setValue(KeyPath(section, key), value);
  }

  void WriteText(const std::string& section, const std::string& key, const std::string& text) override {
    settings_.setValue(KeyPath(section, key), ToQString(text));
  }

  bool Flush() override {
    // Made private before the first write: the rename that writes the file
    // keeps the mode of the file it replaces.
    const std::string file = FromQString(settings_.fileName());
    if (!FileExists(file)) {
      const size_t slash = file.rfind(kPathSeparator);
      if (slash != std::string::npos && slash > 0) CreateFolders(file.substr(0, slash));
      EnsurePrivateFile(file);
    }
    settings_.sync();
    // The settings name the user's folders and inputs: the owner's only.
    if (settings_.status() == QSettings::NoError) MakeFilePrivate(FromQString(settings_.fileName()));
    return settings_.status() == QSettings::NoError;
  }

 private:
  QSettings settings_;
};

// A settings file that is not the person's own: nothing is read or written.
class RefusedStore : public SettingsStore {
 public:
  explicit RefusedStore(std::string refusal) : refusal_(std::move(refusal)) {}
  std::optional<std::int32_t> ReadInt(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> ReadText(const std::string&, const std::string&) override { return std::nullopt; }
  void WriteInt(const std::string&, const std::string&, std::int32_t) override {}
  void WriteText(const std::string&, const std::string&, const std::string&) override {}
  bool Flush() override { return false; }
  std::string Refusal() const override { return refusal_; }

 private:
  std::string refusal_;
};

// [section] and key=value lines of GBK text; names compared without case; the
// first entry wins.
class LegacyIniStore : public SettingsStore {
 public:
  explicit LegacyIniStore(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return;
    std::string section;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t eol = bytes.find('\n', pos);
      std::string line = bytes.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
      pos = eol == std::string::npos ? bytes.size() : eol + 1;
      line = Trim(line);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        size_t close = line.find(']');
        section = Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = Lower(Trim(line.substr(0, eq)));
      std::string value = Trim(line.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (value.size() > 519) value.resize(519);  // the old read buffer held 520 bytes
      values_.emplace(section + "\n" + key, GbkToUtf8(value));  // the file is GBK; emplace keeps the first entry
    }
  }

  std::optional<std::int32_t> ReadInt(const std::string& section, const std::string& key) override {
    auto text = ReadText(section, key);
    if (!text) return std::nullopt;
    return ParseProfileInt(*text);
  }

  std::optional<std::string> ReadText(const std::string& section, const std::string& key) override {
    auto it = values_.find(Lower(section) + "\n" + Lower(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  void WriteInt(const std::string&, const std::string&, std::int32_t) override {}
  void WriteText(const std::string&, const std::string&, const std::string&) override {}
  bool Flush() override { return true; }

 private:
  static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  std::map<std::string, std::string> values_;
};

}  // namespace

std::int32_t ParseProfileInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? -value : value));
}

std::string UserSettingsFilePath() { return UserConfigFolder() + "Rivadov" + kPathSeparator + kSettingsFileName; }

std::string OldUserSettingsFilePath() {
  return UserConfigFolder() + "Local AppWizard-Generated Applications" + kPathSeparator + "Rivadov.conf";
}

SettingsMove MoveOldSettingsFile(const std::string& oldFile, const std::string& newFile) {
  SettingsMove move;
  // A link or anything else already at the new place counts as there: that
  // file's store says what is wrong with it.
  if (PathExists(newFile) || !OwnFileRefusal(newFile).empty() || !PathExists(oldFile)) return move;
  if (std::string why = OwnFileRefusal(oldFile); !why.empty()) {
    // Only the reason: what to do about the old file is the caller's to say.
    move.why = why.substr(0, why.find("; "));
    move.result = SettingsMove::Result::kRefused;
    move.text = "settings: " + oldFile + " is not moved to " + newFile + ": " + move.why;
    return move;
  }
  const size_t slash = newFile.rfind(kPathSeparator);
  if (slash != std::string::npos && slash > 0) CreateFolders(newFile.substr(0, slash));
  if (!MovePrivateFile(oldFile, newFile)) {
    const int error = errno;
    // Another start of the program moved it (or made the new file) meanwhile.
    if (error == EEXIST || (error == ENOENT && PathExists(newFile))) return move;
    move.why = std::strerror(error);
    move.result = SettingsMove::Result::kFailed;
    move.text = "settings: " + oldFile + " could not be moved to " + newFile + ": " + move.why;
    return move;
  }
  // The old folder goes too when nothing else is in it.
  const size_t oldSlash = oldFile.rfind(kPathSeparator);
  if (oldSlash != std::string::npos && oldSlash > 0) RemoveEmptyFolder(oldFile.substr(0, oldSlash));
  move.result = SettingsMove::Result::kMoved;
  move.text = "settings: moved " + oldFile + " to " + newFile;
  move.from = oldFile;
  move.to = newFile;
  return move;
}

std::unique_ptr<SettingsStore> OpenUserSettingsStore(const std::string& filePath) {
  // Checked before QSettings opens it: it would follow a link and wait on a FIFO.
  if (std::string why = OwnFileRefusal(filePath); !why.empty())
    return std::make_unique<RefusedStore>(std::move(why));
  // The path is computed by the program, not by QSettings, which settles it once per process.
  return std::make_unique<QtSettingsStore>(QString::fromStdString(filePath));
}

std::unique_ptr<SettingsStore> OpenLegacyIniStore(const std::string& path) {
  return std::make_unique<LegacyIniStore>(path);
}

}  // namespace rivadov
