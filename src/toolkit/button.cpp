// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/button.h"

#include "toolkit/paint_manager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace rivadov {

Button::Button(QWidget* parent) : Label(parent) {
  // Text is centred; StrongFocus lets both Tab and a click give the button focus.
  align_ = Qt::AlignHCenter | Qt::AlignVCenter;
  setFocusPolicy(Qt::StrongFocus);
  LightOnHover();
}

AttributeResult Button::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  // Image attributes store the path as given and repaint; colour attributes leave their field
  // unchanged and return kBadValue when the text does not parse. Names not handled here fall
  // through to Label.
  auto image = [this, &value](QString* slot) {
    *slot = value;
    update();
    return R::kOk;
  };
  auto color = [&value](QColor* c) {
    QColor parsed;
    if (!ParseColor(value, &parsed)) return R::kBadValue;
    *c = parsed;
    return R::kOk;
  };
  if (name == QLatin1String("normalimage")) return image(&normalImage_);
  if (name == QLatin1String("hotimage")) return image(&hotImage_);
  if (name == QLatin1String("pushedimage")) return image(&pushedImage_);
  if (name == QLatin1String("focusedimage")) return image(&focusedImage_);
  if (name == QLatin1String("disabledimage")) return image(&disabledImage_);
  if (name == QLatin1String("foreimage")) return image(&foreImage_);
  if (name == QLatin1String("hottextcolor")) return color(&hotTextColor_);
  if (name == QLatin1String("pushedtextcolor")) return color(&pushedTextColor_);
  if (name == QLatin1String("focusedtextcolor")) return color(&focusedTextColor_);
  if (name == QLatin1String("hotbkcolor")) return color(&hotBkColor_);
  if (name == QLatin1String("focusbordercolor")) return color(&focusBorderColor_);
  return Label::ApplyAttribute(name, value);
}

void Button::PaintButtonState(QPainter& painter) {
  // The hot background goes under the images. Only one state image is tried, in priority order:
  // disabled, pushed while the pointer is over, hot, focused; if that one reports nothing drawn,
  // the normal image is drawn instead.
  if (IsHot() && isEnabled() && hotBkColor_.isValid()) painter.fillRect(rect(), hotBkColor_);
  bool drawn = false;
  if (!isEnabled()) drawn = DrawImage(painter, disabledImage_);
  else if (pushed_ && IsHot()) drawn = DrawImage(painter, pushedImage_);
  else if (IsHot()) drawn = DrawImage(painter, hotImage_);
  else if (hasFocus()) drawn = DrawImage(painter, focusedImage_);
  if (!drawn) DrawImage(painter, normalImage_);
}

void Button::PaintStatusImage(QPainter& painter) {
  PaintButtonState(painter);
  DrawImage(painter, foreImage_);
}

void Button::PaintBorder(QPainter& painter) {
  Label::PaintBorder(painter);
  // The dotted frame shows only when focus came from the keyboard (see focusInEvent), so a click
  // never shows it; the rectangle is inset one pixel on the left and top and two on the right and
  // bottom, so a 100x30 button gets a 97x27 frame at (1,1).
  if (keyboardFocus_ && hasFocus()) {
    QPen pen(focusBorderColor_);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

QColor Button::CurrentTextColor() const {
  // The disabled colour wins over every other state; each state colour applies only when set
  // (isValid), otherwise checking falls through to the plain text colour.
  if (!isEnabled()) return disabledTextColor_;
  if (pushed_ && IsHot() && pushedTextColor_.isValid()) return pushedTextColor_;
  if (IsHot() && hotTextColor_.isValid()) return hotTextColor_;
  if (hasFocus() && focusedTextColor_.isValid()) return focusedTextColor_;
  return textColor_;
}

void Button::Activate() {
  // A disabled button ignores activation from the mouse, the keyboard and assistive tools alike.
  if (!isEnabled()) return;
  Notify(QLatin1String(notify_type::kClick));
}

void Button::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Pressing also marks the button hot, so the pushed image shows at once without waiting for a
  // move event.
  pushed_ = true;
  SetHot(true);
  update();
  event->accept();
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // pushed_ is cleared before Activate so any handler sees the released state; a click needs a
  // press that began on this button and a release inside it, so dragging off before releasing
  // cancels it.
  const bool was_pushed = pushed_;
  pushed_ = false;
  update();
  event->accept();
  if (was_pushed && rect().contains(event->position().toPoint())) Activate();
}

void Button::mouseMoveEvent(QMouseEvent* event) {
  // Hot follows the pointer, so dragging out of a pressed button drops the pushed look (which
  // needs both pushed_ and hot) and dragging back in restores it.
  SetHot(rect().contains(event->position().toPoint()));
  event->accept();
}

void Button::keyPressEvent(QKeyEvent* event) {
  // These keys activate on the press itself, without showing a pushed state.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    event->accept();
    Activate();
    return;
  }
  Label::keyPressEvent(event);
}

