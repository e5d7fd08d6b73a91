// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Quoted strings as the program writes them: a JSON string literal for UTF-8
// text, and the escapes it shares with a string as Lua writes it (the script
// trace's arguments).
#pragma once

#include <string>

namespace rivadov {

// How a quoted string writes a control character other than \n, \r and \t.
enum class ControlEscape {
  kJson,  // \u001f (DEL stays as it is)
  kLua,   // \31, and DEL as \127
};

// Appends the byte `c` of a quoted string: '"' and '\' after a backslash,
// \n, \r and \t as such, the other control characters as `style` writes
// them, and every other byte as it is (UTF-8 passes through whole).
void AppendEscapedByte(std::string& out, unsigned char c, ControlEscape style);

// The JSON string literal of `utf8`, quotes included.
std::string JsonString(const std::string& utf8);

}  // namespace rivadov
