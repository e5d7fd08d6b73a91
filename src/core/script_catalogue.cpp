// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/script_catalogue.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/files.h"

namespace rivadov {

namespace {

// The entries of "script.xml" in `scriptFolder` whose script file exists.
std::vector<ScriptEntry> ReadCatalogueFile(const std::string& scriptFolder) {
  std::string text;
  ReadWholeFile(scriptFolder + "script.xml", text);  // missing or unreadable: empty
  // Text that is not valid UTF-8 is taken to be GBK and converted; a file of plain ASCII passes
  // the check and is kept as it is.
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  // An entry is kept only when its script file, the name with ".txt", exists in the same folder.
  return ScriptCatalogue::Parse(text, [&](const ScriptEntry& e) { return FileExists(scriptFolder + e.name + ".txt"); });
}

}  // namespace

void ScriptCatalogue::Load(const std::string& scriptFolder) {
  // The file is read and checked before the lock is taken, so a listing walk holding the lock does
  // not wait on disk work.
  std::vector<ScriptEntry> parsed = ReadCatalogueFile(scriptFolder);
  auto lock = Lock();
  entries_.assign(parsed.begin(), parsed.end());
}

void ScriptCatalogue::Refresh(const std::string& scriptFolder) {
  const std::vector<ScriptEntry> parsed = ReadCatalogueFile(scriptFolder);
  // Marks file lines already paired with a list entry, so two list entries of one name take two
  // different lines.
  std::vector<bool> used(parsed.size(), false);
  auto lock = Lock();
  Entries kept;
  // The list's order for the names the file still holds (one file line per entry,
  // so two lines of one name stay two entries).
  for (const ScriptEntry& e : entries_) {
    for (size_t i = 0; i < parsed.size(); ++i) {
      if (used[i] || parsed[i].name != e.name) continue;
      used[i] = true;
      // Starts from the list's entry, so its download addresses and server file name survive; only
      // the file's description, version and encoding replace its own.
      ScriptEntry updated = e;
      updated.desc = parsed[i].desc;
      updated.ver = parsed[i].ver;
      updated.encoding = parsed[i].encoding;
      kept.push_back(std::move(updated));
      break;
    }
  }
  // A new script goes before the generic one, which takes every input.
  auto before = std::find_if(kept.begin(), kept.end(), [](const ScriptEntry& e) { return e.name == "all"; });
  // Example: list [b, a, all] and file [a, c, b, all] give [b, a, c, all]. Inserting into a
  // std::list leaves `before` on "all", so several new entries keep the file's order; with no
  // "all" kept, `before` is the end.
  for (size_t i = 0; i < parsed.size(); ++i)
    if (!used[i]) kept.insert(parsed[i].name == "all" ? kept.end() : before, parsed[i]);
  entries_.swap(kept);
}

std::string ScriptCatalogue::Format(const std::vector<ScriptEntry>& entries) {
  std::string text;
  for (const ScriptEntry& e : entries)
    text += "<script name=\"" + e.name + "\" desc=\"" + e.desc + "\" ver=\"" + e.ver + "\"" + (e.IsUtf8() ? " encoding=\"utf-8\"" : "") +
            "/>\r\n";
  return text;
}

bool ScriptCatalogue::Save(const std::string& scriptFolder) {
  // Snapshot copies under the lock, so the write itself runs without holding it.
  std::string text = Format(Snapshot());
  return WriteFileAtomic(scriptFolder + "script.xml", text);
}

std::vector<ScriptEntry> ScriptCatalogue::Snapshot() {
  auto lock = Lock();
  return std::vector<ScriptEntry>(entries_.begin(), entries_.end());
}

void ScriptCatalogue::MoveToFront(Entries::iterator entry) {
  auto lock = Lock();
  // splice relinks the node in place, with no copy, and iterators to it stay valid; the iterator
  // must belong to this list.
  entries_.splice(entries_.begin(), entries_, entry);
}

void ScriptCatalogue::Rebuild(const std::vector<ScriptEntry>& local, const std::vector<ScriptEntry>& announced) {
  auto lock = Lock();
  entries_.clear();
  const ScriptEntry* all = nullptr;
  for (const ScriptEntry& e : local) {
    if (e.name == "all") all = &e;
    else entries_.push_back(e);
  }
  for (const ScriptEntry& e : announced) {
    bool present = false;
    for (const ScriptEntry& l : local)
      if (l.name == e.name) present = true;
    if (present) continue;
    // An announced "all" is reached only when the local list has none, since a local "all" makes
    // it present.
    if (e.name == "all") all = &e;
    else entries_.push_back(e);
  }
  if (all) entries_.push_back(*all);
}

}  // namespace rivadov
