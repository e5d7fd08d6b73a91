// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Texts at the Qt boundary: the program's ANSI texts to and from QString (the
// settings store, the windows).
#pragma once

#include <QString>

#include <string>

namespace rivadov {

QString FromAnsi(const std::string& ansi);
std::string ToAnsi(const QString& text);

}  // namespace rivadov
