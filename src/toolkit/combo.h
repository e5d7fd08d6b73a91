// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Combo: a drop-down choice. Shows the selected item's text; a click (or Alt+Down,
// F4, Space) opens a list below it, at most `dropboxsize` high. The list closes
// on a pick, on Escape, on a click outside it and on a second click on the
// combo. Selecting an item sends "itemselect" with `index` the new item and
// `previousIndex` the one before (-1 when nothing was selected).

#include "toolkit/label.h"

#include <QStringList>

class QListWidget;

namespace rivadov {

class Combo : public Label {
  Q_OBJECT

 public:
  explicit Combo(QWidget* parent = nullptr);
  ~Combo() override;
  QString ClassName() const override { return QStringLiteral("ComboUI"); }

  int AddItem(const QString& text);                // returns its index
  bool InsertItem(int index, const QString& text); // 0..count
  bool RemoveItem(int index);
  void RemoveAllItems();
  int GetCount() const { return items_.size(); }
  QString GetItemText(int index) const;
  int GetCurSel() const { return curSel_; }
  // Selects an item: an index past the end selects the last item; a negative index
  // (or an empty list) selects nothing and changes nothing. Sends "itemselect"
  // when the selection changed.
  bool SelectItem(int index);
  // Text of the selected item (empty without a selection).
  QString Text() const override;
  QSize DropBoxSize() const { return dropBoxSize_; }
  bool IsDropped() const;
  void ShowDropDown();
  void CloseDropDown();

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintStatusImage(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStringList items_;
  int curSel_ = -1;
  QSize dropBoxSize_{0, 150};
  QString normalImage_, hotImage_, pushedImage_, disabledImage_;
  QListWidget* popup_ = nullptr;
};

}  // namespace rivadov
