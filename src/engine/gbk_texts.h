// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a database kept while the program held its texts in GBK,
// converted once to the UTF-8 it holds now, so that an old run goes on and
// the history still knows the pictures it stored.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace rivadov {

struct GbkColumn {
  const char* table;
  const char* column;
  bool address;  // converted as a script's address (GbkAddressToUtf8), else as text
};

// Converts every value of the columns from GBK to UTF-8 in one transaction and
// marks the database as converted (the table "text_encoding"); a database
// marked already is left alone, and a new one is only marked. False (and the
// database as it was) when it could not be done; `error` says why.
bool ConvertGbkTextsOnce(sqlite3* db, const std::vector<GbkColumn>& columns, std::string* error = nullptr);

// The columns of the run journal and of the download history.
const std::vector<GbkColumn>& JournalGbkColumns();
const std::vector<GbkColumn>& HistoryGbkColumns();

}  // namespace rivadov
