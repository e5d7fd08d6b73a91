// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// List: an optional header row (ListHeader of ListHeaderItem cells, each a
// horizontal container) above a column of items (ListContainerElement rows, each a
// horizontal container). Pressing an item sends "itemclick" (sender: the item),
// then selects it: "itemselect" (sender: the list, `index` the new item,
// `previousIndex` the one before). A click on a header cell sends "headerclick".

#include "toolkit/container.h"

namespace rivadov {

class List;

class ListHeader : public HorizontalLayout {
  Q_OBJECT

 public:
  explicit ListHeader(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ListHeaderUI"); }
};

class ListHeaderItem : public HorizontalLayout {
  Q_OBJECT

 public:
  explicit ListHeaderItem(QWidget* parent = nullptr) : HorizontalLayout(parent) {}
  QString ClassName() const override { return QStringLiteral("ListHeaderItemUI"); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

class ListContainerElement : public HorizontalLayout {
  Q_OBJECT

 public:
  explicit ListContainerElement(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ListContainerElementUI"); }
  List* OwnerList() const;
  int Index() const;
  bool IsSelected() const;

 protected:
  void PaintBackground(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class List : public VerticalLayout {
  Q_OBJECT

 public:
  explicit List(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ListUI"); }

  // A ListHeader becomes the header; everything else goes into the item column
  // (Add appends an item; AddAt's index counts items).
  bool Add(Control* control) override;
  bool AddAt(Control* control, int index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;

  ListHeader* Header() const { return header_; }
  VerticalLayout* Body() const { return body_; }
  int GetItemCount() const;
  Control* GetItemAt(int index) const;
  int GetItemIndex(Control* item) const;
  int GetCurSel() const { return curSel_; }
  // Selects the item at index; false for an index out of range.
  bool SelectItem(int index);

  QColor ItemHotColor() const { return itemHotColor_; }
  QColor ItemSelectedColor() const { return itemSelectedColor_; }
  // Called by an item the user pressed.
  void ItemPressed(ListContainerElement* item);

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;

 private:
  ListHeader* header_ = nullptr;
  VerticalLayout* body_;
  int curSel_ = -1;
  QColor itemHotColor_{0xE3, 0xED, 0xF6};
  QColor itemSelectedColor_{0xC9, 0xDC, 0xEE};
};

}  // namespace rivadov
