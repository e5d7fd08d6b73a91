// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/control.h"

#include "toolkit/fonts.h"
#include "toolkit/image_cache.h"
#include "toolkit/paint_manager.h"
#include "toolkit/skin_archive.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

namespace rivadov {

Control::Control(QWidget* parent) : QWidget(parent) {}

Control::~Control() {
  // Unregisters under the current name so the manager keeps no entry that points at a control
  // being destroyed.
  if (manager_) manager_->UnregisterName(this, name_);
}

// Moving to another manager unregisters the name from the old one before registering it with the
// new one. The recursion below runs even when the manager is unchanged, so a subtree added later
// is still attached.
void Control::SetManager(PaintManager* manager) {
  if (manager_ != manager) {
    if (manager_) manager_->UnregisterName(this, name_);
    manager_ = manager;
    if (manager_) manager_->RegisterName(this, name_);
  }
  // Only direct QObject children that are Controls are reached; a Control below a plain QWidget
  // child is not visited.
  for (QObject* child : children()) {
    if (auto* c = qobject_cast<Control*>(child)) c->SetManager(manager);
  }
}

// Flags the whole subtree first, so Notify stays silent in every descendant. SetManager(nullptr)
// then unregisters the names of the subtree.
void Control::MarkRemoved() {
  removed_ = true;
  for (QObject* child : children()) {
    if (auto* c = qobject_cast<Control*>(child)) c->MarkRemoved();
  }
  SetManager(nullptr);
}

// The old name is unregistered before the new one is registered, so lookups by name follow the
// rename. Setting the same name again does nothing.
void Control::SetName(const QString& name) {
  if (name == name_) return;
  if (manager_) manager_->UnregisterName(this, name_);
  name_ = name;
  setObjectName(name);
  if (manager_) manager_->RegisterName(this, name_);
}

void Control::SetText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  update();
}

// The flag is stored even when there is no parent, so IsVisible answers the requested state. The
// posted layout request lets the container place its children again.
void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // A control without a parent is never shown on its own (it would become a window).
  if (parentWidget()) QWidget::setVisible(visible);
  NeedParentUpdate();
}

void Control::SetEnabled(bool enabled) {
  setEnabled(enabled);
  update();
}

// The window is the manager's host if there is one, else the top-level widget. For that widget
// itself, or for a control outside it, the plain geometry in parent coordinates is returned.
QRect Control::GetPos() const {
  QWidget* top = manager_ && manager_->Host() ? manager_->Host() : window();
  if (top == this || !top->isAncestorOf(this)) return geometry();
  return QRect(mapTo(top, QPoint(0, 0)), size());
}

// Maps the window-relative top-left into the parent's coordinates, then lays out again only if the
// size changed. The size handlers run on every call, including pure moves.
void Control::SetPos(const QRect& window_rect) {
  QRect r = window_rect;
  QWidget* top = manager_ && manager_->Host() ? manager_->Host() : window();
  if (parentWidget() && top != this && top->isAncestorOf(this)) {
    r.moveTopLeft(parentWidget()->mapFrom(top, window_rect.topLeft()));
  }
  const bool resized = r.size() != size();
  setGeometry(r);
  if (resized) {
    // Recording the size lets a later resize event of the same size skip a second Relayout.
    laidOutSize_ = r.size();
    Relayout();
  }
  RunSizeHandlers();
}

void Control::PlaceAt(const QRect& parent_rect) {
  const QRect old = geometry();
  // A grid of a thousand tiles is laid out again for every tile added: the
  // tiles that stay where they are cost nothing.
  if (old != parent_rect) setGeometry(parent_rect);
  // Compares against the last laid-out size rather than the old geometry. Because laidOutSize_
  // starts at -1,-1, the first placement always lays out, even when the geometry already matches.
  if (parent_rect.size() != laidOutSize_) {
    laidOutSize_ = parent_rect.size();
    Relayout();
  }
  // Handlers run on every move, and on every placement whenever any handler is registered, even if
  // nothing changed.
  if (old != parent_rect || !sizeHandlers_.empty()) RunSizeHandlers();
}

