// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/script_catalogue.h"

#include "platform/codepage.h"
#include "platform/files.h"

namespace rivadov {

void ScriptCatalogue::Load(const std::string& scriptFolder) {
  std::string text;
  ReadWholeFile(scriptFolder + "script.xml", text);  // missing or unreadable: empty
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  std::vector<ScriptEntry> parsed =
      Parse(text, [&](const ScriptEntry& e) { return FileExists(scriptFolder + e.name + ".txt"); });
  auto lock = Lock();
  entries_.assign(parsed.begin(), parsed.end());
}

std::string ScriptCatalogue::Format(const std::vector<ScriptEntry>& entries) {
  std::string text;
  for (const ScriptEntry& e : entries)
    text += "<script name=\"" + e.name + "\" desc=\"" + e.desc + "\" ver=\"" + e.ver + "\"" + (e.IsUtf8() ? " encoding=\"utf-8\"" : "") +
            "/>\r\n";
  return text;
}

bool ScriptCatalogue::Save(const std::string& scriptFolder) {
  std::string text = Format(Snapshot());
  return WriteFileAtomic(scriptFolder + "script.xml", text);
}

std::vector<ScriptEntry> ScriptCatalogue::Snapshot() {
  auto lock = Lock();
  return std::vector<ScriptEntry>(entries_.begin(), entries_.end());
}

void ScriptCatalogue::MoveToFront(Entries::iterator entry) {
  auto lock = Lock();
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
    if (e.name == "all") all = &e;
    else entries_.push_back(e);
  }
  if (all) entries_.push_back(*all);
}

}  // namespace rivadov
