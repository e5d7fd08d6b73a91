// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The update description the maker's server serves, and the promotion list.
// Both look like XML but are read by plain text search, each element by its
// first occurrence, without entity decoding.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/script_catalogue.h"

namespace rivadov {

struct UpdateDescription {
  std::string name;
  std::string version;
  std::string downloadUrl;
  std::string downloadUrl2;
  std::string helpUrl;
  std::string homeUrl;
  std::string news;
  std::string promotionListUrl;
  std::string mailUrl;
  std::string scriptsPath;  // with the separator turned right and a trailing one
  std::string scriptExt;
  std::string root;
  std::string root2;
  int planB = 0;
  bool hasScriptsBlock = false;
  // The served scripts, with fileName, rootUrl and root2Url filled, and the
  // optional digest of each file's bytes (sha256 attribute, hexadecimal).
  struct ServedScript {
    ScriptEntry entry;
    std::string sha256;
  };
  std::vector<ServedScript> scripts;
};

// True when a served text is an update description: it holds at least one of
// its elements (a scripts block that closes), and it is not a web page (a
// captive portal or a site's error page answers 200 with one). Anything else
// is refused whole.
bool IsUpdateDescription(const std::string& text);

// Reads the description text into `d`: found elements replace the fields,
// missing ones leave them as they were; the script list is rebuilt.
void ParseUpdateDescription(const std::string& text, UpdateDescription& d);

// The (name, address) pairs of a promotion list file, in order.
std::vector<std::pair<std::string, std::string>> ParsePromotionList(const std::string& text);

// True when a served name or extension is a plain file name part: not empty, no
// path separator, no "..", no colon, no control character.
bool IsPlainFileNamePart(const std::string& text);

}  // namespace rivadov
