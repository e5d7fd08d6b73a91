// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_helpers.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/codepage.h"

namespace rivadov {
namespace {

// Only ASCII space and the control range from tab to CR count as white space; no multibyte space
// is recognised.
bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsSpaceUnit(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes below 0x80, spaces and reserved URL characters included, pass through untouched, so "a
// b\xC3\xA9" gives "a b%C3%A9".
std::string PercentEscapeHighBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

// Builds the result in a second string rather than in place, so text produced by a replacement is
// never searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
}

}  // namespace

// Only single-byte characters can be white space, so a double-byte character is never trimmed; the
// kept range runs from the first non-space character to the end of the last one, e.g. "  ab \t"
// gives "ab".
std::string TrimText(std::string_view text, TextEncoding encoding) {
  size_t first = std::string_view::npos, end = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i, encoding);
    if (!(n == 1 && IsSpaceByte(text[i]))) {
      if (first == std::string_view::npos) first = i;
      end = i + n;
    }
    i += n;
  }
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, end - first));
}

// Works on UTF-16 units so each removed character is matched whole, never as a trail byte of a
// double-byte character; one pass is made per removed character.
std::string FilterInvalidFileName(std::string_view text, TextEncoding encoding) {
  if (text.empty()) return {};
  std::u16string wide = Utf8ToUtf16(FromScriptEncoding(text, encoding));
  static const char16_t kRemoved[] = u"\r\n\t\\/:*?\"<>|";
  for (const char16_t* r = kRemoved; *r; ++r) {
    std::u16string kept;
    kept.reserve(wide.size());
    for (char16_t c : wide)
      if (c != *r) kept += c;
    wide.swap(kept);
  }
  while (!wide.empty() && wide.back() == u'.') wide.pop_back();
  while (!wide.empty() && IsSpaceUnit(wide.back())) wide.pop_back();
  // Full stops are cut before trailing spaces, so "name. " keeps its dot and becomes "name.",
  // while "name ." becomes "name"; leading spaces go last.
  size_t start = 0;
  while (start < wide.size() && IsSpaceUnit(wide[start])) ++start;
  // The filtered text is converted back to the caller's encoding.
  return ToScriptEncoding(Utf16ToUtf8(std::u16string_view(wide).substr(start)), encoding);
}

std::string ProgramFileName(std::string_view text) {
  std::string spaced(text);
  // In UTF-8 and in GBK a byte below 0x20 is never part of a
  // double-byte character: these are control characters wherever they stand.
  for (char& c : spaced) {
    const auto u = static_cast<unsigned char>(c);
    // CR, LF and tab are left for FilterInvalidFileName, which removes them instead of turning
    // them into spaces.
    if ((u < 0x20 && c != '\r' && c != '\n' && c != '\t') || u == 0x7F) c = ' ';
  }
  // Runs with the filter's default encoding, UTF-8.
  return FilterInvalidFileName(spaced);
}

std::string UnescapeXml(std::string_view text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},  {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}, {"&copy;", " "},
      {"&reg;", " "}, {"&#47;", "/"}, {"&#60;", "<"}, {"&#62;", ">"},   {"&#38;", "&"},  {"&#039;", "'"},
  };
  std::string out(text);
  // Applied in table order, each over the whole text: "&amp;" goes first, so "&amp;lt;" becomes
  // "&lt;" and then "<".
  for (const auto& [entity, replacement] : kEntities) ReplaceAll(out, entity, replacement);
  return out;
}

// The bytes are escaped as they stand, with no conversion to another encoding.
std::string EncodeUrlGbk(std::string_view text) { return PercentEscapeHighBytes(text); }

std::string EncodeUrlUtf8(std::string_view text, TextEncoding encoding) {
  return PercentEscapeHighBytes(FromScriptEncoding(text, encoding));
}

