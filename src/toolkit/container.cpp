#include "toolkit/container.h"

#include "toolkit/paint_manager.h"
#include "toolkit/scroll_bar.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <algorithm>

namespace rivadov {

Container::Container(QWidget* parent) : Control(parent) {}

Control* Container::ItemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

bool Container::Add(Control* control) { return AddAt(control, items_.size()); }

bool Container::AddAt(Control* control, int index) {
  if (!control || items_.contains(control) || index < 0 || index > items_.size()) return false;
  control->setParent(this);
  if (Manager() && control->Manager() != Manager()) control->SetManager(Manager());
  items_.insert(index, control);
  if (scroll_bar_) scroll_bar_->raise();
  control->QWidget::setVisible(control->IsVisible());
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return true;
}

bool Container::Remove(Control* control) {
  if (!items_.removeOne(control)) return false;
  control->MarkRemoved();
  control->hide();
  control->deleteLater();
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return true;
}

bool Container::RemoveAt(int index) { return Remove(ItemAt(index)); }

void Container::RemoveAll() {
  const QList<Control*> items = items_;
  items_.clear();
  for (Control* c : items) {
    c->MarkRemoved();
    c->hide();
    c->deleteLater();
  }
  SetScrollPos(0);
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

Control* Container::FindSubControl(const QString& name) const {
  for (Control* c : items_) {
    if (c->Name() == name) return c;
    if (auto* sub = qobject_cast<Container*>(c)) {
      if (Control* found = sub->FindSubControl(name)) return found;
    }
  }
  return nullptr;
}

void Container::SetManager(PaintManager* manager) {
  Control::SetManager(manager);
  if (scroll_bar_ && manager) {
    // The scroll bar takes the window's default look once the window is known.
    const QString defaults = manager->DefaultAttributes(QStringLiteral("VScrollBar"));
    if (!defaults.isEmpty()) scroll_bar_->ApplyAttributeList(defaults);
  }
}

void Container::EnableScrollBar(bool enable) {
  if (enable == (scroll_bar_ != nullptr)) return;
  if (!enable) {
    delete scroll_bar_;
    scroll_bar_ = nullptr;
  } else {
    scroll_bar_ = new ScrollBar(this);
    scroll_bar_->hide();
    if (Manager()) {
      const QString defaults = Manager()->DefaultAttributes(QStringLiteral("VScrollBar"));
      if (!defaults.isEmpty()) scroll_bar_->ApplyAttributeList(defaults);
    }
    scroll_bar_->on_scroll = [this](int) { Relayout(); };
  }
  Relayout();
}

int Container::ScrollPos() const { return scroll_bar_ ? scroll_bar_->ScrollPos() : 0; }

void Container::SetScrollPos(int pos) {
  if (scroll_bar_) scroll_bar_->SetScrollPos(pos);
}

AttributeResult Container::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  if (name == QLatin1String("inset")) return ParseQuad(value, &inset_) ? R::kOk : R::kBadValue;
  if (name == QLatin1String("childpadding")) {
    return ParseInt(value, &child_padding_) ? R::kOk : R::kBadValue;
  }
  if (name == QLatin1String("vscrollbar")) {
    bool v = false;
    if (!ParseBool(value, &v)) return R::kBadValue;
    EnableScrollBar(v);
    return R::kOk;
  }
  return Control::ApplyAttribute(name, value);
}

QSize Container::Clamp(const Control* c, QSize s) const {
  s.setWidth(std::clamp(s.width(), std::min(c->MinSize().width(), c->MaxSize().width()), c->MaxSize().width()));
  s.setHeight(std::clamp(s.height(), std::min(c->MinSize().height(), c->MaxSize().height()), c->MaxSize().height()));
  return s;
}

void Container::PlaceFloat(Control* child) {
  const Quad p = child->FloatPos();
  const int w = child->FixedWidth() > 0 ? child->FixedWidth() : p.right - p.left;
  const int h = child->FixedHeight() > 0 ? child->FixedHeight() : p.bottom - p.top;
  child->PlaceAt(QRect(p.left, p.top, std::max(0, w), std::max(0, h)));
}

void Container::Relayout() {
  if (in_layout_) return;
  in_layout_ = true;
  QRect inner = rect().adjusted(inset_.left, inset_.top, -inset_.right, -inset_.bottom);
  if (!scroll_bar_) {
    LayoutItems(inner, 0);
  } else {
    // Lay out without the bar first; when the children need more height, give
    // the bar its width and lay out again.
    const int bar = scroll_bar_->BarWidth();
    QRect narrow = inner.adjusted(0, 0, -bar, 0);
    const bool was_shown = !scroll_bar_->isHidden();
    int needed = LayoutItems(was_shown ? narrow : inner, was_shown ? scroll_bar_->ScrollPos() : 0);
    const bool show = needed > inner.height();
    if (show != was_shown) {
      if (!show) scroll_bar_->SetScrollPos(0);
      needed = LayoutItems(show ? narrow : inner, show ? scroll_bar_->ScrollPos() : 0);
    }
    scroll_bar_->setVisible(show);
    if (show) {
      scroll_bar_->setGeometry(inner.right() - bar + 1, inner.top(), bar, inner.height());
      scroll_bar_->raise();
      const auto callback = scroll_bar_->on_scroll;
      scroll_bar_->on_scroll = nullptr;  // no re-entry while the range is adjusted
      const int old_pos = scroll_bar_->ScrollPos();
      scroll_bar_->SetRange(needed - inner.height(), inner.height());
      scroll_bar_->on_scroll = callback;
      if (scroll_bar_->ScrollPos() != old_pos) LayoutItems(narrow, scroll_bar_->ScrollPos());
    }
  }
  in_layout_ = false;
}

int Container::LayoutItems(const QRect& inner, int scroll) {
  int needed = 0;
  for (Control* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c);
      continue;
    }
    const Quad pad = c->Padding();
    QSize s(c->FixedWidth() > 0 ? c->FixedWidth() : inner.width() - pad.left - pad.right,
            c->FixedHeight() > 0 ? c->FixedHeight() : inner.height() - pad.top - pad.bottom);
    s = Clamp(c, s);
    c->PlaceAt(QRect(inner.left() + pad.left, inner.top() + pad.top - scroll, s.width(), s.height()));
    needed = std::max(needed, s.height() + pad.top + pad.bottom);
  }
  return needed;
}

