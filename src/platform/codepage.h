// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's 8-bit code page ("ANSI") and every conversion to and from it.
//
// Inside the program every text is a std::string of ANSI bytes. The code page is
// GBK unless the environment variable RIVADOV_CODEPAGE names another iconv
// encoding. Characters the target cannot hold, and malformed input, become "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rivadov {

// The iconv name of the ANSI code page in use ("GBK" by default).
std::string AnsiCodePageName();

// Selects another ANSI code page (tests; start-up reads RIVADOV_CODEPAGE on first use).
void SetAnsiCodePage(const std::string& iconvName);

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// UTF-8 <-> UTF-16 without the code page; malformed UTF-8 gives "?" per bad byte,
// a lone surrogate gives "?".
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Pure ASCII is.
bool IsValidUtf8(std::string_view text);

// True when the byte starts a double-byte character in the ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);

// Byte length of the character that starts at text[pos]: 2 for a lead byte that
// has a trail byte after it on double-byte code pages, the sequence length on
// UTF-8, otherwise 1. pos must be < text.size().
std::size_t AnsiCharLength(std::string_view text, std::size_t pos);

// Converts between two iconv encodings with the "?" rule (used for the terminal).
std::string ConvertEncoding(std::string_view input, const char* from, const char* to);

}  // namespace rivadov
