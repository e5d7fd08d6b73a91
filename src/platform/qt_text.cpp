// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt_text.h"

#include "platform/codepage.h"

namespace rivadov {

QString FromAnsi(const std::string& ansi) { return QString::fromStdU16String(AnsiToUtf16(ansi)); }

std::string ToAnsi(const QString& text) { return Utf16ToAnsi(text.toStdU16String()); }

}  // namespace rivadov
