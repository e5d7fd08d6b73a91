// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/markup.h"

#include "toolkit/fonts.h"

#include <QStringList>

#include <vector>

namespace rivadov {
namespace {

// Kinds of token: kText carries text, kFont and kLineHeight carry a number, and kColor carries a
// colour.
enum class TagKind { kText, kBold, kEndBold, kItalic, kEndItalic, kUnderline, kEndUnderline,
                     kFont, kEndFont, kColor, kEndColor, kParagraph, kLineBreak, kLineHeight };

struct Token {
  TagKind kind = TagKind::kText;
  QString text;  // kText
  int number = 0;
  QColor color;
};

// Reads "{...}" at position i (text[i] == '{'); false when it is no known tag.
bool ReadTag(const QString& text, int i, Token* token, int* end) {
  // The first '}' after the brace closes the tag; without one, the '{' stays literal. Example: in
  // "{b}x", close is 2 and the body is "b".
  const int close = text.indexOf(QLatin1Char('}'), i + 1);
  if (close < 0) return false;
  // The body is trimmed, its first space-separated word picks the tag and the rest is the
  // argument. For "{ f 2 }" the word is "f" and the argument is "2".
  const QString body = text.mid(i + 1, close - i - 1).trimmed();
  const QString word = body.section(QLatin1Char(' '), 0, 0);
  const QString arg = body.section(QLatin1Char(' '), 1).trimmed();
  bool ok = true;
  // b, i, u, p and n refuse an argument, so "{b x}" stays literal text. Closing tags accept any
  // argument and ignore it.
  if (word == QLatin1String("b") && arg.isEmpty()) token->kind = TagKind::kBold;
  else if (word == QLatin1String("/b")) token->kind = TagKind::kEndBold;
  else if (word == QLatin1String("i") && arg.isEmpty()) token->kind = TagKind::kItalic;
  else if (word == QLatin1String("/i")) token->kind = TagKind::kEndItalic;
  else if (word == QLatin1String("u") && arg.isEmpty()) token->kind = TagKind::kUnderline;
  else if (word == QLatin1String("/u")) token->kind = TagKind::kEndUnderline;
  else if (word == QLatin1String("/f")) token->kind = TagKind::kEndFont;
  else if (word == QLatin1String("/c")) token->kind = TagKind::kEndColor;
  else if (word == QLatin1String("p") && arg.isEmpty()) token->kind = TagKind::kParagraph;
  else if (word == QLatin1String("n") && arg.isEmpty()) token->kind = TagKind::kLineBreak;
  else if (word == QLatin1String("f")) {
    token->kind = TagKind::kFont;
    // A missing or non-numeric number fails toInt, so "{f}" and "{f a}" stay literal text.
    token->number = arg.toInt(&ok);
  } else if (word == QLatin1String("y")) {
    token->kind = TagKind::kLineHeight;
    token->number = arg.toInt(&ok);
  } else if (word == QLatin1String("c")) {
    token->kind = TagKind::kColor;
    // The argument must be '#' plus six characters, and toUInt with base 16 must accept them.
    // Alpha is forced opaque: "#123456" becomes 0xFF123456.
    ok = arg.startsWith(QLatin1Char('#')) && arg.size() == 7;
    if (ok) {
      const uint rgb = arg.mid(1).toUInt(&ok, 16);
      token->color = QColor::fromRgb(rgb | 0xFF000000u);
    }
  } else {
    ok = false;
  }
  // On failure the caller keeps the brace as text. *end is written only on success.
  if (!ok) return false;
  *end = close + 1;
  return true;
}

// Characters between tags build up into one kText token, which is flushed before each tag and each
// line break.
std::vector<Token> Tokenize(const QString& markup) {
  std::vector<Token> tokens;
  QString text;
  auto flush = [&]() {
    if (!text.isEmpty()) {
      Token t;
      t.text = text;
      tokens.push_back(t);
      text.clear();
    }
  };
  int i = 0;
  while (i < markup.size()) {
    const QChar c = markup[i];
    // A '{' that does not start a tag is kept as a character, and scanning goes on at the next
    // one, so "{x {b}" gives the text "{x " and then a bold tag.
    if (c == QLatin1Char('{')) {
      Token tag;
      int end = 0;
      if (ReadTag(markup, i, &tag, &end)) {
        flush();
        tokens.push_back(tag);
        i = end;
        continue;
      }
    }
    // A raw newline acts like {n}. A '\r' is dropped, so CRLF gives one break.
    if (c == QLatin1Char('\n')) {
      flush();
      Token br;
      br.kind = TagKind::kLineBreak;
      tokens.push_back(br);
    } else if (c != QLatin1Char('\r')) {
      text += c;
    }
    ++i;
  }
  flush();
  return tokens;
}

// A font with no pixel size (pixelSize() not positive) is written as 12px. The colour is written
// as #rrggbb, so its alpha is lost.
QString SpanStyle(const QFont& font, bool bold, bool italic, bool underline, const QColor& color) {
  QString style = QStringLiteral("font-family:'%1'; font-size:%2px; font-weight:%3;")
                      .arg(font.family())
                      .arg(font.pixelSize() > 0 ? font.pixelSize() : 12)
                      .arg(bold ? 700 : 400);
  if (italic) style += QStringLiteral(" font-style:italic;");
  if (underline) style += QStringLiteral(" text-decoration:underline;");
  style += QStringLiteral(" color:%1;").arg(color.name(QColor::HexRgb));
  return style;
}

}  // namespace

QString MarkupToHtml(const QString& markup, const FontTable& fonts, const QFont& base,
                     const QColor& color) {
  struct Paragraph {
    int line_height = 0;
    QString html;
  };
  // One paragraph exists from the start so that text before any {p} has a home. Each stack starts
  // with the base value, so stray end tags never pop it.
  std::vector<Paragraph> paragraphs(1);
  std::vector<QFont> font_stack{base};
  std::vector<QColor> color_stack{color};
  // Bold is a counter, so {b}{b}x{/b} stays bold, and extra {/b} tags stop at 0. Italic and
  // underline are flags, so any single {/i} or {/u} ends them.
  int bold = base.bold() ? 1 : 0;
  bool italic = base.italic();
  bool underline = base.underline();
  int line_height = 0;

  for (const Token& t : Tokenize(markup)) {
    switch (t.kind) {
      case TagKind::kText: {
        // Each text run gets its own span. The font's own bold, italic and underline are ORed with
        // the tags, so a bold table font stays bold after {/b}.
        const QFont& f = font_stack.back();
        paragraphs.back().html += QStringLiteral("<span style=\"%1\">%2</span>")
                                      .arg(SpanStyle(f, bold > 0 || f.bold(), italic || f.italic(),
                                                     underline || f.underline(), color_stack.back()),
                                           t.text.toHtmlEscaped());
        break;
      }
      case TagKind::kBold: ++bold; break;
      case TagKind::kEndBold: bold = bold > 0 ? bold - 1 : 0; break;
      case TagKind::kItalic: italic = true; break;
      case TagKind::kEndItalic: italic = false; break;
      case TagKind::kUnderline: underline = true; break;
      case TagKind::kEndUnderline: underline = false; break;
      // An unknown font number pushes the base font, so the matching {/f} still pops one entry.
      case TagKind::kFont: font_stack.push_back(fonts.Has(t.number) ? fonts.Font(t.number) : base); break;
      case TagKind::kEndFont: if (font_stack.size() > 1) font_stack.pop_back(); break;
      case TagKind::kColor: color_stack.push_back(t.color); break;
      case TagKind::kEndColor: if (color_stack.size() > 1) color_stack.pop_back(); break;
      // A new paragraph inherits the current line height, so a {y} carries on into later
      // paragraphs.
      case TagKind::kParagraph: paragraphs.push_back(Paragraph{line_height, QString()}); break;
      case TagKind::kLineBreak: paragraphs.back().html += QStringLiteral("<br/>"); break;
      case TagKind::kLineHeight:
        // The new height also applies to the whole current paragraph, including text already in
        // it.
        line_height = t.number;
        paragraphs.back().line_height = line_height;
        break;
    }
  }
  // pre-wrap keeps runs of spaces as written.
  QString html = QStringLiteral("<html><body style=\"white-space:pre-wrap;\">");
  for (const Paragraph& p : paragraphs) {
    html += QStringLiteral("<p style=\"margin:0px;");
    // A height of 0 or less leaves the default line height.
    if (p.line_height > 0) {
      html += QStringLiteral(" line-height:%1px; -qt-line-height-type:fixed;").arg(p.line_height);
    }
    html += QStringLiteral("\">") + p.html + QStringLiteral("</p>");
  }
  html += QStringLiteral("</body></html>");
  return html;
}

// Formatting tags are dropped, while {p}, {n} and raw newlines become '\n'. Brace groups that are
// no tag stay as text.
QString MarkupToPlainText(const QString& markup) {
  QString out;
  for (const Token& t : Tokenize(markup)) {
    if (t.kind == TagKind::kText) out += t.text;
    else if (t.kind == TagKind::kParagraph || t.kind == TagKind::kLineBreak) out += QLatin1Char('\n');
  }
  return out;
}

}  // namespace rivadov
