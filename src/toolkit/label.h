// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Label: one line of text (or markup with `showhtml`), aligned inside the text
// padding, cut with an ellipsis when `endellipsis` is set. Text: the same, wrapped
// over several lines, top-left by default (one line when `endellipsis` is set).

#include "toolkit/control.h"

#include <memory>

class QTextDocument;

namespace rivadov {

class Label : public Control {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent = nullptr);
  ~Label() override;
  QString ClassName() const override { return QStringLiteral("LabelUI"); }

  void SetText(const QString& text) override;
  QColor TextColor() const { return textColor_; }
  Qt::Alignment TextAlignment() const { return align_; }
  Quad TextPadding() const { return textPadding_; }
  bool ShowHtml() const { return showHtml_; }
  QString AccessibleText() const override;
  int ContentHeight(int width) const override;

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintText(QPainter& painter) override;
  // The colour for the current state (buttons change it on hover and press).
  virtual QColor CurrentTextColor() const;
  // Draws text into a rectangle of this control with the label's settings.
  void DrawTextIn(QPainter& painter, const QRect& r, const QString& text, const QColor& color);

  QColor textColor_{0, 0, 0};
  QColor disabledTextColor_{0xA7, 0xA6, 0xAA};
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
  Quad textPadding_;
  bool showHtml_ = false;
  bool endEllipsis_ = false;
  bool wordWrap_ = false;

 private:
  QTextDocument* Document(const QString& text, const QColor& color, int width) const;
  mutable std::unique_ptr<QTextDocument> doc_;
  mutable QString docKey_;
};

class Text : public Label {
  Q_OBJECT

 public:
  explicit Text(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("TextUI"); }
};

// Parses an `align` value: words left, center, right, top, vcenter, bottom.
bool ParseAlign(const QString& value, Qt::Alignment current, Qt::Alignment* out);

}  // namespace rivadov
