// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/widget_slot.h"

namespace rivadov {

WidgetSlot::WidgetSlot(QWidget* parent) : Control(parent) {}

void WidgetSlot::SetHostedWidget(QWidget* widget) {
  // Handing in the current widget again returns early; otherwise it would be deleted and then
  // hosted.
  if (hosted_ == widget) return;
  // QPointer is null once the old widget was destroyed elsewhere, so it is not deleted twice.
  delete hosted_;
  hosted_ = widget;
  if (hosted_) {
    hosted_->setParent(this);
    // Relayout repeats this so the widget keeps filling the host.
    hosted_->setGeometry(rect());
    hosted_->show();
  }
}

void WidgetSlot::Relayout() {
  if (hosted_) hosted_->setGeometry(rect());
}

AttributeResult WidgetSlot::ApplyAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("clsid")) {
    clsid_ = value;
    return AttributeResult::kOk;
  }
  if (name == QLatin1String("delaycreate")) {
    // The value must parse as a boolean; the default is true.
    return ParseBool(value, &delayCreate_) ? AttributeResult::kOk : AttributeResult::kBadValue;
  }
  return Control::ApplyAttribute(name, value);
}

}  // namespace rivadov
