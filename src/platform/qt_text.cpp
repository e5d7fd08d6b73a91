// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt_text.h"

#include "platform/codepage.h"

namespace rivadov {

QString ToQString(const std::string& text) { return QString::fromStdU16String(Utf8ToUtf16(text)); }

std::string FromQString(const QString& text) { return Utf16ToUtf8(text.toStdU16String()); }

}  // namespace rivadov
