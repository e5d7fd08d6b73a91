// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Texts at the Qt boundary: the program's texts to and from QString (the
// settings store, the windows).
#pragma once

#include <QString>

#include <string>

namespace rivadov {

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

}  // namespace rivadov
