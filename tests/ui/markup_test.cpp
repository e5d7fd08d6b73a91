// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/fonts.h"
#include "toolkit/markup.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// One fragment of a laid-out document: its text and the character format it carries.
struct Run {
  QString text;
  QTextCharFormat format;
};

// Flattens the document into its fragments, block by block and in order. A fragment is a stretch
// of one format, so neighbouring text with equal formats comes back as a single run.
std::vector<Run> Runs(const QTextDocument& doc) {
  std::vector<Run> runs;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().isValid()) runs.push_back({it.fragment().text(), it.fragment().charFormat()});
    }
  }
  return runs;
}

class MarkupTest : public ::testing::Test {
 protected:
  MarkupTest() {
    // The order of adding sets the index that {f N} picks: the tests expect {f 1} to give this
    // table's second entry, DejaVu Serif.
    fonts_.Add(QStringLiteral("DejaVu Sans"), 13, true, false, false, false);
    fonts_.Add(QStringLiteral("DejaVu Serif"), 16, false, false, false, false);
    // The base font is overridden to a family and size that neither table entry has, so runs that
    // use it stay apart from {f 1} runs.
    base_ = fonts_.Font(-1);
    base_.setFamily(QStringLiteral("DejaVu Sans Mono"));
    base_.setPixelSize(12);
  }
  // The fixed text colour 0x112233 is what unstyled runs carry (checked for "a" below).
  QString Html(const QString& markup) { return MarkupToHtml(markup, fonts_, base_, QColor(0x11, 0x22, 0x33)); }
  FontTable fonts_;
  QFont base_;
};

TEST_F(MarkupTest, BoldFontAndColourBecomeCharacterFormats) {
  QTextDocument doc;
  // Four runs are expected: "a" plain, "B" bold serif, "C" orange, and "<&>" back in the default
  // colour, which keeps it apart from "C".
  doc.setHtml(Html(QStringLiteral("a{b}{f 1}B{/f}{/b}{c #F27D30}C{/c}<&>")));
  const auto runs = Runs(doc);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, QStringLiteral("a"));
  EXPECT_EQ(runs[0].format.foreground().color(), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(runs[0].format.fontWeight(), QFont::Normal);
  EXPECT_EQ(runs[1].text, QStringLiteral("B"));
  EXPECT_EQ(runs[1].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(runs[1].format.fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(runs[2].text, QStringLiteral("C"));
  EXPECT_EQ(runs[2].format.foreground().color(), QColor(0xF2, 0x7D, 0x30));
  EXPECT_EQ(runs[2].format.fontWeight(), QFont::Normal);
  EXPECT_EQ(runs[3].text, QStringLiteral("<&>"));  // escaped, not markup
}

TEST_F(MarkupTest, ParagraphsBreaksAndLineHeight) {
  QTextDocument doc;
  // {n} stays inside the block as a line separator, {p} starts a second block, and {y 20} gives
  // that block a fixed line height of 20.
  doc.setHtml(Html(QStringLiteral("one{n}two{p}{y 20}three")));
  ASSERT_EQ(doc.blockCount(), 2);
  EXPECT_EQ(doc.begin().text(), QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two"));
  const QTextBlock second = doc.begin().next();
  EXPECT_EQ(second.text(), QStringLiteral("three"));
  EXPECT_EQ(second.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
  EXPECT_DOUBLE_EQ(second.blockFormat().lineHeight(), 20.0);
}

TEST_F(MarkupTest, LayoutsOwnUnclosedBoldAndUnknownTags) {
  // The settings headings write "{b}" twice; unknown groups stay as text.
  QTextDocument doc;
  doc.setHtml(Html(QStringLiteral("{b}{f 1}基本设置{/f}{b}{x 3}")));
  const auto runs = Runs(doc);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, QStringLiteral("基本设置"));
  EXPECT_EQ(runs[0].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(runs[1].text, QStringLiteral("{x 3}"));
  // For plain text the tags are dropped, and {n} and {p} both become a newline.
  EXPECT_EQ(MarkupToPlainText(QStringLiteral("{b}{f 1}使用帮助{/f}{b}")), QStringLiteral("使用帮助"));
  EXPECT_EQ(MarkupToPlainText(QStringLiteral("a{n}b{p}c")), QStringLiteral("a\nb\nc"));
}

}  // namespace
}  // namespace rivadov