void Button::focusInEvent(QFocusEvent* event) {
  // Focus from a click or from window activation leaves keyboardFocus_ false, which hides the
  // dotted frame.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                    event->reason() == Qt::BacktabFocusReason ||
                    event->reason() == Qt::ShortcutFocusReason;
  Label::focusInEvent(event);
}

Option::Option(QWidget* parent) : Button(parent) {}

Option::~Option() {
  // Unregistering keeps the manager's group lists from holding a destroyed option.
  if (Manager()) Manager()->UnregisterOption(this, group_);
}

void Option::SetManager(PaintManager* manager) {
  // The option leaves the old manager's group before switching, and joins the new manager under
  // its current group name.
  if (Manager() && Manager() != manager) Manager()->UnregisterOption(this, group_);
  Button::SetManager(manager);
  if (manager) manager->RegisterOption(this, group_);
}

void Option::SetGroup(const QString& group) {
  // The option is registered under its old group name, so it must leave that group before the name
  // changes, or the manager would keep it in both.
  if (Manager()) Manager()->UnregisterOption(this, group_);
  group_ = group;
  if (Manager()) Manager()->RegisterOption(this, group_);
}

void Option::Activate() {
  if (!isEnabled()) return;
  // The "click" handler may delete this option or remove it from its container; QPointer catches
  // deletion and IsRemoved catches removal, and in both cases the state is left alone. An
  // ungrouped option toggles; a grouped one only selects, so clicking the selected option of a
  // group changes nothing.
  QPointer<Option> self(this);
  Button::Activate();
  if (!self || IsRemoved()) return;
  Selected(group_.isEmpty() ? !selected_ : true);
}

void Option::Selected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
  // Inside a group, deselecting returns before the notification, and the other options are cleared
  // through this same method, so only the newly selected option sends "selectchanged"; an
  // ungrouped option sends it on both select and deselect.
  if (!group_.isEmpty()) {
    if (!selected_) return;
    if (Manager()) {
      for (Option* other : Manager()->OptionGroup(group_)) {
        if (other != this && other->IsSelected()) other->Selected(false);
      }
    }
  }
  Notify(QLatin1String(notify_type::kSelectChanged));
}

AttributeResult Option::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  if (name == QLatin1String("group")) {
    SetGroup(value);
    return R::kOk;
  }
  if (name == QLatin1String("selected")) {
    bool v = false;
    if (!ParseBool(value, &v)) return R::kBadValue;
    // Goes through Selected, so a layout value of true can clear the other options in the group
    // and send "selectchanged".
    Selected(v);
    return R::kOk;
  }
  if (name == QLatin1String("selectedimage")) {
    selectedImage_ = value;
    update();
    return R::kOk;
  }
  if (name == QLatin1String("selectedhotimage")) {
    selectedHotImage_ = value;
    update();
    return R::kOk;
  }
  if (name == QLatin1String("selectedtextcolor") || name == QLatin1String("selectedbkcolor")) {
    QColor c;
    if (!ParseColor(value, &c)) return R::kBadValue;
    (name == QLatin1String("selectedtextcolor") ? selectedTextColor_ : selectedBkColor_) = c;
    return R::kOk;
  }
  return Button::ApplyAttribute(name, value);
}

void Option::PaintStatusImage(QPainter& painter) {
  // A selected option paints its selected background, then the selected hot image when hot and
  // enabled, else the selected image, else the ordinary button state images; the fore image always
  // goes on top.
  if (selected_) {
    if (selectedBkColor_.isValid()) painter.fillRect(rect(), selectedBkColor_);
    bool drawn = false;
    if (IsHot() && isEnabled()) drawn = DrawImage(painter, selectedHotImage_);
    if (!drawn) drawn = DrawImage(painter, selectedImage_);
    if (!drawn) PaintButtonState(painter);
  } else {
    PaintButtonState(painter);
  }
  DrawImage(painter, foreImage_);
}

QColor Option::CurrentTextColor() const {
  // The selected colour is skipped while disabled, so Button's disabled colour wins.
  if (selected_ && isEnabled() && selectedTextColor_.isValid()) return selectedTextColor_;
  return Button::CurrentTextColor();
}

CheckBox::CheckBox(QWidget* parent) : Option(parent) {
  align_ = Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace rivadov
