// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layouts' text markup, turned into Qt rich text (HTML of the subset Qt reads).
//   {b} {/b} bold, {i} {/i} italic, {u} {/u} underline,
//   {f 1} ... {/f}      font number 1 of the layout's font table,
//   {c #F27D30} ... {/c} colour (six hexadecimal digits),
//   {p} new paragraph, {n} line break, {y 20} line height 20 px from here on.
// A brace group that is not one of these tags stays as literal text.

#include <QColor>
#include <QFont>
#include <QString>

namespace rivadov {

class FontTable;

// `base` is the control's font and `color` its text colour: the text outside any
// tag is drawn with them.
QString MarkupToHtml(const QString& markup, const FontTable& fonts, const QFont& base,
                     const QColor& color);

// The text without its tags ({n} and {p} become line breaks): accessible names,
// tool tips, tests.
QString MarkupToPlainText(const QString& markup);

}  // namespace rivadov
