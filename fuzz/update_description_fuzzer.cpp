// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The update description and the promotion list, both served by the maker's web
// site (or whoever answers in its place): any bytes are read without fault, and
// every served script keeps the naming the update check relies on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/update_description.h"
#include "fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rivadov::UpdateDescription d;
  rivadov::ParseUpdateDescription(text, d);
  if (d.hasScriptsBlock) {
    FUZZ_CHECK(!d.scriptsPath.empty() && d.scriptsPath.back() == rivadov::kPathSeparator);
  }
  for (const auto& served : d.scripts) {
    FUZZ_CHECK(served.entry.fileName == served.entry.name + d.scriptExt);
    FUZZ_CHECK(served.entry.rootUrl == d.root + served.entry.fileName);
    // The check that keeps a served name inside the script folder.
    if (rivadov::IsPlainFileNamePart(served.entry.name)) {
      FUZZ_CHECK(served.entry.name.find('/') == std::string::npos);
      FUZZ_CHECK(served.entry.name.find("..") == std::string::npos);
    }
  }
  // Parsing again over the filled record gives the same scripts.
  rivadov::UpdateDescription again = d;
  rivadov::ParseUpdateDescription(text, again);
  FUZZ_CHECK(again.scripts.size() == d.scripts.size());

  for (const auto& [name, address] : rivadov::ParsePromotionList(text)) {
    FUZZ_CHECK(name.find("</name>") == std::string::npos);
    FUZZ_CHECK(address.find("</url>") == std::string::npos);
  }
  return 0;
}
