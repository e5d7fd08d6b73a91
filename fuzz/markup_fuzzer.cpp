// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text markup of the skin's layouts ({b}, {f 1}, {c #F27D30}, {p}, {n},
// {y 20}, ...): any text becomes rich text and plain text without fault.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "toolkit/fonts.h"
#include "toolkit/markup.h"

namespace {

rivadov::FontTable* g_fonts = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(*argc, *argv);  // fonts need one; it lives as long as the process
  g_fonts = new rivadov::FontTable;
  g_fonts->Add(QStringLiteral("SimSun"), 12, false, false, false, true);
  g_fonts->Add(QStringLiteral("Arial"), 14, true, false, false, false);
  g_fonts->Add(QStringLiteral("Arial"), 20, false, true, true, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString html = rivadov::MarkupToHtml(markup, *g_fonts, g_fonts->DefaultFont(), QColor(0x33, 0x33, 0x33));
  FUZZ_CHECK(html.startsWith(QStringLiteral("<html>")) && html.endsWith(QStringLiteral("</html>")));
  const QString plain = rivadov::MarkupToPlainText(markup);
  FUZZ_CHECK(plain.size() <= markup.size());
  return 0;
}
