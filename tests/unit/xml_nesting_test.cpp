// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/xml_nesting.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <random>
#include <string>

namespace rivadov {
namespace {

// How deep TinyXML nests the elements it builds from `text` (read in UTF-8 mode
// as the program reads its files); `error` says whether it gave up on the way.
int TinyXmlDepth(const std::string& text, bool* error) {
  // Four NULs after the text: TinyXML steps over a whole UTF-8 sequence from its
  // lead byte, even past the end.
  const std::string padded = text + std::string(4, '\0');
  TiXmlDocument doc;
  doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
  *error = doc.Error();
  struct Walk {
    static int Depth(const TiXmlNode* node) {
      int deepest = 0;
      for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        if (child->ToElement()) deepest = std::max(deepest, 1 + Depth(child));
      return deepest;
    }
  };
  return Walk::Depth(&doc);
}

std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

TEST(XmlNesting, CountsElementLevelsAsTinyXmlReadsThem) {
  const struct {
    const char* name;
    std::string text;
    int depth;
  } cases[] = {
      {"nothing", "", 0},
      {"text only", "just text", 0},
      {"an empty root", "<a/>", 1},
      {"a child", "<?xml version=\"1.0\"?>\n<a x='1'>t<b/>t</a>", 2},
      {"three levels", "<a><b><c>t</c></b></a>", 3},
      {"a quoted value holds markup", "<a x=\"></a>\"><b></b></a>", 2},
      {"a comment holds markup", "<a><!-- <b><c><d> --><e/></a>", 2},
      {"a CDATA section holds markup", "<a><![CDATA[<b><c>]]><e/></a>", 2},
      {"a lead byte swallows the end tag's '<'", "<a>\xE4</a><b><c></c></b></a>", 3},
      {"a byte order mark inside is white space", "<a>\xEF\xBB\xBF<b/></a>", 2},
      {"a quoted '>' in the declaration", "<?xml version=\"> <b c=\" ?><d><d><d></d></d></d>", 3},
      {"a document type ends at its first '>'", "<!DOCTYPE x [ <!ENTITY y \"z\"> ]><a/>", 0},
      {"a NUL ends the text", std::string("<a><b>\0<c><d>", 13), 2},
      {"a NUL right after a lead byte does not", std::string("<a>\xE4\0x<b><c>", 12), 3},
      {"the same name closes any level", Nested(5), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlNestingDepth(c.text), c.depth);
    bool error = false;
    EXPECT_EQ(TinyXmlDepth(c.text, &error), c.depth);
  }
}

TEST(XmlNesting, TheLimitIsKeptAndCountingStopsPastIt) {
  EXPECT_TRUE(XmlNestingWithinLimit(Nested(kXmlNestingLimit)));
  EXPECT_FALSE(XmlNestingWithinLimit(Nested(kXmlNestingLimit + 1)));
  EXPECT_EQ(XmlNestingDepth(Nested(50000)), kXmlNestingLimit + 1);
  EXPECT_EQ(XmlNestingDepth(Nested(50000), 10), 11);
  // Empty elements side by side never add up.
  std::string flat = "<a>";
  for (int i = 0; i < 50000; ++i) flat += "<b/><c></c>";
  EXPECT_TRUE(XmlNestingWithinLimit(flat + "</a>"));
}

// Every byte after a '<a>': the walk steps over UTF-8 sequences exactly as TinyXML does.
TEST(XmlNesting, EveryByteStepsAsInTinyXml) {
  for (int b = 1; b < 256; ++b) {
    const std::string text = "<a>" + std::string(1, static_cast<char>(b)) + "</a><b><c></c></b><d/>";
    bool error = false;
    const int expected = TinyXmlDepth(text, &error);
    EXPECT_EQ(XmlNestingDepth(text), expected) << "byte " << b;
  }
}

// Random texts made of the pieces TinyXML treats specially: the walk never
// counts less than TinyXML nests, and counts the same when TinyXML read the
// text without error.
TEST(XmlNesting, NeverBelowTinyXmlOnRandomTexts) {
  const std::string pieces[] = {
      "<", ">", "/", "a", "b", "_", "1", " ", "\n", "\"", "'", "=", "!", "-", "?", "<a>", "</a>", "<b>", "</b>",
      "<a/>", "<?xml", "version", "encoding", "<![CDATA[", "]]>", "<!--", "-->", "<!", "&", "&#x41;", "&#;", "&amp;",
      ";", "x", "\xC3", "\xE4", "\xF0", "\xEF\xBB\xBF", "\x80", std::string(1, '\0'), "a='", "b=\"",
      "<a>", "<b x='1'>", "<c y=\"2\">", "<a>",
  };
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 60);
  int compared = 0, clean = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    bool error = false;
    const int tinyxml = TinyXmlDepth(text, &error);
    const int walked = XmlNestingDepth(text);
    ASSERT_GE(walked, tinyxml) << testing::PrintToString(text);
    if (!error) {
      ASSERT_EQ(walked, tinyxml) << testing::PrintToString(text);
      ++clean;
    }
    if (tinyxml > 2) ++compared;
  }
  // The pieces make nested and clean texts often enough for the comparison to mean something.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(clean, 1000);
}

}  // namespace
}  // namespace rivadov
