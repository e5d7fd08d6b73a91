// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Edit: a one-line text field (a QLineEdit inside the control's text padding).
// "textchanged" is sent for every change the user makes, never for SetText;
// "return" when Enter is pressed.

#include "toolkit/label.h"

class QLineEdit;

namespace rivadov {

class Edit : public Label {
  Q_OBJECT

 public:
  explicit Edit(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("EditUI"); }

  QString Text() const override;
  void SetText(const QString& text) override;
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const;
  void SetMaxChar(int max_chars);
  int GetMaxChar() const;
  QLineEdit* LineEdit() const { return lineEdit_; }
  void Relayout() override;

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintText(QPainter&) override {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyLook();
  QLineEdit* lineEdit_;
};

}  // namespace rivadov