// The request is handled by the parent's event(), which calls Relayout. Qt merges pending
// LayoutRequest events for the same receiver, so many calls in one event cost one layout.
void Control::NeedParentUpdate() {
  if (auto* parent = qobject_cast<Control*>(parentWidget())) {
    QCoreApplication::postEvent(parent, new QEvent(QEvent::LayoutRequest));
  }
}

int Control::ContentHeight(int) const { return 0; }

void Control::SetFixedWidth(int w) {
  // A negative width is stored as 0.
  fixedWidth_ = w < 0 ? 0 : w;
  NeedParentUpdate();
}

void Control::SetFixedHeight(int h) {
  fixedHeight_ = h < 0 ? 0 : h;
  NeedParentUpdate();
}

// Ids start at 1 and only grow, so an id from a removed handler never matches a newer one.
int Control::AddSizeHandler(SizeHandler handler) {
  const int id = nextHandlerId_++;
  sizeHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void Control::RemoveSizeHandler(int id) {
  for (auto it = sizeHandlers_.begin(); it != sizeHandlers_.end(); ++it) {
    if (it->first == id) {
      sizeHandlers_.erase(it);
      return;
    }
  }
}

// The guard stops recursion when a handler moves the control and SetPos calls back in. Iterating
// over a copy lets handlers add or remove handlers during the loop.
void Control::RunSizeHandlers() {
  if (inSizeHandler_ || sizeHandlers_.empty()) return;
  inSizeHandler_ = true;
  const auto handlers = sizeHandlers_;
  for (const auto& h : handlers) h.second(*this);
  inSizeHandler_ = false;
}

// Looks up the control's own table, then the manager's, then falls back to one shared empty table.
// Callers therefore never get null.
std::shared_ptr<FontTable> Control::Fonts() const {
  if (fonts_) return fonts_;
  if (manager_ && manager_->Fonts()) return manager_->Fonts();
  static const auto empty = std::make_shared<FontTable>();
  return empty;
}

QFont Control::ControlFont() const { return Fonts()->Font(font_); }

// Without a manager, images come from the default archive.
const SkinArchive* Control::Archive() const {
  if (manager_) return manager_->Archive().get();
  return DefaultSkinArchive().get();
}

bool Control::DrawImage(QPainter& painter, const QString& image) const {
  if (image.isEmpty()) return false;
  return DrawImageString(painter, rect(), image, Archive());
}

QString Control::AccessibleText() const {
  return toolTip().isEmpty() ? name_ : toolTip();
}

// Only accepted values are remembered, so a rejected or unknown attribute leaves GetAttribute's
// answer unchanged.
AttributeResult Control::SetAttribute(const QString& name, const QString& value) {
  const AttributeResult r = ApplyAttribute(name, value);
  if (r == AttributeResult::kOk) attributes_.insert(name, value);
  return r;
}

// These four names read the live state, so changes made through setters are seen too.
QString Control::GetAttribute(const QString& name) const {
  if (name == QLatin1String("name")) return name_;
  if (name == QLatin1String("text")) return Text();
  if (name == QLatin1String("tooltip")) return toolTip();
  if (name == QLatin1String("userdata")) return userData_;
  return attributes_.value(name);
}

// Parses key="value" pairs, allowing spaces around '='. A value ends at the next quote, so it
// cannot contain one. Parsing stops at the first malformed pair, and earlier pairs stay applied.
// For example, `width="20" height=30` sets the width and stops at height, which has no quote.
void Control::ApplyAttributeList(const QString& list) {
  int i = 0;
  const int n = list.size();
  while (i < n) {
    while (i < n && list[i].isSpace()) ++i;
    const int key_start = i;
    while (i < n && list[i] != QLatin1Char('=') && !list[i].isSpace()) ++i;
    const QString key = list.mid(key_start, i - key_start);
    while (i < n && list[i].isSpace()) ++i;
    if (key.isEmpty() || i >= n || list[i] != QLatin1Char('=')) return;
    ++i;
    while (i < n && list[i].isSpace()) ++i;
    if (i >= n || list[i] != QLatin1Char('"')) return;
    const int value_start = ++i;
    while (i < n && list[i] != QLatin1Char('"')) ++i;
    if (i >= n) return;
    SetAttribute(key, list.mid(value_start, i - value_start));
    ++i;
  }
}

AttributeResult Control::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  auto color = [&value](QColor* c) {
    QColor parsed;
    if (!ParseColor(value, &parsed)) return R::kBadValue;
    *c = parsed;
    return R::kOk;
  };
  auto number = [&value](int* out) { return ParseInt(value, out) ? R::kOk : R::kBadValue; };
  auto flag = [&value](bool* out) { return ParseBool(value, out) ? R::kOk : R::kBadValue; };

  if (name == QLatin1String("name")) {
    SetName(value);
  } else if (name == QLatin1String("text")) {
    SetText(value);
  } else if (name == QLatin1String("tooltip")) {
    setToolTip(value);
  } else if (name == QLatin1String("userdata")) {
    userData_ = value;
  } else if (name == QLatin1String("width")) {
    int w = 0;
    // Negative widths are rejected here, while min/max sizes below are stored without a range
    // check.
    if (number(&w) != R::kOk || w < 0) return R::kBadValue;
    SetFixedWidth(w);
  } else if (name == QLatin1String("height")) {
    int h = 0;
    if (number(&h) != R::kOk || h < 0) return R::kBadValue;
    SetFixedHeight(h);
  } else if (name == QLatin1String("minwidth")) {
    return number(&minSize_.rwidth());
  } else if (name == QLatin1String("minheight")) {
    return number(&minSize_.rheight());
  } else if (name == QLatin1String("maxwidth")) {
    return number(&maxSize_.rwidth());
  } else if (name == QLatin1String("maxheight")) {
    return number(&maxSize_.rheight());
  } else if (name == QLatin1String("float")) {
    return flag(&float_);
  } else if (name == QLatin1String("pos")) {
    // Float position also fixes the size from the quad's extents: left 10, right 110 gives width
    // 100. An inverted extent becomes 0 through SetFixedWidth.
    Quad q;
    if (!ParseQuad(value, &q)) return R::kBadValue;
    pos_ = q;
    SetFixedWidth(q.right - q.left);
    SetFixedHeight(q.bottom - q.top);
  } else if (name == QLatin1String("padding")) {
    return ParseQuad(value, &padding_) ? R::kOk : R::kBadValue;
  } else if (name == QLatin1String("bkcolor")) {
    return color(&bkColor_);
  } else if (name == QLatin1String("bkcolor2")) {
    return color(&bkColor2_);
  } else if (name == QLatin1String("bordercolor")) {
    return color(&borderColor_);
  } else if (name == QLatin1String("bordersize")) {
    return ParseQuad(value, &borderSize_, true) ? R::kOk : R::kBadValue;
  } else if (name == QLatin1String("bkimage")) {
    bkImage_ = value;
    update();
  } else if (name == QLatin1String("visible")) {
    bool v = true;
    if (!ParseBool(value, &v)) return R::kBadValue;
    SetVisible(v);
  } else if (name == QLatin1String("enabled")) {
    bool v = true;
    if (!ParseBool(value, &v)) return R::kBadValue;
    SetEnabled(v);
  } else if (name == QLatin1String("menu")) {
    return flag(&contextMenu_);
  } else if (name == QLatin1String("font")) {
    return number(&font_);
  } else {
    return R::kUnknown;
  }
  return R::kOk;
}

