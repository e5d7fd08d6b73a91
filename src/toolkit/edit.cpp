// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/edit.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace rivadov {

// The inner QLineEdit is created as a child of this control, so Qt deletes it along with the Edit.
// Because it is the focus proxy, focus given to the Edit moves to it, and its focus events reach
// eventFilter below.
Edit::Edit(QWidget* parent) : Label(parent), lineEdit_(new QLineEdit(this)) {
  // The control paints this white background itself. ApplyLook makes the line edit's base
  // transparent so that it shows through.
  bkColor_ = QColor(0xFF, 0xFF, 0xFF);
  lineEdit_->setFrame(false);
  lineEdit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  lineEdit_->installEventFilter(this);
  setFocusProxy(lineEdit_);
  connect(lineEdit_, &QLineEdit::textEdited, this,
          [this](const QString&) { Notify(QLatin1String(notify_type::kTextChanged)); });
  connect(lineEdit_, &QLineEdit::returnPressed, this, [this]() { Notify(QLatin1String(notify_type::kReturn)); });
  ApplyLook();
}

QString Edit::Text() const { return lineEdit_->text(); }

void Edit::SetText(const QString& text) {
  // setText never raises textEdited, so the program's own changes send nothing.
  if (lineEdit_->text() != text) lineEdit_->setText(text);
  // The cursor is moved back to 0 so that a text longer than the field shows its beginning rather
  // than its end.
  lineEdit_->setCursorPosition(0);
}

void Edit::SetReadOnly(bool read_only) { lineEdit_->setReadOnly(read_only); }
bool Edit::IsReadOnly() const { return lineEdit_->isReadOnly(); }
// A count of zero or less lifts the limit back to 32767, which is QLineEdit's own default maximum.
void Edit::SetMaxChar(int max_chars) { lineEdit_->setMaxLength(max_chars > 0 ? max_chars : 32767); }
int Edit::GetMaxChar() const { return lineEdit_->maxLength(); }

// The line edit fills the control minus the text padding. For example, padding 4,2,4,2 on a 100x24
// control gives a field at (4,2) that is 92x20.
void Edit::Relayout() {
  lineEdit_->setGeometry(rect().adjusted(textPadding_.left, textPadding_.top,
                                          -textPadding_.right, -textPadding_.bottom));
}

// readonly, maxchar and password act on the line edit directly, and every other name goes to
// Label. When Label accepts a name, the look is copied again, because colours, alignment or font
// may have changed.
AttributeResult Edit::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  if (name == QLatin1String("readonly")) {
    bool v = false;
    if (!ParseBool(value, &v)) return R::kBadValue;
    SetReadOnly(v);
    return R::kOk;
  }
  if (name == QLatin1String("maxchar")) {
    int v = 0;
    if (!ParseInt(value, &v)) return R::kBadValue;
    SetMaxChar(v);
    return R::kOk;
  }
  if (name == QLatin1String("password")) {
    bool v = false;
    if (!ParseBool(value, &v)) return R::kBadValue;
    lineEdit_->setEchoMode(v ? QLineEdit::Password : QLineEdit::Normal);
    return R::kOk;
  }
  const R r = Label::ApplyAttribute(name, value);
  if (r == R::kOk) {
    ApplyLook();
    // Only the padding moves the line edit, so only that attribute needs a Relayout.
    if (name == QLatin1String("textpadding")) Relayout();
  }
  return r;
}

// Copies the Label settings (font, alignment, colours, tooltip) onto the line edit, because
// Label's own PaintText is empty here.
void Edit::ApplyLook() {
  lineEdit_->setFont(ControlFont());
  lineEdit_->setAlignment(align_);
  QPalette pal = lineEdit_->palette();
  pal.setColor(QPalette::Text, textColor_);
  pal.setColor(QPalette::Disabled, QPalette::Text, disabledTextColor_);
  pal.setColor(QPalette::Base, Qt::transparent);
  lineEdit_->setPalette(pal);
  lineEdit_->setToolTip(toolTip());
}

// Focus changes of the inner line edit become setfocus/killfocus notifications of the Edit. The
// event itself is then passed to Label unchanged.
bool Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit_) {
    if (event->type() == QEvent::FocusIn) Notify(QLatin1String(notify_type::kSetFocus));
    else if (event->type() == QEvent::FocusOut) Notify(QLatin1String(notify_type::kKillFocus));
  }
  return Label::eventFilter(watched, event);
}

void Edit::changeEvent(QEvent* event) {
  // The tooltip is mirrored so that hovering the line edit, which covers the control, still shows
  // it.
  if (event->type() == QEvent::ToolTipChange) lineEdit_->setToolTip(toolTip());
  if (event->type() == QEvent::FontChange) ApplyLook();
  Label::changeEvent(event);
}

}  // namespace rivadov
