// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vertical scroll bar of scrolling containers, drawn from its part images
// (up button, down button, track, thumb; each normal, hot and pushed). A
// container takes its attributes from the Default element "VScrollBar".

#include "toolkit/control.h"

#include <functional>

namespace rivadov {

class ScrollBar : public Control {
  Q_OBJECT

 public:
  explicit ScrollBar(QWidget* parent = nullptr);
  QString ClassName() const override { return QStringLiteral("ScrollBarUI"); }

  void SetRange(int range, int page);  // range: largest position; page: visible height
  int Range() const { return range_; }
  int ScrollPos() const { return pos_; }
  void SetScrollPos(int pos);          // clamped to 0..range
  int LineSize() const { return lineSize_; }
  int BarWidth() const { return FixedWidth() > 0 ? FixedWidth() : 16; }
  std::function<void(int)> on_scroll;

 protected:
  AttributeResult ApplyAttribute(const QString& name, const QString& value) override;
  void PaintStatusImage(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  enum Part { kNone, kUp, kDown, kTrack, kThumb };
  struct PartImages {
    QString normal, hot, pushed;
  };
  QRect PartRect(Part part) const;
  Part PartAt(const QPoint& p) const;
  void Step(Part part);
  void PaintPart(QPainter& painter, Part part, const PartImages& images);

  PartImages up_, down_, track_, thumb_;
  int range_ = 0;
  int page_ = 0;
  int pos_ = 0;
  int lineSize_ = 16;
  Part hot_ = kNone;
  Part pushed_ = kNone;
  int dragOffset_ = 0;
  int repeatTimer_ = 0;
  QPoint lastPress_;
};

}  // namespace rivadov