int Container::ContentHeight(int) const { return 0; }

void Container::wheelEvent(QWheelEvent* event) {
  if (!scroll_bar_ || scroll_bar_->isHidden()) {
    event->ignore();
    return;
  }
  const int steps = event->angleDelta().y() / 40;  // three lines per notch
  scroll_bar_->SetScrollPos(scroll_bar_->ScrollPos() - steps * scroll_bar_->LineSize());
  event->accept();
}

// --- VerticalLayout

int VerticalLayout::LayoutItems(const QRect& inner, int scroll) {
  // Pass one: what the fixed children take, how many share the rest.
  int fixed = 0;
  int adjustables = 0;
  int shown = 0;
  for (Control* c : items_) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const Quad pad = c->Padding();
    if (c->FixedHeight() > 0) fixed += Clamp(c, QSize(0, c->FixedHeight())).height();
    else ++adjustables;
    fixed += pad.top + pad.bottom;
    ++shown;
  }
  if (shown > 1) fixed += (shown - 1) * child_padding_;
  const int free_space = std::max(0, inner.height() - fixed);
  const int expand = adjustables > 0 ? free_space / adjustables : 0;
  int remainder = adjustables > 0 ? free_space - expand * adjustables : 0;

  // Pass two: place them top to bottom.
  int y = inner.top();
  int seen_adjustables = 0;
  for (Control* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c);
      continue;
    }
    const Quad pad = c->Padding();
    int w = c->FixedWidth() > 0 ? c->FixedWidth() : inner.width() - pad.left - pad.right;
    int h = c->FixedHeight();
    if (h <= 0) {
      ++seen_adjustables;
      h = expand + (seen_adjustables == adjustables ? remainder : 0);
      if (VerticalScrollBar()) h = std::max(h, c->ContentHeight(w));
    }
    const QSize s = Clamp(c, QSize(w, h));
    c->PlaceAt(QRect(inner.left() + pad.left, y + pad.top - scroll, s.width(), s.height()));
    y += pad.top + s.height() + pad.bottom + child_padding_;
  }
  if (shown > 0) y -= child_padding_;
  return y - inner.top();
}

int VerticalLayout::ContentHeight(int width) const {
  int h = inset_.top + inset_.bottom;
  int shown = 0;
  for (Control* c : items_) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const Quad pad = c->Padding();
    const int w = width - inset_.left - inset_.right - pad.left - pad.right;
    h += pad.top + pad.bottom + (c->FixedHeight() > 0 ? c->FixedHeight() : c->ContentHeight(w));
    ++shown;
  }
  if (shown > 1) h += (shown - 1) * child_padding_;
  return h;
}

