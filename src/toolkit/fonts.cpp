// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace rivadov {

// A pixel size of zero or less becomes 12. When several fonts are flagged as default, the last one
// added wins, because default_ is overwritten each time.
void FontTable::Add(const QString& family, int pixel_size, bool bold, bool italic,
                    bool underline, bool is_default) {
  QFont font(family);
  font.setPixelSize(pixel_size > 0 ? pixel_size : 12);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStyleStrategy(QFont::PreferAntialias);
  fonts_.push_back(font);
  if (is_default) default_ = Count() - 1;
}

QFont FontTable::Font(int index) const {
  if (Has(index)) return fonts_[static_cast<size_t>(index)];
  return DefaultFont();
}

// When the table has no default, because it is empty or no font was flagged, a 12-pixel SimSun is
// returned instead.
QFont FontTable::DefaultFont() const {
  if (Has(default_)) return fonts_[static_cast<size_t>(default_)];
  QFont font(QStringLiteral("SimSun"));
  font.setPixelSize(12);
  return font;
}

void InstallFontSubstitutes() {
  // The static flag makes every call after the first return at once.
  static bool done = false;
  if (done) return;
  done = true;
  const QStringList installed = QFontDatabase::families();
  // Returns every candidate that is installed, kept in candidate order, so earlier names come
  // first in the substitution list.
  auto first_installed = [&installed](const QStringList& candidates) {
    QStringList found;
    for (const QString& c : candidates) {
      if (installed.contains(c, Qt::CaseInsensitive)) found << c;
    }
    return found;
  };
  const QStringList cjk = first_installed(
      {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
       QStringLiteral("Noto Sans SC"), QStringLiteral("Droid Sans Fallback")});
  const QStringList latin = first_installed(
      {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
       QStringLiteral("Nimbus Sans")});
  for (const QString& face : {QStringLiteral("宋体"), QStringLiteral("SimSun")}) {
    // A face is substituted only when it is not installed itself and at least one CJK candidate
    // is.
    if (!installed.contains(face, Qt::CaseInsensitive) && !cjk.isEmpty()) {
      QFont::insertSubstitutions(face, cjk);
    }
  }
  if (!installed.contains(QStringLiteral("Arial"), Qt::CaseInsensitive)) {
    // Latin text in Arial's stead, Chinese text from a CJK face.
    QFont::insertSubstitutions(QStringLiteral("Arial"), latin + cjk);
  }
}

}  // namespace rivadov
