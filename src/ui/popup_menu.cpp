// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/popup_menu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/window_system.h"
#include "toolkit/control.h"
#include "toolkit/button.h"
#include "toolkit/image_cache.h"
#include "toolkit/list.h"
#include "toolkit/paint_manager.h"

namespace rivadov {

const char PopupMenu::kFrameImage[] = "file='menu_bk.png' corner='40,8,8,8'";

QPoint PlaceMenu(const QRect& area, const QPoint& pos, const QSize& size) {
  int x = pos.x();
  int y = pos.y();
  const int areaRight = area.x() + area.width();
  const int areaBottom = area.y() + area.height();
  if (y + size.height() > areaBottom) y = size.height() < area.height() ? areaBottom - size.height() : area.y();
  if (x + size.width() > areaRight) x = size.width() < area.width() ? areaRight - size.width() : area.x();
  if (y < area.y()) y = area.y();
  if (x < area.x()) x = area.x();
  return {x, y};
}

namespace {

// The screen holding the point, else the one nearest to it.
QScreen* ScreenNearest(const QPoint& pos) {
  if (QScreen* s = QGuiApplication::screenAt(pos)) return s;
  QScreen* best = QGuiApplication::primaryScreen();
  long long bestDistance = LLONG_MAX;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const long long dx = pos.x() < g.left() ? g.left() - pos.x() : pos.x() > g.right() ? pos.x() - g.right() : 0;
    const long long dy = pos.y() < g.top() ? g.top() - pos.y() : pos.y() > g.bottom() ? pos.y() - g.bottom() : 0;
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = s;
    }
  }
  return best;
}

// The frame's line where the window system cannot blend the translucent frame.
const QColor kPlainFrameColour(0x9A, 0xAA, 0xB8);

}  // namespace

bool TranslucentWindowsAreBlended() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  // On X a compositing manager owns the selection _NET_WM_CM_S<screen>. The
  // X connection's functions are those of the library Qt's X plugin loaded.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY")) {
    const std::string d = display;
    const size_t colon = d.rfind(':');
    const size_t dot = d.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos) screen = std::atoi(d.c_str() + dot + 1);
  }
  return X11CompositorRunning(x11->connection(), screen);
}

PopupMenu::PopupMenu(const QString& layout, int kind, BuilderCallback* owner, Control* anchor, QWidget* parent)
    : SkinWindow(parent), layout_(layout), kind_(kind), owner_(owner), anchor_(anchor) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  // Without a compositor a translucent window shows black where it is clear:
  // the menu then has a plain one-pixel frame instead of its soft one.
  blended_ = TranslucentWindowsAreBlended();
  if (blended_) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  if (anchor && anchor->Manager()) {
    // The owner's skin and fonts.
    GetPaintManager().SetArchive(anchor->Manager()->Archive());
    GetPaintManager().SetFonts(anchor->Manager()->Fonts());
  }
}

PopupMenu::~PopupMenu() = default;

Control* PopupMenu::CreateControl(const QString& element) {
  return owner_ ? owner_->CreateControl(element) : nullptr;
}

bool PopupMenu::Popup(const QPoint& pos) {
  // A layout whose content cannot be built still gives a menu of its size,
  // empty; one without even a size (no such file, no XML) shows nothing.
  if (!Create() && !(GetPaintManager().window_size.isValid() && !GetPaintManager().window_size.isEmpty()))
    return false;
  // Keys and the wheel stop at the menu, whichever of its controls they reach.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  Notification built;
  built.type = QLatin1String(notify_type::kMenuInit);
  built.sender = Root();
  built.menuKind = kind_;
  built.menuManager = &GetPaintManager();
  PostToOwner(built);
  QScreen* screen = ScreenNearest(pos);
  const QRect area = screen ? screen->availableGeometry() : QRect(pos, size());
  move(PlaceMenu(area, pos, size()));
  show();
  raise();
  activateWindow();
  return true;
}

void PopupMenu::PostToOwner(const Notification& msg) {
  if (!anchor_ || !anchor_->Manager()) return;
  anchor_->Manager()->SendNotify(msg, true);
}

void PopupMenu::PostToOwner(Control* sender, const QString& type) {
  Notification msg;
  msg.type = type;
  msg.sender = sender;
  PostToOwner(msg);
}

void PopupMenu::CloseMenu() {
  if (closing_) return;
  closing_ = true;
  // After the current event: a "menuitem" posted before is handled first, and the
  // menu (deleted on close, later still) outlives it.
  QPointer<PopupMenu> self(this);
  QMetaObject::invokeMethod(this, [self] { if (self) self->close(); }, Qt::QueuedConnection);
}

