// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lang_text.h"

#include <mutex>

#include "platform/codepage.h"

namespace rivadov {
namespace {

// The lock covers only reading or swapping the pointer: lookups copy the shared_ptr and search
// outside the lock, so a replaced table lives on until its last reader lets go.
std::mutex g_mutex;
std::shared_ptr<const LangTable> g_table;

}  // namespace

void SetLangTable(std::shared_ptr<const LangTable> table) {
  std::lock_guard lock(g_mutex);
  g_table = std::move(table);
}

std::shared_ptr<const LangTable> GetLangTable() {
  std::lock_guard lock(g_mutex);
  return g_table;
}

std::string GetLangText(const std::string& key) {
  std::shared_ptr<const LangTable> table = GetLangTable();
  // Before any SetLangTable the table is null, and every key yields an empty text.
  if (!table) return {};
  auto it = table->find(key);
  return it == table->end() ? std::string() : it->second;
}

ReportText TextFor(const char* key, const char* logUtf8) {
  ReportText text;
  text.log = Utf8ToAnsi(logUtf8);
  text.screen = GetLangText(key);
  // A missing key and a key with empty text both fall back to the converted log text.
  if (text.screen.empty()) text.screen = text.log;
  return text;
}

std::string ScreenText(const char* key, const char* fallbackUtf8) {
  std::string text = GetLangText(key);
  return text.empty() ? Utf8ToAnsi(fallbackUtf8) : text;
}

}  // namespace rivadov
