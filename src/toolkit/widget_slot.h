// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ActiveX host: the place of a window-supplied widget (the embedded browser) in a
// layout. The layout names the control class with `clsid` and `delaycreate`; the
// window's creation callback makes the host and hands it the widget, which then
// fills the host's rectangle.

#include "toolkit/control.h"

#include <QPointer>

namespace rivadov {

class WidgetSlot : public Control {
  Q_OBJECT

 public:
  explicit WidgetSlot(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ActiveXUI"); }

  // Takes the widget as child (it is deleted with the host); replaces an older one.
  void SetHostedWidget(QWidget* widget);
  QWidget* HostedWidget() const { return hosted_; }
  QString ClassId() const { return clsid_; }
  bool DelayCreate() const { return delayCreate_; }
  void Relayout() override;

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;

 private:
  QPointer<QWidget> hosted_;
  QString clsid_;
  bool delayCreate_ = true;
};

}  // namespace rivadov
