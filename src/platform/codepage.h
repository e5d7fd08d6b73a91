// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Text encodings and the conversions between them.
//
// Inside the program every text is a std::string of UTF-8. Another encoding
// appears only where text enters or leaves: GBK at the boundary of a site
// script that does not declare itself UTF-8, a page in the character set it
// declares, the terminal of a locale that is not UTF-8, the UTF-16 log.
// Characters the target cannot hold, and malformed input, become "?" (UTF-8
// made valid turns each bad byte into U+FFFD instead).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rivadov {

// The encoding of a site script's strings (and so of its own text functions).
enum class TextEncoding { kUtf8, kGbk };

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// Text the program holds to a script's encoding and back (GBK with the "?"
// rule; UTF-8 as it is).
std::string ToScriptEncoding(std::string_view utf8, TextEncoding encoding);
std::string FromScriptEncoding(std::string_view text, TextEncoding encoding);

// An address a GBK script gave, as the program holds it: the part before "?"
// converted to UTF-8, the query's bytes above 0x7F percent-encoded as they are
// (as a browser sends the query of a GBK page).
std::string GbkAddressToUtf8(std::string_view address);

// UTF-8 <-> UTF-16; malformed UTF-8 gives "?" per bad byte, a lone surrogate
// gives "?".
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Pure ASCII is.
bool IsValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8 character
// replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// True when the byte starts a double-byte GBK character.
bool IsGbkLeadByte(unsigned char byte);

// Byte length of the character that starts at text[pos] in the encoding: 2 for
// a GBK lead byte with a trail byte after it, the sequence length in UTF-8 (a
// sequence cut short counts as far as it goes), otherwise 1. pos < text.size().
std::size_t CharLength(std::string_view text, std::size_t pos, TextEncoding encoding = TextEncoding::kUtf8);

// Converts between two iconv encodings with the "?" rule (used for the terminal).
std::string ConvertEncoding(std::string_view input, const char* from, const char* to);

}  // namespace rivadov
