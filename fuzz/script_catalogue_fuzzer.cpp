// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The script catalogue's reader ("script.xml" in the script folder, which an
// update or a user may have written): any bytes are read without fault, and what
// was read is written and read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/script_catalogue.h"
#include "fuzz_support.h"

using rivadov::ScriptCatalogue;
using rivadov::ScriptEntry;

namespace {

bool SameEntries(const std::vector<ScriptEntry>& a, const std::vector<ScriptEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].desc != b[i].desc || a[i].ver != b[i].ver) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto keepAll = [](const ScriptEntry&) { return true; };
  const std::vector<ScriptEntry> entries = ScriptCatalogue::Parse(text, keepAll);
  for (const ScriptEntry& e : entries) {
    // A value ends at its closing quote, so none holds one.
    FUZZ_CHECK(e.name.find('"') == std::string::npos);
    FUZZ_CHECK(e.desc.find('"') == std::string::npos);
    FUZZ_CHECK(e.ver.find('"') == std::string::npos);
  }
  FUZZ_CHECK(SameEntries(ScriptCatalogue::Parse(ScriptCatalogue::Format(entries), keepAll), entries));
  return 0;
}
