// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xml_nesting.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace rivadov {
namespace {

// Bytes in a UTF-8 sequence by its lead byte, as TinyXML steps through text and
// quoted values: 2 for C2..DF, 3 for E0..EF, 4 for F0..F4, else 1. TinyXML takes
// the whole step even over a '<', a quote or a NUL that follows a lead byte.
int SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Walks the text as TinyXML's parser does, one state per parser function; the
// element recursion of the parser is the `depth_` counter here. Each step
// returns false where the parser would give up (an error, or the end of the
// text), and the walk ends there.
class NestingWalk {
 public:
  NestingWalk(std::string_view text, int stopAbove) : text_(text), stopAbove_(stopAbove) {}

  int Run() {
    SkipWhiteSpace();
    while (!AtEnd()) {
      if (depth_ > 0) {
        if (!ElementContentStep()) break;
      } else {
        // At the top only markup is read; text there ends the document.
        if (At(pos_) != '<' || !MarkupStep()) break;
      }
      if (deepest_ > stopAbove_) break;
      SkipWhiteSpace();
    }
    return deepest_;
  }

 private:
  // The byte at `i`; past the end of the text, NUL.
  unsigned char At(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }
  bool AtEnd() const { return At(pos_) == 0; }

  static bool IsWhiteSpace(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
  static bool IsNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }
  static bool IsNameChar(unsigned char c) {
    return c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
  }

  bool LooksAt(const char* tag, bool ignoreCase = false) const {
    for (size_t i = 0; tag[i]; ++i) {
      unsigned char c = At(pos_ + i);
      unsigned char t = static_cast<unsigned char>(tag[i]);
      if (c == 0) return false;
      if (ignoreCase && c < 128) c = static_cast<unsigned char>(std::tolower(c));
      if (c != t) return false;
    }
    return true;
  }

  // White space, and the byte order mark EF BB BF (and EF BF BE, EF BF BF)
  // anywhere, as TinyXML skips them.
  void SkipWhiteSpace() {
    while (!AtEnd()) {
      if (At(pos_) == 0xEF && ((At(pos_ + 1) == 0xBB && At(pos_ + 2) == 0xBF) ||
                               (At(pos_ + 1) == 0xBF && (At(pos_ + 2) == 0xBE || At(pos_ + 2) == 0xBF)))) {
        pos_ += 3;
      } else if (IsWhiteSpace(At(pos_))) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // A name: a letter, '_' or any byte from 127 up, then those, digits and "-.:".
  bool SkipName() {
    if (!IsNameStart(At(pos_))) return false;
    while (IsNameChar(At(pos_))) ++pos_;
    return true;
  }

  // Text up to `end`, stepping over whole UTF-8 sequences; past `end` after.
  // Entities need no stepping of their own: the ones TinyXML accepts hold only
  // ASCII letters, digits, '#' and ';'.
  bool SkipTextTo(char end) {
    while (!AtEnd() && At(pos_) != static_cast<unsigned char>(end)) pos_ += SequenceLength(At(pos_));
    if (AtEnd()) return false;
    ++pos_;
    return !AtEnd();
  }

  // In an element, after skipped white space: text, an end tag or markup.
  bool ElementContentStep() {
    if (At(pos_) != '<') {
      while (!AtEnd() && At(pos_) != '<') pos_ += SequenceLength(At(pos_));
      return !AtEnd();
    }
    if (At(pos_ + 1) == '/') {
      // The end tag: "</" name, white space, '>'. TinyXML also wants the name of
      // the open element; taking any name only lets the walk go on further.
      pos_ += 2;
      while (IsNameChar(At(pos_))) ++pos_;
      SkipWhiteSpace();
      if (At(pos_) != '>') return false;
      ++pos_;
      --depth_;
      return true;
    }
    return MarkupStep();
  }

  // At '<': what TinyXML's Identify chooses, and that node read whole.
  bool MarkupStep() {
    if (LooksAt("<?xml", true)) return Declaration();
    if (LooksAt("<!--")) return SkipPast(4, "-->");
    if (LooksAt("<![CDATA[")) return SkipPast(9, "]]>") && !AtEnd();
    if (LooksAt("<!") || !IsNameStart(At(pos_ + 1))) {
      // Anything else TinyXML does not know runs to the next '>'.
      ++pos_;
      while (!AtEnd() && At(pos_) != '>') ++pos_;
      if (!AtEnd()) ++pos_;
      return true;
    }
    return StartTag();
  }

  bool SkipPast(size_t opening, const char* closing) {
    pos_ += opening;
    while (!AtEnd() && !LooksAt(closing)) ++pos_;
    if (AtEnd()) return false;
    pos_ += std::strlen(closing);
    return true;
  }

  // "<?xml", then version, encoding and standalone as attributes; anything else
  // up to white space or '>'.
  bool Declaration() {
    pos_ += 5;
    while (!AtEnd()) {
      if (At(pos_) == '>') {
        ++pos_;
        return true;
      }
      SkipWhiteSpace();
      if (AtEnd()) return false;
      if (LooksAt("version", true) || LooksAt("encoding", true) || LooksAt("standalone", true)) {
        if (!Attribute()) return false;
      } else {
        while (!AtEnd() && At(pos_) != '>' && !IsWhiteSpace(At(pos_))) ++pos_;
      }
    }
    return false;
  }

  // name = "value", name = 'value' or name = value.
  bool Attribute() {
    SkipWhiteSpace();
    if (AtEnd() || !SkipName() || AtEnd()) return false;
    SkipWhiteSpace();
    if (At(pos_) != '=') return false;
    ++pos_;
    SkipWhiteSpace();
    if (AtEnd()) return false;
    const unsigned char c = At(pos_);
    if (c == '"' || c == '\'') {
      ++pos_;
      return SkipTextTo(static_cast<char>(c));
    }
    while (!AtEnd() && !IsWhiteSpace(At(pos_)) && At(pos_) != '/' && At(pos_) != '>') {
      if (At(pos_) == '"' || At(pos_) == '\'') return false;
      ++pos_;
    }
    return true;
  }

  // '<' name, attributes, then "/>" (an empty element) or '>' (one level down).
  bool StartTag() {
    // TinyXML keeps an element it began even when its tag then fails.
    if (depth_ + 1 > deepest_) deepest_ = depth_ + 1;
    ++pos_;
    SkipWhiteSpace();
    if (!SkipName() || AtEnd()) return false;
    for (;;) {
      SkipWhiteSpace();
      if (AtEnd()) return false;
      if (At(pos_) == '/') {
        ++pos_;
        if (At(pos_) != '>') return false;
        ++pos_;
        return true;
      }
      if (At(pos_) == '>') {
        ++pos_;
        ++depth_;
        return true;
      }
      if (!Attribute() || AtEnd()) return false;
    }
  }

  std::string_view text_;
  int stopAbove_;
  size_t pos_ = 0;
  int depth_ = 0;
  int deepest_ = 0;
};

}  // namespace

int XmlNestingDepth(std::string_view text, int stopAbove) { return NestingWalk(text, stopAbove).Run(); }

}  // namespace rivadov
