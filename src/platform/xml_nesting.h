// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How deeply the elements of an XML text nest, measured before the text is read.
//
// The program reads its XML files (language packs, layouts) with TinyXML, which
// descends one call per element level: a file nested tens of thousands of levels
// deep overflows the stack. XmlNestingDepth walks the text the way TinyXML reads
// it in UTF-8 mode (the same tags, quotes, comments, CDATA sections and UTF-8
// sequences), without recursion and without building anything, so a caller can
// refuse such a file first. Where TinyXML would stop at an error the walk may go
// on; it never counts less than TinyXML would descend.
#pragma once

#include <string_view>

namespace rivadov {

// The deepest element nesting any XML file of the program may have; the real
// ones stay below ten levels.
inline constexpr int kXmlNestingLimit = 256;

// The deepest element level that reading `text` reaches (0 for no element, 1 for
// a root without children). Stops counting once it passes `stopAbove`. The text
// ends at its end; a NUL byte inside ends it where TinyXML stops at one.
int XmlNestingDepth(std::string_view text, int stopAbove = kXmlNestingLimit);

// True when reading `text` goes no deeper than kXmlNestingLimit levels.
inline bool XmlNestingWithinLimit(std::string_view text) {
  return XmlNestingDepth(text, kXmlNestingLimit) <= kXmlNestingLimit;
}

}  // namespace rivadov
