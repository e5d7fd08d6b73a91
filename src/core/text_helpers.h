// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by the script functions and the engine. All take and
// return byte strings in one encoding (UTF-8, the program's own, unless told
// otherwise: a site script's text functions work in the script's encoding) and
// step over its characters as units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace rivadov {

// Removes space, tab, LF, VT, FF and CR from the end, then from the start.
std::string TrimText(std::string_view text, TextEncoding encoding = TextEncoding::kUtf8);

// Makes a text usable as a file or folder name: removes CR, LF, tab, \ / : * ? " < > |,
// then trailing full stops, then white space at both ends.
std::string FilterInvalidFileName(std::string_view text, TextEncoding encoding = TextEncoding::kUtf8);
// The same for the names the program gives its own folders and files (album
// folders, pictures): the control characters the filter leaves (below 0x20
// and 0x7F) become a space first, so a title a page wrote can never put an
// escape sequence or a bell into a file name.
std::string ProgramFileName(std::string_view text);

// Replaces the thirteen entities in their fixed order ("&amp;" first).
std::string UnescapeXml(std::string_view text);

// Each byte >= 0x80 becomes "%XX" (upper case); every other byte is kept.
std::string EncodeUrlGbk(std::string_view text);
// The same over the UTF-8 form of the text.
std::string EncodeUrlUtf8(std::string_view text, TextEncoding encoding = TextEncoding::kUtf8);

// Decodes JSON string escapes. In UTF-8 a surrogate pair of \uXXXX units
// becomes one character (a lone surrogate U+FFFD); in GBK each unit is
// converted alone (a character GBK lacks, and a surrogate, become "?").
std::string UnescapeUnicode(std::string_view text, TextEncoding encoding = TextEncoding::kUtf8);

// Splits at any of the delimiter characters (double-byte aware); no empty pieces.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters,
                                   TextEncoding encoding = TextEncoding::kUtf8);

// 0-based position of the last occurrence of a single-byte character, stepping
// over double-byte characters (a trail byte never matches).
std::optional<std::size_t> ReverseFindChar(std::string_view text, char ch,
                                           TextEncoding encoding = TextEncoding::kUtf8);

// Position of the first occurrence of `needle` at a character boundary.
std::optional<std::size_t> FindText(std::string_view text, std::string_view needle, std::size_t from = 0,
                                    TextEncoding encoding = TextEncoding::kUtf8);

// Upper-case hexadecimal MD5 digest (32 digits).
std::string Md5Hex(std::string_view bytes);

// A number truncated toward zero to a 32-bit signed whole number (NaN gives 0,
// values beyond the range give its ends).
std::int32_t TruncateToInt32(double value);

// Whole seconds below 60 as "%ds", below 3600 as "%02d:%02d", else "%02d:%02d:%02d".
std::string ElapsedTimeText(std::int64_t seconds);

// Whether two texts are equal when the letters A to Z count as a to z (bytes
// above 127, as in double-byte characters, compare as they are).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Cuts a text at its first NUL byte.
inline std::string_view CutAtNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace rivadov
