// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Language lookup: a key in, its text (ANSI) or an empty text out.
//
// The table is replaced as a whole, so a language switch on the window thread is
// safe while workers look texts up.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace rivadov {

using LangTable = std::unordered_map<std::string, std::string>;

void SetLangTable(std::shared_ptr<const LangTable> table);
std::shared_ptr<const LangTable> GetLangTable();
std::string GetLangText(const std::string& key);

// A text the program shows that the log also keeps. The log keeps its own
// words whatever the language (people and scripts search the log for them);
// the screen shows the language pack's text for the key, or the log's words
// when no pack holds it. Both ANSI.
struct ReportText {
  std::string log;
  std::string screen;
};
// `logUtf8`: the log's words, UTF-8 (they are written once, here, in the
// program's source).
ReportText TextFor(const char* key, const char* logUtf8);
// The screen's text alone: the pack's text, else `fallbackUtf8`.
std::string ScreenText(const char* key, const char* fallbackUtf8);

}  // namespace rivadov
