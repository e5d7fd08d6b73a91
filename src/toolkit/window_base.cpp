// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/window_base.h"

#include "toolkit/control.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace rivadov {

SkinWindow::SkinWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), manager_(this) {
  // The window receives its own controls' notifications; the destructor unregisters it.
  manager_.AddNotifier(this);
}

SkinWindow::~SkinWindow() {
  manager_.RemoveNotifier(this);
  // Destroyed during ShowModal, the window still ends the loop with the last Close code.
  if (modalLoop_) modalLoop_->exit(modalResult_);
}

bool SkinWindow::Create() {
  // Only the first call builds; later calls report whether a tree exists.
  if (created_) return Root() != nullptr;
  created_ = true;
  Control* root = LayoutBuilder::Build(GetSkinFile(), &manager_, this, this);
  // The layout's size and minimum size are applied even when no tree was built.
  if (manager_.window_size.isValid() && !manager_.window_size.isEmpty()) {
    resize(manager_.window_size);
  }
  if (manager_.min_size.width() > 0 || manager_.min_size.height() > 0) {
    setMinimumSize(manager_.min_size);
  }
  if (!root) return false;
  manager_.SetRoot(root);
  root->PlaceAt(rect());
  InitWindow();
  return true;
}

QRect SkinWindow::CaptionRect() const {
  const Quad& c = manager_.caption;
  // left, top and right are offsets from the edges, bottom is measured from the top; the
  // two-corner QRect is inclusive, so width 400 with caption 0,0,0,30 spans x 0..399 and y 0..29.
  return QRect(QPoint(c.left, c.top), QPoint(width() - c.right - 1, c.bottom - 1));
}

bool SkinWindow::IsCaptionPoint(const QPoint& point) const {
  if (!CaptionRect().contains(point)) return false;
  Control* c = ControlAt(point);
  // A point with no control under it is no caption.
  if (!c) return false;
  const QString cls = c->ClassName();
  return cls != QLatin1String("ButtonUI") && cls != QLatin1String("OptionUI") &&
         cls != QLatin1String("TextUI");
}

void SkinWindow::CenterWindow() {
  QRect area;
  if (QWidget* p = parentWidget()) {
    area = p->window()->frameGeometry();
  } else if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    area = s->availableGeometry();
  }
  if (!area.isValid()) return;
  move(area.center() - QPoint(width() / 2, height() / 2));
}

int SkinWindow::ShowModal() {
  if (!created_) Create();
  // Modal to the parent window when there is one, else to the whole application.
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  // Reset so a window closed other than by Close returns 0.
  modalResult_ = 0;
  show();
  QEventLoop loop;
  modalLoop_ = &loop;
  // exec returns the code that closeEvent or the destructor passes to exit.
  const int code = loop.exec();
  modalLoop_ = nullptr;
  return code;
}

void SkinWindow::Close(int code) {
  modalResult_ = code;
  // close() leads to closeEvent, which ends the modal loop with this code.
  close();
}

Control* SkinWindow::CreateControl(const QString&) { return nullptr; }

void SkinWindow::Notify(const Notification&) {}

void SkinWindow::UpdateWindowShape() {
  const QSize r = manager_.round_corner;
  // No round corners, or a minimized window, means no mask.
  if (r.width() <= 0 || r.height() <= 0 || isMinimized()) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()), r.width(), r.height());
  // QRegion is built from the path's polygon, so the corners are stepped rather than smooth.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void SkinWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The init notification is sent on the first show only.
  if (!initSent_) {
    initSent_ = true;
    manager_.SendNotify(Root(), QLatin1String(notify_type::kWindowInit));
  }
}

void SkinWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Control* root = Root()) root->PlaceAt(rect());
  UpdateWindowShape();
}

void SkinWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (modalLoop_) modalLoop_->exit(modalResult_);
}

void SkinWindow::mousePressEvent(QMouseEvent* event) {
  // Presses no control took reach the window: drag by the caption strip.
  if (event->button() == Qt::LeftButton && IsCaptionPoint(event->position().toPoint())) {
    // The window system carries out the drag.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace rivadov
