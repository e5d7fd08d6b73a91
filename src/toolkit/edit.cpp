#include "toolkit/edit.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace rivadov {

Edit::Edit(QWidget* parent) : Label(parent), line_edit_(new QLineEdit(this)) {
  bk_color_ = QColor(0xFF, 0xFF, 0xFF);
  line_edit_->setFrame(false);
  line_edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  line_edit_->installEventFilter(this);
  setFocusProxy(line_edit_);
  connect(line_edit_, &QLineEdit::textEdited, this,
          [this](const QString&) { Notify(QStringLiteral("textchanged")); });
  connect(line_edit_, &QLineEdit::returnPressed, this, [this]() { Notify(QStringLiteral("return")); });
  ApplyLook();
}

QString Edit::Text() const { return line_edit_->text(); }

void Edit::SetText(const QString& text) {
  // setText never raises textEdited, so the program's own changes send nothing.
  if (line_edit_->text() != text) line_edit_->setText(text);
  line_edit_->setCursorPosition(0);
}

void Edit::SetReadOnly(bool read_only) { line_edit_->setReadOnly(read_only); }
bool Edit::IsReadOnly() const { return line_edit_->isReadOnly(); }
void Edit::SetMaxChar(int max_chars) { line_edit_->setMaxLength(max_chars > 0 ? max_chars : 32767); }
int Edit::GetMaxChar() const { return line_edit_->maxLength(); }

void Edit::Relayout() {
  line_edit_->setGeometry(rect().adjusted(text_padding_.left, text_padding_.top,
                                          -text_padding_.right, -text_padding_.bottom));
}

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
    line_edit_->setEchoMode(v ? QLineEdit::Password : QLineEdit::Normal);
    return R::kOk;
  }
  const R r = Label::ApplyAttribute(name, value);
  if (r == R::kOk) {
    ApplyLook();
    if (name == QLatin1String("textpadding")) Relayout();
  }
  return r;
}

void Edit::ApplyLook() {
  line_edit_->setFont(ControlFont());
  line_edit_->setAlignment(align_);
  QPalette pal = line_edit_->palette();
  pal.setColor(QPalette::Text, text_color_);
  pal.setColor(QPalette::Disabled, QPalette::Text, disabled_text_color_);
  pal.setColor(QPalette::Base, Qt::transparent);
  line_edit_->setPalette(pal);
  line_edit_->setToolTip(toolTip());
}

bool Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_edit_) {
    if (event->type() == QEvent::FocusIn) Notify(QStringLiteral("setfocus"));
    else if (event->type() == QEvent::FocusOut) Notify(QStringLiteral("killfocus"));
  }
  return Label::eventFilter(watched, event);
}

void Edit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTipChange) line_edit_->setToolTip(toolTip());
  if (event->type() == QEvent::FontChange) ApplyLook();
  Label::changeEvent(event);
}

}  // namespace rivadov
