// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Button: a label that can be pressed ("click" on release inside, or Space/Enter).
// Option: a button with a selected state; options of one `group` select one at a
// time. CheckBox: an option on its own, checked or not.
//
// "click" is sent before an option or check box changes its state, so a receiver
// reading the state sees the one before the click.

#include "toolkit/label.h"

namespace rivadov {

class Button : public Label {
  Q_OBJECT

 public:
  explicit Button(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ButtonUI"); }

  // Acts as a click by the user: "click", then subclass behaviour.
  virtual void Activate();
  bool IsPushed() const { return pushed_; }

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintStatusImage(QPainter& painter) override;
  void PaintBorder(QPainter& painter) override;
  QColor CurrentTextColor() const override;
  void PaintButtonState(QPainter& painter);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

  QString normalImage_, hotImage_, pushedImage_, focusedImage_, disabledImage_;
  QString foreImage_;
  QColor hotTextColor_, pushedTextColor_, focusedTextColor_, hotBkColor_;
  // The dotted frame of keyboard focus (`focusbordercolor`; white on the dark header).
  QColor focusBorderColor_{0x33, 0x66, 0x99};
  bool pushed_ = false;
  bool keyboardFocus_ = false;
};

class Option : public Button {
  Q_OBJECT

 public:
  explicit Option(QWidget* parent = nullptr);
  ~Option() override;
  QString ClassName() const override { return QStringLiteral("OptionUI"); }

  void SetManager(PaintManager* manager) override;
  void Activate() override;

  QString Group() const { return group_; }
  void SetGroup(const QString& group);
  bool IsSelected() const { return selected_; }
  // Changes the state; selecting one option of a group clears the others.
  // Sends "selectchanged" for the option that changed (in a group: the one selected).
  void Selected(bool selected);

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintStatusImage(QPainter& painter) override;
  QColor CurrentTextColor() const override;

  QString selectedImage_, selectedHotImage_;
  QColor selectedTextColor_, selectedBkColor_;
  QString group_;
  bool selected_ = false;
};

class CheckBox : public Option {
  Q_OBJECT

 public:
  explicit CheckBox(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("CheckBoxUI"); }
  bool GetCheck() const { return IsSelected(); }
  void SetCheck(bool check) { Selected(check); }
};

}  // namespace rivadov