// --- HorizontalLayout

int HorizontalLayout::LayoutItems(const QRect& inner, int scroll) {
  int fixed = 0;
  int adjustables = 0;
  int shown = 0;
  for (Control* c : items_) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const Quad pad = c->Padding();
    if (c->FixedWidth() > 0) fixed += Clamp(c, QSize(c->FixedWidth(), 0)).width();
    else ++adjustables;
    fixed += pad.left + pad.right;
    ++shown;
  }
  if (shown > 1) fixed += (shown - 1) * child_padding_;
  const int free_space = std::max(0, inner.width() - fixed);
  const int expand = adjustables > 0 ? free_space / adjustables : 0;
  const int remainder = adjustables > 0 ? free_space - expand * adjustables : 0;

  int x = inner.left();
  int seen_adjustables = 0;
  int needed = 0;
  for (Control* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c);
      continue;
    }
    const Quad pad = c->Padding();
    int w = c->FixedWidth();
    if (w <= 0) {
      ++seen_adjustables;
      w = expand + (seen_adjustables == adjustables ? remainder : 0);
    }
    const int h = c->FixedHeight() > 0 ? c->FixedHeight() : inner.height() - pad.top - pad.bottom;
    const QSize s = Clamp(c, QSize(w, h));
    c->PlaceAt(QRect(x + pad.left, inner.top() + pad.top - scroll, s.width(), s.height()));
    x += pad.left + s.width() + pad.right + child_padding_;
    needed = std::max(needed, pad.top + s.height() + pad.bottom);
  }
  return needed;
}

// --- TabLayout

bool TabLayout::AddAt(Control* control, int index) {
  if (!Container::AddAt(control, index)) return false;
  // Keep exactly the selected page shown.
  control->SetVisible(IndexOf(control) == cur_sel_);
  return true;
}

bool TabLayout::SelectItem(int index) {
  if (index < 0 || index >= items_.size()) return false;
  cur_sel_ = index;
  for (int i = 0; i < items_.size(); ++i) items_[i]->SetVisible(i == index);
  Relayout();
  return true;
}

AttributeResult TabLayout::ApplyAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("selectedid")) {
    int index = 0;
    if (!ParseInt(value, &index) || index < 0) return AttributeResult::kBadValue;
    cur_sel_ = index;
    if (index < items_.size()) SelectItem(index);
    return AttributeResult::kOk;
  }
  return Container::ApplyAttribute(name, value);
}

// --- TileLayout

AttributeResult TileLayout::ApplyAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("itemsize")) {
    QSize s;
    if (!ParseSize(value, &s) || s.width() < 0 || s.height() < 0) return AttributeResult::kBadValue;
    item_size_ = s;
    NeedParentUpdate();
    return AttributeResult::kOk;
  }
  return Container::ApplyAttribute(name, value);
}

int TileLayout::LayoutItems(const QRect& inner, int scroll) {
  const int cols = item_size_.width() > 0 ? std::max(1, inner.width() / item_size_.width()) : 1;
  columns_ = cols;
  const int cell_w = inner.width() / cols;
  QList<Control*> shown;
  for (Control* c : items_) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) PlaceFloat(c);
    else shown << c;
  }
  int y = inner.top();
  for (int row_start = 0; row_start < shown.size(); row_start += cols) {
    const int row_end = std::min<int>(row_start + cols, shown.size());
    int row_h = item_size_.height();
    if (row_h <= 0) {
      for (int i = row_start; i < row_end; ++i) {
        Control* c = shown[i];
        const int w = c->FixedWidth() > 0 ? c->FixedWidth() : cell_w;
        row_h = std::max(row_h, c->FixedHeight() > 0 ? c->FixedHeight() : c->ContentHeight(w));
      }
    }
    for (int i = row_start; i < row_end; ++i) {
      Control* c = shown[i];
      const int col = i - row_start;
      const QSize s = Clamp(c, QSize(c->FixedWidth() > 0 ? c->FixedWidth() : cell_w,
                                     c->FixedHeight() > 0 ? c->FixedHeight() : row_h));
      const int x = inner.left() + col * cell_w + (cell_w - s.width()) / 2;
      c->PlaceAt(QRect(x, y - scroll, s.width(), s.height()));
    }
    y += row_h + child_padding_;
  }
  if (!shown.isEmpty()) y -= child_padding_;
  return y - inner.top();
}

}  // namespace rivadov
