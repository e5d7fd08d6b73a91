// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/label.h"

#include "toolkit/fonts.h"
#include "toolkit/markup.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>

namespace rivadov {

// Words are split on commas and spaces. Each word sets one axis, the other axis keeps its current
// value, and later words override earlier ones. For example, "right" on Left|VCenter gives
// Right|VCenter, and "left bottom" gives Left|Bottom. An empty value or an unknown word returns
// false with *out untouched.
bool ParseAlign(const QString& value, Qt::Alignment current, Qt::Alignment* out) {
  Qt::Alignment h = current & Qt::AlignHorizontal_Mask;
  Qt::Alignment v = current & Qt::AlignVertical_Mask;
  const QStringList words =
      value.toLower().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  for (const QString& w : words) {
    if (w == QLatin1String("left")) h = Qt::AlignLeft;
    else if (w == QLatin1String("center")) h = Qt::AlignHCenter;
    else if (w == QLatin1String("right")) h = Qt::AlignRight;
    else if (w == QLatin1String("top")) v = Qt::AlignTop;
    else if (w == QLatin1String("vcenter")) v = Qt::AlignVCenter;
    else if (w == QLatin1String("bottom")) v = Qt::AlignBottom;
    else return false;
  }
  *out = h | v;
  return true;
}

Label::Label(QWidget* parent) : Control(parent) {}
Label::~Label() = default;

void Label::SetText(const QString& text) {
  Control::SetText(text);
  // Only a wrapping label asks its parent again, since ContentHeight returns 0 for the others.
  if (wordWrap_) NeedParentUpdate();  // its height may follow the text
}

QString Label::AccessibleText() const {
  // With markup on, tags are removed so that readers get the plain words.
  return showHtml_ ? MarkupToPlainText(Text()) : Text();
}

AttributeResult Label::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  // A bad colour leaves the field as it was.
  auto color = [&value](QColor* c) {
    QColor parsed;
    if (!ParseColor(value, &parsed)) return R::kBadValue;
    *c = parsed;
    return R::kOk;
  };
  if (name == QLatin1String("textcolor")) return color(&textColor_);
  if (name == QLatin1String("disabledtextcolor")) return color(&disabledTextColor_);
  if (name == QLatin1String("align")) {
    // The current alignment is passed in, so a one-word value changes only its own axis.
    return ParseAlign(value, align_, &align_) ? R::kOk : R::kBadValue;
  }
  if (name == QLatin1String("textpadding")) {
    return ParseQuad(value, &textPadding_) ? R::kOk : R::kBadValue;
  }
  if (name == QLatin1String("showhtml")) return ParseBool(value, &showHtml_) ? R::kOk : R::kBadValue;
  if (name == QLatin1String("endellipsis")) {
    return ParseBool(value, &endEllipsis_) ? R::kOk : R::kBadValue;
  }
  return Control::ApplyAttribute(name, value);
}

QColor Label::CurrentTextColor() const {
  return isEnabled() ? textColor_ : disabledTextColor_;
}

// A single document is kept per label. It is rebuilt only when text, ARGB colour, font, width and
// alignment differ from the last call, so alternating two texts rebuilds it each time.
QTextDocument* Label::Document(const QString& text, const QColor& color, int width) const {
  const QFont font = ControlFont();
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(text, color.name(QColor::HexArgb), font.toString())
                          .arg(width)
                          .arg(int(align_));
  if (doc_ && key == docKey_) return doc_.get();
  if (!doc_) doc_ = std::make_unique<QTextDocument>();
  docKey_ = key;
  // Margin 0 makes markup start at the padding edge, just as plain text does.
  doc_->setDocumentMargin(0);
  doc_->setDefaultFont(font);
  QTextOption option(align_ & Qt::AlignHorizontal_Mask);
  // Markup wraps only for a wrapping label without an ellipsis; otherwise it stays on one line.
  option.setWrapMode(wordWrap_ && !endEllipsis_ ? QTextOption::WordWrap : QTextOption::NoWrap);
  doc_->setDefaultTextOption(option);
  doc_->setHtml(MarkupToHtml(text, *Fonts(), font, color));
  doc_->setTextWidth(width);
  return doc_.get();
}

int Label::ContentHeight(int width) const {
  // Returns 0 unless the text wraps over several lines, and also when padding leaves no inner
  // width.
  if (!wordWrap_ || endEllipsis_) return 0;
  const int inner = width - textPadding_.left - textPadding_.right;
  if (inner <= 0) return 0;
  int h = 0;
  if (showHtml_) {
    // Adding 0.999 rounds a fractional height up. For example, 17.2 becomes 18.
    h = static_cast<int>(Document(Text(), CurrentTextColor(), inner)->size().height() + 0.999);
  } else {
    QFontMetrics fm(ControlFont());
    // The 100000 height only lets the measured text grow freely; the wrap width is the inner
    // width.
    h = fm.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, Text()).height();
  }
  // The padding is added back, so the result is the height of the whole control.
  return h + textPadding_.top + textPadding_.bottom;
}

void Label::DrawTextIn(QPainter& painter, const QRect& r, const QString& text, const QColor& color) {
  // Nothing is drawn for empty text or an empty rectangle.
  if (text.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
  painter.save();
  // The clip keeps wrapped or centred text inside r, and save/restore undoes the clip, font, pen
  // and translation.
  painter.setClipRect(r, Qt::IntersectClip);
  if (showHtml_) {
    QTextDocument* doc = Document(text, color, r.width());
    const qreal h = doc->size().height();
    qreal y = r.top();
    // Vertical placement of markup. For example, r at top 10 and 30 high with an 18-high document
    // gives y = 10 + 6 = 16 for vcenter, and 40 - 18 = 22 for bottom.
    if (align_ & Qt::AlignVCenter) y = r.top() + (r.height() - h) / 2.0;
    else if (align_ & Qt::AlignBottom) y = r.bottom() + 1 - h;
    painter.translate(r.left(), y);
    // After the translation, this rectangle in document coordinates covers exactly r.
    doc->drawContents(&painter, QRectF(0, r.top() - y, r.width(), r.height()));
  } else {
    painter.setFont(ControlFont());
    painter.setPen(color);
    int flags = int(align_);
    QString shown = text;
    if (wordWrap_ && !endEllipsis_) {
      flags |= Qt::TextWordWrap;
    } else {
      flags |= Qt::TextSingleLine;
      // A too-long line is cut to fit r's width with a trailing ellipsis.
      if (endEllipsis_) shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, r.width());
    }
    painter.drawText(r, flags, shown);
  }
  painter.restore();
}

void Label::PaintText(QPainter& painter) {
  const QRect r = rect().adjusted(textPadding_.left, textPadding_.top, -textPadding_.right,
                                  -textPadding_.bottom);
  DrawTextIn(painter, r, Text(), CurrentTextColor());
}

// Text differs from Label only in these defaults: wrapping on, and top-left alignment.
Text::Text(QWidget* parent) : Label(parent) {
  wordWrap_ = true;
  align_ = Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace rivadov
