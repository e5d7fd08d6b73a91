// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Language lookup: a key in, its text or an empty text out. The table of
// the chosen pack belongs to the language packs (language_packs.h) of one engine.
//
// The table is replaced as a whole, so a language switch on the window thread is
// safe while workers look texts up.
#pragma once

#include <string>
#include <unordered_map>

namespace rivadov {

using LangTable = std::unordered_map<std::string, std::string>;

// A text the program shows that the log also keeps. Both are in the chosen
// language: the language pack's text for the key, or the program's own words
// when no pack holds it. Both UTF-8.
struct ReportText {
  std::string log;
  std::string screen;
};

}  // namespace rivadov
