// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Script catalogue: the ordered list of installed site scripts, persisted as
// "script.xml" in the script folder. One recursive lock guards the list; the
// listing walk holds it for its whole length (script calls included), so a reload
// or an update merge waits until the walk ends.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace rivadov {

struct ScriptEntry {
  std::string name;      // file stem: name + ".txt"; the key entries are matched by
  std::string desc;      // human-readable description
  std::string ver;       // compared for equality only; "zhuanban" pins the local script
  std::string fileName;  // file name on the update server (entries from an update description)
  std::string rootUrl;   // primary download address
  std::string root2Url;  // secondary download address
  std::string encoding;  // "utf-8" for a script written in UTF-8; empty: GBK

  bool IsUtf8() const { return encoding == "utf-8"; }
};

class ScriptCatalogue {
 public:
  using Entries = std::list<ScriptEntry>;

  // The lock, for walks and for keeping the script folder steady during a rebuild.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }

  // Replaces the list with the entries of "script.xml" in `scriptFolder` (ending
  // with the separator) whose script file exists. Reads the file before taking
  // the lock; a file written in GBK (before the catalogue was UTF-8) is read as
  // GBK.
  void Load(const std::string& scriptFolder);
  // Reads "script.xml" of `scriptFolder` again (before each listing), so a script
  // added, changed or removed is used without a restart: the entries still named
  // by the file keep their order in the list (a script moved to the front stays
  // there) and take the file's description, version and encoding; entries the
  // file no longer names, or whose script file is gone, leave; entries new to
  // the file come in the file's order, before the generic script "all".
  void Refresh(const std::string& scriptFolder);
  // Writes every entry, one line each, to "script.xml" in `scriptFolder` (temporary
  // file and rename). False when it could not be written.
  bool Save(const std::string& scriptFolder);

  // The list; the caller holds Lock() while it uses it.
  Entries& EntriesLocked() { return entries_; }
  // A copy taken under the lock.
  std::vector<ScriptEntry> Snapshot();

  // Moves the entry to the head of the list (the walk's entry that matched).
  void MoveToFront(Entries::iterator entry);

  // The rebuild after an update: the list becomes (a) the local entries that are not
  // "all", in their order, (b) the announced entries not present locally (by name),
  // in their order, skipping "all", (c) one "all" entry when (a) or (b) held one (the
  // last one met wins).
  void Rebuild(const std::vector<ScriptEntry>& local, const std::vector<ScriptEntry>& announced);

  // Parses the text of a "script.xml"; `keep` decides which entries are kept.
  template <typename Keep>
  static std::vector<ScriptEntry> Parse(const std::string& text, Keep keep);
  // The text of "script.xml" for these entries.
  static std::string Format(const std::vector<ScriptEntry>& entries);

 private:
  std::recursive_mutex mutex_;
  Entries entries_;
};

template <typename Keep>
std::vector<ScriptEntry> ScriptCatalogue::Parse(const std::string& text, Keep keep) {
  std::vector<ScriptEntry> out;
  size_t p = 0;
  auto valueAfter = [&text](size_t start, size_t& close) {
    close = text.find('"', start);
    return text.substr(start, close == std::string::npos ? std::string::npos : close - start);
  };
  for (;;) {
    size_t n = text.find("name=\"", p);
    if (n == std::string::npos) break;
    size_t nameClose;
    ScriptEntry e;
    e.name = valueAfter(n + 6, nameClose);
    if (nameClose == std::string::npos) break;
    size_t d = text.find("desc=\"", nameClose);
    if (d == std::string::npos) break;
    size_t descClose;
    e.desc = valueAfter(d + 6, descClose);
    if (descClose == std::string::npos) break;
    size_t v = text.find("ver=\"", descClose);
    if (v == std::string::npos) break;
    size_t verClose;
    e.ver = valueAfter(v + 5, verClose);
    // The encoding, when the entry's own element names it after the version.
    if (verClose != std::string::npos) {
      const size_t end = text.find('>', verClose);
      const size_t enc = text.find("encoding=\"", verClose);
      size_t encClose;
      if (enc != std::string::npos && (end == std::string::npos || enc < end)) {
        std::string value = valueAfter(enc + 10, encClose);
        for (char& c : value)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (value == "utf-8" || value == "utf8") e.encoding = "utf-8";
      }
    }
    if (keep(e)) out.push_back(std::move(e));
    if (verClose == std::string::npos) break;
    p = verClose;
  }
  return out;
}

}  // namespace rivadov