void PopupMenu::Notify(const Notification& msg) {
  if (msg.type == QLatin1String(notify_type::kItemClick)) {
    PostToOwner(msg.sender, QLatin1String(notify_type::kMenuItem));
  } else if (msg.type == QLatin1String(notify_type::kItemSelect)) {
    CloseMenu();
  } else if (msg.type == QLatin1String(notify_type::kClick)) {
    PostToOwner(msg.sender, QLatin1String(notify_type::kMenuItem));
    CloseMenu();
  }
}

void PopupMenu::UpdateWindowShape() {
  // The layout shows only inside the margin; the frame is painted by the window.
  if (Control* root = Root()) {
    const QRect inner = root->rect().adjusted(kFrameMargin, kFrameMargin, -kFrameMargin, -kFrameMargin);
    if (inner.isValid()) root->setMask(QRegion(inner));
  }
  // Unblended, the window is only the inner part and its one-pixel frame.
  if (!blended_) setMask(QRegion(PlainFrame()));
}

QRect PopupMenu::PlainFrame() const {
  const int m = kFrameMargin - 1;
  return rect().adjusted(m, m, -m, -m);
}

void PopupMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!blended_) {
    const QRect frame = PlainFrame();
    painter.fillRect(frame, QColor(0xFF, 0xFF, 0xFF));
    painter.setPen(kPlainFrameColour);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    return;
  }
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  DrawImageString(painter, rect(), QLatin1String(kFrameImage), GetPaintManager().Archive().get());
}

std::vector<ListContainerElement*> PopupMenu::Items() const {
  std::vector<ListContainerElement*> items;
  for (ListContainerElement* item : findChildren<ListContainerElement*>())
    if (item->isVisibleTo(this) && item->isEnabled()) items.push_back(item);
  // In the order a person reads them.
  std::stable_sort(items.begin(), items.end(), [this](const QWidget* a, const QWidget* b) {
    return a->mapTo(this, QPoint(0, 0)).y() < b->mapTo(this, QPoint(0, 0)).y();
  });
  return items;
}

bool PopupMenu::HandleKey(int key) {
  if (key == Qt::Key_Escape) {
    CloseMenu();
    return true;
  }
  const std::vector<ListContainerElement*> items = Items();
  if (items.empty()) return false;
  int hot = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->IsHot()) hot = static_cast<int>(i);
  const int last = static_cast<int>(items.size()) - 1;
  int next = hot;
  switch (key) {
    case Qt::Key_Down: next = hot < 0 || hot == last ? 0 : hot + 1; break;
    case Qt::Key_Up: next = hot <= 0 ? last : hot - 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = last; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      if (hot < 0) return true;
      ListContainerElement* item = items[static_cast<size_t>(hot)];
      // An item that is a check box acts as a click on the box does.
      if (auto* box = item->findChild<CheckBox*>()) {
        PostToOwner(box, QLatin1String(notify_type::kMenuItem));
        CloseMenu();
      } else if (List* list = item->OwnerList()) {
        list->ItemPressed(item);
      }
      return true;
    }
    default: return false;
  }
  for (ListContainerElement* item : items) item->SetHot(false);
  items[static_cast<size_t>(next)]->SetHot(true);
  return true;
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  HandleKey(event->key());
  event->accept();  // every key stops here
}

void PopupMenu::wheelEvent(QWheelEvent* event) { event->accept(); }

bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) return true;
  if (event->type() == QEvent::KeyPress) {
    HandleKey(static_cast<QKeyEvent*>(event)->key());
    return true;
  }
  return SkinWindow::eventFilter(watched, event);
}

void PopupMenu::changeEvent(QEvent* event) {
  SkinWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Another window took the focus: the menu goes.
  if (isActiveWindow()) wasActive_ = true;
  else if (wasActive_) CloseMenu();
}

PopupMenu* ShowPopupMenuAt(const QString& layout, int kind, SkinWindow* owner, Control* anchor,
                          const QPoint& pos) {
  if (!anchor) return nullptr;
  auto* menu = new PopupMenu(layout, kind, owner, anchor, anchor->window());
  if (!menu->Popup(pos)) {
    delete menu;
    return nullptr;
  }
  return menu;
}

PopupMenu* ShowPopupMenu(const QString& layout, int kind, SkinWindow* owner, Control* anchor) {
  return ShowPopupMenuAt(layout, kind, owner, anchor, QCursor::pos());
}

}  // namespace rivadov
