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

}  // namespace rivadov
