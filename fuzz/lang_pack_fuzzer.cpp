// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Language packs ("*.xml" in the program folder's lang/, which a user may edit or
// download): any bytes are scanned and loaded without fault, and a pack that
// loads gives texts to the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/language_packs.h"
#include "core/lang_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = rivadov::fuzz::ScratchFolder();
  const std::string path = folder + "pack.xml";
  rivadov::fuzz::WriteWholeFile(path, data, size);

  // A fresh manager for every input, as each program holds its own.
  rivadov::LanguagePacks langs;
  if (langs.ScanLanguagePacks(folder)) {
    const auto packs = langs.Packs();
    FUZZ_CHECK(packs.size() == 1);
    FUZZ_CHECK(!packs[0].name.empty());
    langs.SelectLanguage(packs[0].name);
  }
  if (langs.LoadLanguageTable(path)) {
    auto table = langs.Table();
    FUZZ_CHECK(table && !table->empty());
    for (const auto& [key, text] : *table) FUZZ_CHECK(langs.Text(key) == text);
  }
  return 0;
}