// The border is painted last so it lies over the background, state image and text.
void Control::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
  PaintStatusImage(painter);
  PaintText(painter);
  PaintBorder(painter);
}

void Control::PaintBackground(QPainter& painter) {
  // A fully transparent colour draws nothing. With a valid second colour the fill is a
  // top-to-bottom gradient.
  if (bkColor_.isValid() && bkColor_.alpha() > 0) {
    if (bkColor2_.isValid()) {
      QLinearGradient gradient(0, 0, 0, height());
      gradient.setColorAt(0, bkColor_);
      gradient.setColorAt(1, bkColor2_);
      painter.fillRect(rect(), gradient);
    } else {
      painter.fillRect(rect(), bkColor_);
    }
  }
  DrawImage(painter, bkImage_);
}

void Control::PaintStatusImage(QPainter&) {}
void Control::PaintText(QPainter&) {}

void Control::PaintBorder(QPainter& painter) {
  // Borders are drawn inside the rectangle. For the right side with width 100 and b.right 2,
  // r.right() is 99, so the strip starts at column 98 and covers 98–99.
  if (!borderColor_.isValid() || borderColor_.alpha() == 0 || borderSize_.IsZero()) return;
  const QRect r = rect();
  const Quad& b = borderSize_;
  if (b.left > 0) painter.fillRect(QRect(r.left(), r.top(), b.left, r.height()), borderColor_);
  if (b.right > 0) painter.fillRect(QRect(r.right() - b.right + 1, r.top(), b.right, r.height()), borderColor_);
  if (b.top > 0) painter.fillRect(QRect(r.left(), r.top(), r.width(), b.top), borderColor_);
  if (b.bottom > 0) painter.fillRect(QRect(r.left(), r.bottom() - b.bottom + 1, r.width(), b.bottom), borderColor_);
}

