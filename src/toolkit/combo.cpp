// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/combo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace rivadov {

Combo::Combo(QWidget* parent) : Label(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Text too long for the box ends in an ellipsis; the default background is white.
  endEllipsis_ = true;
  bkColor_ = QColor(0xFF, 0xFF, 0xFF);
  LightOnHover();
}

Combo::~Combo() {
  // The filter is removed in case the list is open; the list is created without a Qt parent, so it
  // must be deleted here.
  qApp->removeEventFilter(this);
  delete popup_;
}

int Combo::AddItem(const QString& text) {
  items_.append(text);
  return items_.size() - 1;
}

bool Combo::InsertItem(int index, const QString& text) {
  if (index < 0 || index > items_.size()) return false;
  items_.insert(index, text);
  // The selection follows its item: with curSel_ 2, inserting at 1 moves it to 3; with nothing
  // selected (-1) it stays -1. An index equal to the count appends.
  if (curSel_ >= index) ++curSel_;
  update();
  return true;
}

bool Combo::RemoveItem(int index) {
  if (index < 0 || index >= items_.size()) return false;
  items_.removeAt(index);
  // Removing the selected item leaves nothing selected and sends no "itemselect".
  if (curSel_ == index) curSel_ = -1;
  else if (curSel_ > index) --curSel_;
  update();
  return true;
}

void Combo::RemoveAllItems() {
  items_.clear();
  curSel_ = -1;
  update();
}

QString Combo::GetItemText(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : QString();
}

QString Combo::Text() const { return GetItemText(curSel_); }

bool Combo::SelectItem(int index) {
  // Any open list closes first, even when the call then fails. With three items, SelectItem(7)
  // selects index 2; selecting the current item returns true without a notification.
  CloseDropDown();
  if (index < 0 || items_.isEmpty()) return false;
  index = std::min<int>(index, items_.size() - 1);
  if (index == curSel_) return true;
  const int previous = curSel_;
  curSel_ = index;
  update();
  NotifyItemSelect(curSel_, previous);
  return true;
}

bool Combo::IsDropped() const { return popup_ && popup_->isVisible(); }

void Combo::ShowDropDown() {
  if (items_.isEmpty() || !isEnabled()) return;
  // The list is a top-level pop-up created on first opening and reused afterwards; later openings
  // only refill and place it.
  if (!popup_) {
    popup_ = new QListWidget(nullptr);
    popup_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A click outside closes the list (Qt's popups do) and is not handed on:
    // a second click on the arrow closes the list instead of opening it anew.
    popup_->setAttribute(Qt::WA_NoMouseReplay);
    popup_->setFrameShape(QFrame::Box);
    popup_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #FFFFFF; border: 1px solid #8FA3B4; outline: 0; }"
        "QListWidget::item { padding: 3px 5px; color: #222222; }"
        "QListWidget::item:hover { background: #E3EDF6; }"
        "QListWidget::item:selected { background: #C9DCEE; color: #000000; }"));
    // The row is read before the list closes. QPointer makes the handler do nothing once the combo
    // is gone; both a click and an activation (Enter, or a double-click on some platforms) pick
    // the row.
    QPointer<Combo> self(this);
    connect(popup_, &QListWidget::itemClicked, this, [self](QListWidgetItem* item) {
      if (!self) return;
      const int row = self->popup_->row(item);
      self->CloseDropDown();
      self->SelectItem(row);
    });
    connect(popup_, &QListWidget::itemActivated, this, [self](QListWidgetItem* item) {
      if (!self) return;
      const int row = self->popup_->row(item);
      self->CloseDropDown();
      self->SelectItem(row);
    });
  }
  // The list is refilled on every opening so items changed since the last one appear, with the
  // selected row highlighted.
  popup_->setFont(ControlFont());
  popup_->clear();
  popup_->addItems(items_);
  if (curSel_ >= 0) popup_->setCurrentRow(curSel_);
  // Height is rows times row height plus 2 for the frame, capped by the dropbox height: 10 rows of
  // 20 give 202, cut to the default 150. Width is the dropbox width when set, else the combo's.
  const int row_h = std::max(18, popup_->sizeHintForRow(0));
  const int w = dropBoxSize_.width() > 0 ? dropBoxSize_.width() : width();
  int h = row_h * items_.size() + 2;
  if (dropBoxSize_.height() > 0) h = std::min(h, dropBoxSize_.height());
  QPoint at = mapToGlobal(QPoint(0, height()));
  // When the list would pass the bottom of the screen's available area, it is placed above the
  // combo instead.
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    if (at.y() + h > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - h);
  }
  popup_->setGeometry(QRect(at, QSize(w, h)));
  popup_->show();
  popup_->setFocus();
  // The application-wide filter sees presses anywhere while the list is open; CloseDropDown
  // removes it again.
  qApp->installEventFilter(this);
}

