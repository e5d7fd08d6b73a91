// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/list.h"

#include "toolkit/paint_manager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace rivadov {

// ListHeader adds nothing to HorizontalLayout; List::Add and List::AddAt recognise it by
// qobject_cast and put it in the single header slot instead of the item column.
ListHeader::ListHeader(QWidget* parent) : HorizontalLayout(parent) {}

// Only a left press arms the cell, and a press of any other button disarms it, so the release
// handler can tell a click that started on this cell.
void ListHeaderItem::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ListHeaderItem::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs the armed flag and a left release with the pointer still inside the cell.
  // Releasing outside the cell cancels it.
  const bool click = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  // The flag is cleared before Notify runs, so whatever the handler does, the next press starts
  // from a clean state.
  pressed_ = false;
  event->accept();
  if (click) Notify(QLatin1String(notify_type::kHeaderClick));
}

ListContainerElement::ListContainerElement(QWidget* parent) : HorizontalLayout(parent) { LightOnHover(); }

// The result is null for an element whose grandparent widget is not a List. Index then gives -1
// and IsSelected gives false.
List* ListContainerElement::OwnerList() const {
  // item -> body column -> list
  QWidget* body = parentWidget();
  return body ? qobject_cast<List*>(body->parentWidget()) : nullptr;
}

int ListContainerElement::Index() const {
  List* list = OwnerList();
  return list ? list->GetItemIndex(const_cast<ListContainerElement*>(this)) : -1;
}

bool ListContainerElement::IsSelected() const {
  List* list = OwnerList();
  // The curSel_ >= 0 test matters for an element the list does not know. Its Index is -1, and with
  // nothing selected curSel_ is also -1, so without the test it would count as selected.
  return list && list->GetCurSel() >= 0 && list->GetCurSel() == Index();
}

void ListContainerElement::PaintBackground(QPainter& painter) {
  HorizontalLayout::PaintBackground(painter);
  List* list = OwnerList();
  if (!list || !isEnabled()) return;
  // The selection colour wins over the hot colour and is painted over the base background. An
  // invalid colour skips the fill, so the base background shows.
  if (IsSelected() && list->ItemSelectedColor().isValid()) {
    painter.fillRect(rect(), list->ItemSelectedColor());
  } else if (IsHot() && list->ItemHotColor().isValid()) {
    painter.fillRect(rect(), list->ItemHotColor());
  }
}

void ListContainerElement::mousePressEvent(QMouseEvent* event) {
  // Ignoring the event lets right clicks, and any click on a disabled item, reach the parent
  // widgets.
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  event->accept();
  if (List* list = OwnerList()) list->ItemPressed(this);
}

// The body takes index 0 of the list's own layout, so a header inserted later at index 0 lands
// above it.
List::List(QWidget* parent) : VerticalLayout(parent), body_(new VerticalLayout) {
  VerticalLayout::AddAt(body_, 0);
}


bool List::Add(Control* control) {
  // A header goes through AddAt so that it replaces any earlier header.
  if (qobject_cast<ListHeader*>(control)) return AddAt(control, 0);
  return body_->Add(control);
}

bool List::AddAt(Control* control, int index) {
  if (auto* header = qobject_cast<ListHeader*>(control)) {
    // A list keeps one header: the previous one is taken out of the layout before the new one goes
    // on top.
    if (header_) VerticalLayout::Remove(header_);
    header_ = header;
    return VerticalLayout::AddAt(header, 0);
  }
  // The index is clamped to the item count, so with 3 items AddAt(x, 10) appends x at index 3.
  return body_->AddAt(control, std::min(index, body_->Count()));
}

bool List::Remove(Control* control) {
  if (control == header_) {
    header_ = nullptr;
    return VerticalLayout::Remove(control);
  }
  const int index = body_->IndexOf(control);
  if (index < 0) return false;
  // The selection stays on the same item. With curSel_ 4, removing item 2 makes it 3, and removing
  // the selected item clears it. No "itemselect" is sent here.
  if (index == curSel_) curSel_ = -1;
  else if (index < curSel_) --curSel_;
  return body_->Remove(control);
}

void List::RemoveAll() {
  // The selection is cleared without any notification.
  curSel_ = -1;
  body_->RemoveAll();
}

int List::GetItemCount() const { return body_->Count(); }
Control* List::GetItemAt(int index) const { return body_->ItemAt(index); }
int List::GetItemIndex(Control* item) const { return body_->IndexOf(item); }

bool List::SelectItem(int index) {
  // Selecting the item that is already selected returns true and sends nothing.
  if (index < 0 || index >= body_->Count()) return false;
  if (index == curSel_) return true;
  const int previous = curSel_;
  curSel_ = index;
  // The body and every item are repainted, since the old and the new selected rows both change
  // colour.
  body_->update();
  for (int i = 0; i < body_->Count(); ++i) body_->ItemAt(i)->update();
  // Passes the new index and the previous one, which is -1 when nothing was selected before.
  NotifyItemSelect(curSel_, previous);
  return true;
}

void List::ItemPressed(ListContainerElement* item) {
  // Receivers of "itemclick" run synchronously and may delete the list or the item, or remove the
  // item. The guards and IsRemoved catch all three, and otherwise selection follows the click.
  QPointer<List> self(this);
  QPointer<ListContainerElement> guard(item);
  if (item->Manager()) item->Manager()->SendNotify(item, QLatin1String(notify_type::kItemClick));
  if (!self || !guard || item->IsRemoved()) return;
  SelectItem(GetItemIndex(item));
}

AttributeResult List::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  // The scroll bar setting applies to the item column, not to the list itself.
  if (name == QLatin1String("vscrollbar")) {
    bool v = false;
    if (!ParseBool(value, &v)) return R::kBadValue;
    body_->EnableScrollBar(v);
    return R::kOk;
  }
  // Both item colours share one parser. A bad value returns kBadValue and leaves the colour
  // unchanged.
  if (name == QLatin1String("itemhotbkcolor") || name == QLatin1String("itemselectedbkcolor")) {
    QColor c;
    if (!ParseColor(value, &c)) return R::kBadValue;
    (name == QLatin1String("itemhotbkcolor") ? itemHotColor_ : itemSelectedColor_) = c;
    return R::kOk;
  }
  // Every other attribute name is left to the base layout.
  return VerticalLayout::ApplyAttribute(name, value);
}

}  // namespace rivadov
