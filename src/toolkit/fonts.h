// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fonts of a layout file: numbered 0, 1, 2, ... in file order; controls name them
// by number. Sizes are pixel sizes. One font may be the default of the file.

#include <QFont>
#include <QString>

#include <vector>

namespace rivadov {

class FontTable {
 public:
  void Add(const QString& family, int pixel_size, bool bold, bool italic, bool underline,
           bool is_default);
  int Count() const { return static_cast<int>(fonts_.size()); }
  bool Has(int index) const { return index >= 0 && index < Count(); }
  // The font with that number; the default font for -1 or an unknown number.
  QFont Font(int index) const;
  QFont DefaultFont() const;

 private:
  std::vector<QFont> fonts_;
  int default_ = -1;
};

// Maps the layouts' Chinese face names ("宋体", "SimSun") and "Arial" to installed
// faces when they are missing. Runs once; needs a QGuiApplication.
void InstallFontSubstitutes();

}  // namespace rivadov
