// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Containers and layouts. A Container places every child in its inner rectangle
// (its rectangle less `inset`) at the child's fixed size, top-left; float children
// at their `pos`. VerticalLayout and HorizontalLayout stack children: fixed sizes
// first, the rest shared evenly by the flexible ones, each child's `padding` around
// it and `childpadding` between children. TabLayout shows one child at a time.
// TileLayout flows children into columns of `itemsize` width.
// With `vscrollbar` a container scrolls vertically when its children need more
// height than it has.

#include "toolkit/control.h"

#include <QList>

namespace rivadov {

class ScrollBar;

class Container : public Control {
  Q_OBJECT

 public:
  explicit Container(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ContainerUI"); }

  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, int index);
  // Removes and deletes (after the current event) the child.
  virtual bool Remove(Control* control);
  bool RemoveAt(int index);
  virtual void RemoveAll();
  // Takes every child out of the layout (hidden, marked removed) without
  // deleting it: the caller deletes them, for example a few per event so that
  // a thousand children do not stop the window at once.
  QList<Control*> TakeAll();
  int Count() const { return items_.size(); }
  Control* ItemAt(int index) const;
  int IndexOf(Control* control) const { return items_.indexOf(control); }
  // First control of that name in the subtree below this container.
  Control* FindSubControl(const QString& name) const;

  Quad Inset() const { return inset_; }
  ScrollBar* VerticalScrollBar() const { return scrollBar_; }
  void EnableScrollBar(bool enable);
  int ScrollPos() const;
  void SetScrollPos(int pos);

  void SetManager(PaintManager* manager) override;
  void Relayout() override;
  int ContentHeight(int width) const override;

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  // Places the children inside `inner`; returns the height the children need
  // (from inner.top(), before scrolling), for the scroll bar.
  virtual int LayoutItems(const QRect& inner, int scroll);
  void PlaceFloat(Control* child);
  QSize Clamp(const Control* c, QSize s) const;
  void wheelEvent(QWheelEvent* event) override;

  QList<Control*> items_;
  Quad inset_;
  int childPadding_ = 0;

 private:
  ScrollBar* scrollBar_ = nullptr;
  bool inLayout_ = false;
};

class VerticalLayout : public Container {
  Q_OBJECT

 public:
  explicit VerticalLayout(QWidget* parent = nullptr) : Container(parent) {}
  QString ClassName() const override { return QStringLiteral("VerticalLayoutUI"); }
  int ContentHeight(int width) const override;

 protected:
  int LayoutItems(const QRect& inner, int scroll) override;
};

class HorizontalLayout : public Container {
  Q_OBJECT

 public:
  explicit HorizontalLayout(QWidget* parent = nullptr) : Container(parent) {}
  QString ClassName() const override { return QStringLiteral("HorizontalLayoutUI"); }

 protected:
  int LayoutItems(const QRect& inner, int scroll) override;
};

class TabLayout : public Container {
  Q_OBJECT

 public:
  explicit TabLayout(QWidget* parent = nullptr) : Container(parent) {}
  QString ClassName() const override { return QStringLiteral("TabLayoutUI"); }
  bool AddAt(Control* control, int index) override;
  // Shows the child at index and hides the others; false for an index out of range.
  bool SelectItem(int index);
  int GetCurSel() const { return curSel_; }

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;

 private:
  int curSel_ = 0;
};

class TileLayout : public Container {
  Q_OBJECT

 public:
  explicit TileLayout(QWidget* parent = nullptr) : Container(parent) {}
  QString ClassName() const override { return QStringLiteral("TileLayoutUI"); }
  QSize ItemSize() const { return itemSize_; }
  int Columns() const { return columns_; }

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  int LayoutItems(const QRect& inner, int scroll) override;

 private:
  QSize itemSize_{0, 0};
  int columns_ = 0;  // columns of the last layout
};

}  // namespace rivadov
