// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/page_charset.h"

#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/codepage.h"

namespace rivadov {
namespace {

// Each byte goes through unsigned char first, so a byte above 127 never reaches std::tolower as a
// negative value.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips spaces, tabs and both kinds of quote from each end, so ` "utf-8" ` and `'gbk'` compare
// the same as the bare labels.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '"' || text.front() == '\''))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '"' || text.back() == '\''))
    text.remove_suffix(1);
  return text;
}

// The value of "charset=" in a Content-Type or a meta's content, if any.
std::optional<std::string> CharsetParameter(std::string_view lowered) {
  // Only the first "charset" in the text is examined. Example: for "text/html; charset=\"UTF-8\""
  // (lowered), the scan skips the blanks, the '=' and the quote, and the value stops at the
  // closing quote, giving "utf-8".
  const size_t at = lowered.find("charset");
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + 7;
  while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '\t')) ++i;
  // When the first "charset" is not followed by '=' after blanks, the result is nothing, even if a
  // later "charset=" appears.
  if (i >= lowered.size() || lowered[i] != '=') return std::nullopt;
  ++i;
  while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '\t' || lowered[i] == '"' || lowered[i] == '\''))
    ++i;
  size_t end = i;
  while (end < lowered.size() && std::string_view(";\"' \t>/").find(lowered[end]) == std::string_view::npos) ++end;
  // An empty value, as in "charset=;", counts as no charset at all.
  if (end == i) return std::nullopt;
  return std::string(lowered.substr(i, end - i));
}

// A <meta charset> or <meta http-equiv="Content-Type" content="...charset=...">
// in the first 1,024 bytes.
std::optional<std::string> MetaCharset(std::string_view bytes) {
  // Only the first 1,024 bytes are lowered and searched, so a meta tag that begins past that point
  // is never seen.
  const std::string head = Lower(bytes.substr(0, 1024));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t close = head.find('>', at);
    // A tag with no '>' in the window runs to the end of the window.
    const std::string_view tag = std::string_view(head).substr(at, close == std::string::npos ? std::string::npos : close - at);
    // The first meta tag that yields a charset wins, and any later ones are ignored.
    if (auto label = CharsetParameter(tag)) return label;
  }
  return std::nullopt;
}

// Gives "" when the detector cannot be created, when it rejects the data, or when it names no
// charset; the detector is freed in each case except the first.
std::string Detected(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  if (!detector) return {};
  std::string name;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector);
    const char* found = uchardet_get_charset(detector);
    name = found ? found : "";
  }
  uchardet_delete(detector);
  return name;
}

}  // namespace

std::string EncodingOfLabel(std::string_view label) {
  const std::string l = Lower(TrimBlanks(label));
  if (l.empty()) return {};
  struct Group {
    const char* name;
    std::initializer_list<const char*> labels;
  };
  // The table is built once; lookup is a linear scan for an exact match against the lowered,
  // trimmed label.
  static const Group kGroups[] = {
      {"UTF-8", {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"}},
      {"GB18030", {"gb18030", "gbk", "gb2312", "chinese", "csgb2312", "csiso58gb231280", "gb_2312", "gb_2312-80",
                   "iso-ir-58", "x-gbk", "cp936", "windows-936", "euc-cn"}},
      {"WINDOWS-1252", {"windows-1252", "latin1", "iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "l1", "ascii",
                        "us-ascii", "cp1252", "cp819", "ibm819", "iso-ir-100", "x-cp1252", "ansi_x3.4-1968",
                        "csisolatin1", "iso_8859-1:1987"}},
      {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {"CP932", {"shift_jis", "shift-jis", "sjis", "ms_kanji", "ms932", "windows-31j", "x-sjis", "csshiftjis"}},
      {"EUC-JP", {"euc-jp", "cseucpkdfmtjapanese", "x-euc-jp"}},
      {"ISO-2022-JP", {"iso-2022-jp", "csiso2022jp"}},
      {"CP949", {"euc-kr", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949", "cseuckr",
                 "csksc56011987", "iso-ir-149", "korean", "uhc"}},
      {"ISO-8859-2", {"iso-8859-2", "latin2", "l2", "iso8859-2", "iso_8859-2"}},
      {"WINDOWS-1250", {"windows-1250", "cp1250", "x-cp1250"}},
      {"WINDOWS-1251", {"windows-1251", "cp1251", "x-cp1251"}},
      {"WINDOWS-1256", {"windows-1256", "cp1256", "x-cp1256"}},
      {"ISO-8859-6", {"iso-8859-6", "arabic", "iso8859-6", "iso_8859-6"}},
      {"KOI8-R", {"koi8-r", "koi8", "koi", "cskoi8r"}},
      {"UTF-16LE", {"utf-16le", "utf-16", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2", "unicodefeff"}},
      {"UTF-16BE", {"utf-16be", "unicodefffe"}},
  };
  for (const Group& g : kGroups)
    for (const char* known : g.labels)
      if (l == known) return g.name;
  // An unknown label comes back upper-cased so that iconv can still try it. Example: " Koi8-U "
  // gives "KOI8-U".
  std::string upper(l);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string PageEncoding(std::string_view bytes, std::string_view contentType) {
  // The Content-Type charset is checked before any byte order mark, so a header charset overrides
  // a BOM. Example: "text/html; Charset=GB2312" gives "gb2312", which maps to "GB18030".
  if (auto label = CharsetParameter(Lower(contentType)); label && !EncodingOfLabel(*label).empty())
    return EncodingOfLabel(*label);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
  if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  // A meta charset is consulted only when neither the header nor a byte order mark decided the
  // encoding.
  if (auto label = MetaCharset(bytes)) {
    std::string name = EncodingOfLabel(*label);
    // A page that reached a meta tag is no UTF-16 text: the label means UTF-8.
    if (name == "UTF-16LE" || name == "UTF-16BE") name = "UTF-8";
    if (!name.empty()) return name;
  }
  // Pure ASCII is well-formed UTF-8, so a page with no declaration and no bytes above 127 is read
  // as UTF-8 before the detector is ever asked.
  if (IsValidUtf8(bytes)) return "UTF-8";
  std::string detected = EncodingOfLabel(Detected(bytes));
  // The bytes are known to be malformed UTF-8 at this point, so a detector answer of "UTF-8" or ""
  // falls through to windows-1252.
  if (!detected.empty() && detected != "UTF-8") return detected;
  return "WINDOWS-1252";
}

std::string PageTextToUtf8(std::string_view bytes, std::string_view contentType) {
  const std::string encoding = PageEncoding(bytes, contentType);
  if (encoding == "UTF-8") {
    // Only a UTF-8 byte order mark is dropped here; ToValidUtf8 then replaces any malformed
    // sequence.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return ToValidUtf8(bytes);
  }
  // A UTF-16 byte order mark is removed only when it agrees with the chosen encoding. Example: a
  // header saying utf-16be on bytes that begin FF FE keeps those two bytes and converts them as
  // text.
  if ((encoding == "UTF-16LE" && bytes.substr(0, 2) == "\xFF\xFE") ||
      (encoding == "UTF-16BE" && bytes.substr(0, 2) == "\xFE\xFF"))
    bytes.remove_prefix(2);
  // An encoding iconv does not know leaves the bytes as they are, made valid.
  return ToValidUtf8(ConvertEncoding(bytes, encoding.c_str(), "UTF-8"));
}

}  // namespace rivadov
