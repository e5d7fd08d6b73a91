// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Tables that give a window's controls their words from the chosen pack: one
// row per control, the pack key and whether the words are its text or its
// tool tip.
#pragma once

#include <QString>

#include "core/lang_text.h"
#include "platform/qt_text.h"
#include "toolkit/control.h"

namespace rivadov {

struct PackTextRow {
  enum class Field { kText, kToolTip };
  const char* key;
  const char* control;
  Field field;
};

// Sets each row's control from `table`; a key the pack does not hold, or a
// control the layout lacks, keeps the layout's words. `find` names a control.
template <size_t N, typename FindControl>
void ApplyPackTextRows(const LangTable& table, const PackTextRow (&rows)[N], FindControl find) {
  for (const PackTextRow& row : rows) {
    auto found = table.find(row.key);
    if (found == table.end()) continue;
    Control* control = find(QLatin1String(row.control));
    if (!control) continue;
    if (row.field == PackTextRow::Field::kText) control->SetText(ToQString(found->second));
    else control->SetToolTip(ToQString(found->second));
  }
}

}  // namespace rivadov
