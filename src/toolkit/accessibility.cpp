// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/accessibility.h"

#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/control.h"
#include "toolkit/list.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace rivadov {
namespace {

// Chooses the role from the string that ClassName returns, not from the C++ type, so a subclass
// that keeps its parent's class name also gets its parent's role; any class name not listed here
// is reported as a grouping.
QAccessible::Role RoleOf(const Control* c) {
  const QString cls = c->ClassName();
  if (cls == QLatin1String("ButtonUI")) return QAccessible::Button;
  if (cls == QLatin1String("OptionUI")) return QAccessible::PageTab;
  if (cls == QLatin1String("CheckBoxUI")) return QAccessible::CheckBox;
  if (cls == QLatin1String("LabelUI") || cls == QLatin1String("TextUI")) return QAccessible::StaticText;
  if (cls == QLatin1String("EditUI")) return QAccessible::EditableText;
  if (cls == QLatin1String("ComboUI")) return QAccessible::ComboBox;
  if (cls == QLatin1String("ListUI")) return QAccessible::List;
  if (cls == QLatin1String("ListContainerElementUI")) return QAccessible::ListItem;
  if (cls == QLatin1String("ListHeaderUI")) return QAccessible::RowHeader;
  if (cls == QLatin1String("ListHeaderItemUI")) return QAccessible::ColumnHeader;
  if (cls == QLatin1String("ScrollBarUI")) return QAccessible::ScrollBar;
  if (cls == QLatin1String("TabLayoutUI")) return QAccessible::PageTabList;
  return QAccessible::Grouping;
}

class ControlAccessible : public QAccessibleWidget {
 public:
  explicit ControlAccessible(Control* c) : QAccessibleWidget(c, RoleOf(c)) {}

  Control* control() const { return static_cast<Control*>(widget()); }

  // The accessible name is the control's own accessible text, or its tool tip when that text is
  // empty; the tool tip is also always the description, and for a combo the value is the selected
  // item's text, which is empty when nothing is selected.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString text = control()->AccessibleText();
      return text.isEmpty() ? control()->toolTip() : text;
    }
    if (t == QAccessible::Description) return control()->toolTip();
    if (t == QAccessible::Value) {
      if (auto* combo = qobject_cast<Combo*>(control())) return combo->Text();
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // CheckBox derives from Option, so check boxes also report checkable and checked here; list
    // elements report selectable and selected instead.
    if (auto* option = qobject_cast<Option*>(control())) {
      s.checkable = true;
      s.checked = option->IsSelected();
    }
    if (auto* item = qobject_cast<ListContainerElement*>(control())) {
      s.selectable = true;
      s.selected = item->IsSelected();
    }
    return s;
  }

  QStringList actionNames() const override {
    // Every Button subclass, including options and check boxes, offers the single press action.
    if (qobject_cast<Button*>(control())) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    // The press goes through the virtual Activate, so an assistive press takes the same path as a
    // click: it sends "click" and, for an option, toggles or selects it.
    if (name == pressAction()) {
      if (auto* button = qobject_cast<Button*>(control())) {
        button->Activate();
        return;
      }
    }
    QAccessibleWidget::doAction(name);
  }
};

// Returning null for an object that is not a Control lets Qt fall back to its other factories and
// its built-in interfaces.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* c = qobject_cast<Control*>(object)) return new ControlAccessible(c);
  return nullptr;
}

}  // namespace

void InstallControlAccessibility() {
  // The static flag stops repeated calls from installing the same factory into Qt a second time.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

}  // namespace rivadov