std::string UnescapeUnicode(std::string_view text, TextEncoding encoding) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = CharLength(text, i, encoding);
    // Multibyte characters are copied whole, so a trail byte equal to '\\' never starts an escape.
    if (n > 1 || text[i] != '\\') {
      out.append(text, i, n);
      i += n;
      continue;
    }
    if (i + 1 >= text.size()) {  // a backslash at the end stays
      out += '\\';
      break;
    }
    char next = text[i + 1];
    switch (next) {
      case '"': case '/': case '\\': out += next; i += 2; continue;
      case 'b': out += '\b'; i += 2; continue;
      case 'f': out += '\f'; i += 2; continue;
      case 'n': out += '\n'; i += 2; continue;
      case 'r': out += '\r'; i += 2; continue;
      case 't': out += '\t'; i += 2; continue;
      case 'u': {
        unsigned unit = 0;
        for (size_t k = 0; k < 4; ++k) {
          int v = i + 2 + k < text.size() ? HexValue(text[i + 2 + k]) : -1;
          // Returns what was decoded so far; everything from the broken escape on is dropped.
          if (v < 0) return out;  // a broken escape ends the conversion
          unit = unit * 16 + static_cast<unsigned>(v);
        }
        i += 6;
        if (unit == 0) continue;
        if (encoding == TextEncoding::kGbk) {
          // Each unit is converted on its own, so a surrogate pair is never combined in GBK.
          out += Utf8ToGbk(Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(unit))));
          continue;
        }
        std::u16string units(1, static_cast<char16_t>(unit));
        // A high surrogate takes the low one of the escape right after it.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 6 <= text.size() && text[i] == '\\' && text[i + 1] == 'u') {
          unsigned low = 0;
          bool hex = true;
          for (size_t k = 0; k < 4 && hex; ++k) {
            const int v = HexValue(text[i + 2 + k]);
            hex = v >= 0;
            low = low * 16 + static_cast<unsigned>(v);
          }
          // When the following escape is not a low surrogate it stays in place and is decoded on
          // its own.
          if (hex && low >= 0xDC00 && low < 0xE000) {
            units += static_cast<char16_t>(low);
            i += 6;
          }
        }
        // A high surrogate without its partner, or a stray low surrogate, gives the three UTF-8
        // bytes of U+FFFD.
        if (units.size() == 1 && unit >= 0xD800 && unit < 0xE000) out += "\xEF\xBF\xBD";  // a lone surrogate
        else out += Utf16ToUtf8(units);
        continue;
      }
      default:
        // So "\x" stays "\x".
        out += '\\';  // kept; the next character is processed normally
        ++i;
        continue;
    }
  }
  return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters, TextEncoding encoding) {
  std::vector<std::string_view> delims;
  // Delimiters are cut into whole characters, so a double-byte delimiter matches only as a whole
  // character and its bytes never match alone.
  for (size_t i = 0; i < delimiters.size();) {
    size_t n = CharLength(delimiters, i, encoding);
    delims.push_back(delimiters.substr(i, n));
    i += n;
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i, encoding);
    std::string_view ch = text.substr(i, n);
    bool isDelim = false;
    for (std::string_view d : delims)
      if (d == ch) isDelim = true;
    if (isDelim) {
      // Adjacent delimiters and delimiters at either end give no empty piece: "a,,b," split at ","
      // gives {"a", "b"}.
      if (i > start) pieces.emplace_back(text.substr(start, i - start));
      start = i + n;
    }
    i += n;
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::optional<std::size_t> ReverseFindChar(std::string_view text, char ch, TextEncoding encoding) {
  // In GBK a lead byte is never a whole single-byte character, so such a search finds nothing.
  if (encoding == TextEncoding::kGbk && IsGbkLeadByte(static_cast<unsigned char>(ch)))
    return std::nullopt;
  std::optional<std::size_t> last;
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i, encoding);
    // Scans forward and keeps the last match, because scanning backwards cannot tell lead bytes
    // from trail bytes.
    if (n == 1 && text[i] == ch) last = i;
    i += n;
  }
  return last;
}

std::optional<std::size_t> FindText(std::string_view text, std::string_view needle, std::size_t from,
                                    TextEncoding encoding) {
  // An empty needle is found at `from` itself whenever `from` is within the text, character
  // boundary or not.
  if (needle.empty()) return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
  for (size_t i = 0; i < text.size();) {
    // Only character starts at or after `from` are tried; compare shortens the span at the text's
    // end, so a needle running past it does not match.
    if (i >= from && text.compare(i, needle.size(), needle) == 0) return i;
    i += CharLength(text, i, encoding);
  }
  return std::nullopt;
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Digest failure gives an empty string.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // The range is checked in double before the cast, because casting an out-of-range double to
  // int32 is undefined behaviour; 3e9 gives 2147483647, and -2.7 gives -2.
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

std::string ElapsedTimeText(std::int64_t seconds) {
  // A negative count shows as "0s".
  if (seconds < 0) seconds = 0;
  char buf[64];
  // For example, 59 gives "59s", 61 gives "01:01" and 3725 gives "01:02:05"; hours above 99 simply
  // take more digits.
  if (seconds < 60) std::snprintf(buf, sizeof buf, "%ds", static_cast<int>(seconds));
  else if (seconds < 3600) std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  else
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters are folded; no locale is consulted.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace rivadov