void Control::contextMenuEvent(QContextMenuEvent* event) {
  if (!contextMenu_) {
    // Ignoring the event lets Qt pass it to the parent widget.
    event->ignore();  // the container above may want it
    return;
  }
  Notification msg;
  msg.type = QLatin1String(notify_type::kMenu);
  msg.screenPoint = event->globalPos();
  Notify(msg);
  event->accept();
}

void Control::NotifyItemSelect(int index, int previousIndex) {
  Notification msg;
  msg.type = QLatin1String(notify_type::kItemSelect);
  msg.index = index;
  msg.previousIndex = previousIndex;
  Notify(msg);
}

void Control::SetHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  update();
}

void Control::enterEvent(QEnterEvent* event) {
  // Only controls that called LightOnHover change their hot state here. hot_ is set directly, so
  // the repaint happens even if it was already set.
  if (lightOnHover_) {
    hot_ = true;
    update();
  }
  QWidget::enterEvent(event);
}

void Control::leaveEvent(QEvent* event) {
  if (lightOnHover_) {
    hot_ = false;
    update();
  }
  QWidget::leaveEvent(event);
}

void Control::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  Notify(QLatin1String(notify_type::kSetFocus));
  update();
}

void Control::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Another window (a popup menu, a dialog, another program) taking the focus
  // leaves the control the focused one of its own window: it gets the focus
  // back with the window, and the window's commands (the list menu's copy and
  // open) still act on it.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Notify(QLatin1String(notify_type::kKillFocus));
  update();
}

void Control::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Skips the layout when SetPos or PlaceAt already laid out at this size.
  if (size() != laidOutSize_) {
    laidOutSize_ = size();
    Relayout();
  }
}

bool Control::event(QEvent* event) {
  // Layout requests posted by NeedParentUpdate end here and are consumed without reaching QWidget.
  if (event->type() == QEvent::LayoutRequest) {
    Relayout();
    return true;
  }
  return QWidget::event(event);
}

void Control::Notify(const QString& type, bool posted) {
  // Removed controls and controls without a manager send nothing.
  if (manager_ && !removed_) manager_->SendNotify(this, type, posted);
}

void Control::Notify(Notification msg, bool posted) {
  // The message is a copy, so setting the sender does not touch the caller's object.
  msg.sender = this;
  if (manager_ && !removed_) manager_->SendNotify(msg, posted);
}

}  // namespace rivadov