void Combo::CloseDropDown() {
  // The filter is removed even when the list is already hidden; the repaint replaces the pushed
  // image.
  qApp->removeEventFilter(this);
  if (popup_ && popup_->isVisible()) {
    popup_->hide();
    update();
  }
}

bool Combo::eventFilter(QObject* watched, QEvent* event) {
  if (!IsDropped()) {
    qApp->removeEventFilter(this);  // the list was closed by Qt itself
    return Label::eventFilter(watched, event);
  }
  // Escape closes the list (the list itself would only clear its selection).
  if (watched == popup_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CloseDropDown();
    return true;
  }
  // While the list is open, a press anywhere but on the list closes it (seen
  // through the application, since how a press outside a pop-up is delivered
  // differs between platforms). A press on the combo itself only closes it.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && target != popup_ && !popup_->isAncestorOf(target)) {
      CloseDropDown();
      // Only a press on the combo itself is consumed, so its mousePressEvent does not reopen the
      // list; presses on other widgets still reach them.
      return target == this;
    }
    // A press delivered to the list at a point outside its own rectangle counts as outside too.
    if (target == popup_ && !popup_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      CloseDropDown();
      return true;
    }
  }
  return Label::eventFilter(watched, event);
}

AttributeResult Combo::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  if (name == QLatin1String("dropboxsize")) {
    QSize s;
    if (!ParseSize(value, &s)) return R::kBadValue;
    dropBoxSize_ = s;
    return R::kOk;
  }
  QString* image = nullptr;
  if (name == QLatin1String("normalimage")) image = &normalImage_;
  else if (name == QLatin1String("hotimage")) image = &hotImage_;
  else if (name == QLatin1String("pushedimage")) image = &pushedImage_;
  else if (name == QLatin1String("disabledimage")) image = &disabledImage_;
  if (image) {
    *image = value;
    update();
    return R::kOk;
  }
  return Label::ApplyAttribute(name, value);
}

void Combo::PaintStatusImage(QPainter& painter) {
  bool drawn = false;
  // The pushed image shows while the list is open; the hot image serves both hover and focus.
  if (!isEnabled()) drawn = DrawImage(painter, disabledImage_);
  else if (IsDropped()) drawn = DrawImage(painter, pushedImage_);
  else if (IsHot() || hasFocus()) drawn = DrawImage(painter, hotImage_);
  if (!drawn) DrawImage(painter, normalImage_);
}

void Combo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // A press toggles the list, so a second click on the combo closes it.
  if (IsDropped()) CloseDropDown();
  else ShowDropDown();
  update();
}

void Combo::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      // Up does nothing on the first item or with nothing selected; Down from no selection picks
      // item 0, and on the last item SelectItem clamps to the current one, so nothing is sent.
      if (curSel_ > 0) SelectItem(curSel_ - 1);
      break;
    case Qt::Key_Down:
      if (event->modifiers() & Qt::AltModifier) ShowDropDown();
      else SelectItem(curSel_ + 1);
      break;
    case Qt::Key_F4:
    case Qt::Key_Space:
      ShowDropDown();
      break;
    default:
      Label::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace rivadov
