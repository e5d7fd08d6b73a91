// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/container.h"

#include "toolkit/paint_manager.h"
#include "toolkit/scroll_bar.h"

#include <QCoreApplication>
#include <QHash>
#include <QWheelEvent>

#include <algorithm>

namespace rivadov {

Container::Container(QWidget* parent) : Control(parent) {}

Control* Container::ItemAt(int index) const {
  // An out-of-range index gives null, so RemoveAt on a bad index fails inside removeOne.
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

bool Container::Add(Control* control) { return AddAt(control, items_.size()); }

bool Container::AddAt(Control* control, int index) {
  // Rejects null, a control already held, and an index outside 0..count, where count appends.
  if (!control || items_.contains(control) || index < 0 || index > items_.size()) return false;
  control->setParent(this);
  // The child is handed this container's manager only when it differs, so a control already on
  // this manager is not set again.
  if (Manager() && control->Manager() != Manager()) control->SetManager(Manager());
  items_.insert(index, control);
  // The scroll bar is raised so a newly added child does not cover it.
  if (scrollBar_) scrollBar_->raise();
  // After reparenting, the Qt widget's visibility is set from the control's own visible flag.
  control->QWidget::setVisible(control->IsVisible());
  // Layout is not done here: a posted LayoutRequest makes it happen later from the event loop.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return true;
}

bool Container::Remove(Control* control) {
  if (!items_.removeOne(control)) return false;
  // The control is marked and hidden at once but deleted only from the event loop, so code still
  // running for it, such as Option::Activate, can see IsRemoved and stop.
  control->MarkRemoved();
  control->hide();
  control->deleteLater();
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return true;
}

bool Container::RemoveAt(int index) { return Remove(ItemAt(index)); }

void Container::RemoveAll() {
  // The loop works on a copy and empties items_ first, so the container already holds no children
  // while they are marked and scheduled for deletion.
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

// The children are hidden and marked removed but not deleted, and they keep this container as Qt
// parent; the caller holds the returned list.
QList<Control*> Container::TakeAll() {
  QList<Control*> items;
  items.swap(items_);
  for (Control* c : items) {
    c->MarkRemoved();
    c->hide();
  }
  SetScrollPos(0);
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  return items;
}

Control* Container::FindSubControl(const QString& name) const {
  // Depth-first in item order: each child is tested before its own subtree, so the first match
  // found wins; null when nothing matches.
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
  if (scrollBar_ && manager) {
    // The scroll bar takes the window's default look once the window is known.
    const QString defaults = manager->DefaultAttributes(QStringLiteral("VScrollBar"));
    if (!defaults.isEmpty()) scrollBar_->ApplyAttributeList(defaults);
  }
}

void Container::EnableScrollBar(bool enable) {
  // Nothing happens when the bar is already in the requested state. A new bar starts hidden, and
  // Relayout decides whether to show it.
  if (enable == (scrollBar_ != nullptr)) return;
  if (!enable) {
    delete scrollBar_;
    scrollBar_ = nullptr;
  } else {
    scrollBar_ = new ScrollBar(this);
    scrollBar_->hide();
    if (Manager()) {
      const QString defaults = Manager()->DefaultAttributes(QStringLiteral("VScrollBar"));
      if (!defaults.isEmpty()) scrollBar_->ApplyAttributeList(defaults);
    }
    // Every scroll position change moves the children by laying them out again.
    scrollBar_->on_scroll = [this](int) { Relayout(); };
  }
  Relayout();
}

// Without a bar the position is always 0, and SetScrollPos does nothing.
int Container::ScrollPos() const { return scrollBar_ ? scrollBar_->ScrollPos() : 0; }

void Container::SetScrollPos(int pos) {
  if (scrollBar_) scrollBar_->SetScrollPos(pos);
}

AttributeResult Container::ApplyAttribute(const QString& name, const QString& value) {
  using R = AttributeResult;
  // inset needs all four numbers; a single number is rejected because allow_single is left false.
  if (name == QLatin1String("inset")) return ParseQuad(value, &inset_) ? R::kOk : R::kBadValue;
  if (name == QLatin1String("childpadding")) {
    return ParseInt(value, &childPadding_) ? R::kOk : R::kBadValue;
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
  // The lower bound is min(minsize, maxsize) so that a minimum above the maximum cannot invert the
  // std::clamp range: minsize 200 and maxsize 100 give exactly 100.
  s.setWidth(std::clamp(s.width(), std::min(c->MinSize().width(), c->MaxSize().width()), c->MaxSize().width()));
  s.setHeight(std::clamp(s.height(), std::min(c->MinSize().height(), c->MaxSize().height()), c->MaxSize().height()));
  return s;
}

void Container::PlaceFloat(Control* child) {
  // floatpos is read as edges: 10,20,110,60 places the child at (10,20) as 100x40, unless a fixed
  // width or height replaces the difference; reversed edges give zero size.
  const Quad p = child->FloatPos();
  const int w = child->FixedWidth() > 0 ? child->FixedWidth() : p.right - p.left;
  const int h = child->FixedHeight() > 0 ? child->FixedHeight() : p.bottom - p.top;
  child->PlaceAt(QRect(p.left, p.top, std::max(0, w), std::max(0, h)));
}

void Container::Relayout() {
  // A nested call while a layout is running returns at once.
  if (inLayout_) return;
  inLayout_ = true;
  QRect inner = rect().adjusted(inset_.left, inset_.top, -inset_.right, -inset_.bottom);
  if (!scrollBar_) {
    LayoutItems(inner, 0);
  } else {
    // Lay out without the bar first; when the children need more height, give
    // the bar its width and lay out again.
    const int bar = scrollBar_->BarWidth();
    QRect narrow = inner.adjusted(0, 0, -bar, 0);
    const bool was_shown = !scrollBar_->isHidden();
    // The first pass keeps the bar's current state: when shown it uses the narrowed rectangle and
    // the current position.
    int needed = LayoutItems(was_shown ? narrow : inner, was_shown ? scrollBar_->ScrollPos() : 0);
    // Example: inner height 300, content 450, so the bar shows; when it hides, its position goes
    // back to 0, so the next time it shows it starts at the top.
    const bool show = needed > inner.height();
    if (show != was_shown) {
      if (!show) scrollBar_->SetScrollPos(0);
      needed = LayoutItems(show ? narrow : inner, show ? scrollBar_->ScrollPos() : 0);
    }
    scrollBar_->setVisible(show);
    if (show) {
      scrollBar_->setGeometry(inner.right() - bar + 1, inner.top(), bar, inner.height());
      scrollBar_->raise();
      // The callback is detached so setting the range cannot start another layout; the range is
      // the overflow (450 - 300 = 150 in the example) with the view height, and if that moved the
      // position, one more pass places the children at the new one.
      const auto callback = scrollBar_->on_scroll;
      scrollBar_->on_scroll = nullptr;  // no re-entry while the range is adjusted
      const int old_pos = scrollBar_->ScrollPos();
      scrollBar_->SetRange(needed - inner.height(), inner.height());
      scrollBar_->on_scroll = callback;
      if (scrollBar_->ScrollPos() != old_pos) LayoutItems(narrow, scrollBar_->ScrollPos());
    }
  }
  inLayout_ = false;
}

int Container::LayoutItems(const QRect& inner, int scroll) {
  // Base layout: every visible child fills the inner area less its padding unless it has fixed
  // sizes, all from the same origin; the result is the tallest padded child.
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

// The base container reports no content height, whatever the width.
int Container::ContentHeight(int) const { return 0; }

void Container::wheelEvent(QWheelEvent* event) {
  if (!scrollBar_ || scrollBar_->isHidden()) {
    event->ignore();
    return;
  }
  // A standard mouse notch reports 120, giving 3 steps of LineSize each; scrolling up lowers the
  // position. With no visible bar the event is ignored so a parent can take it.
  const int steps = event->angleDelta().y() / 40;  // three lines per notch
  scrollBar_->SetScrollPos(scrollBar_->ScrollPos() - steps * scrollBar_->LineSize());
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
    // Fixed heights are clamped and counted; every shown child adds its top and bottom padding,
    // and gaps of childPadding_ go between shown children.
    if (c->FixedHeight() > 0) fixed += Clamp(c, QSize(0, c->FixedHeight())).height();
    else ++adjustables;
    fixed += pad.top + pad.bottom;
    ++shown;
  }
  if (shown > 1) fixed += (shown - 1) * childPadding_;
  // Example: inner 400, fixed 99, three stretching children: free 301, expand 100, remainder 1, so
  // they get 100, 100 and 101; the last one takes the remainder.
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
      // With a scroll bar, a stretching child gets at least its content height, so content can
      // exceed the view and the bar appears.
      if (VerticalScrollBar()) h = std::max(h, c->ContentHeight(w));
    }
    const QSize s = Clamp(c, QSize(w, h));
    c->PlaceAt(QRect(inner.left() + pad.left, y + pad.top - scroll, s.width(), s.height()));
    y += pad.top + s.height() + pad.bottom + childPadding_;
  }
  // The gap after the last child is taken back; the result is the total height used, padding
  // included.
  if (shown > 0) y -= childPadding_;
  return y - inner.top();
}

int VerticalLayout::ContentHeight(int width) const {
  // Insets plus each shown child's padded height: its fixed height, or its content height at the
  // width left after insets and padding; gaps added between children.
  int h = inset_.top + inset_.bottom;
  int shown = 0;
  for (Control* c : items_) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    const Quad pad = c->Padding();
    const int w = width - inset_.left - inset_.right - pad.left - pad.right;
    h += pad.top + pad.bottom + (c->FixedHeight() > 0 ? c->FixedHeight() : c->ContentHeight(w));
    ++shown;
  }
  if (shown > 1) h += (shown - 1) * childPadding_;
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
  if (shown > 1) fixed += (shown - 1) * childPadding_;
  // Too narrow for the fixed widths: the children that have a `minwidth` below
  // their width give way first, in order, down to that minimum (the header's
  // title block, so the page tabs and the caption buttons stay whole).
  QHash<const Control*, int> shrunk;
  // Example: inner 300, fixed total 360, deficit 60: a 200-wide child with minwidth 150 gives 50,
  // then a 100-wide one with minwidth 80 gives 10. Children without a minwidth never shrink, and
  // the loop stops once no child can give more.
  for (int deficit = fixed - inner.width(); deficit > 0;) {
    bool gave = false;
    for (Control* c : items_) {
      if (!c->IsVisible() || c->IsFloat() || c->FixedWidth() <= 0) continue;
      const int width = shrunk.value(c, c->FixedWidth());
      const int least = c->MinSize().width();
      if (least <= 0 || width <= least) continue;
      const int take = std::min(deficit, width - least);
      shrunk[c] = width - take;
      deficit -= take;
      fixed -= take;
      gave = true;
      if (deficit <= 0) break;
    }
    if (!gave) break;
  }
  // Free space is computed after shrinking, so stretching children get zero when the shortage
  // could not be covered.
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
    int w = shrunk.value(c, c->FixedWidth());
    if (w <= 0) {
      ++seen_adjustables;
      w = expand + (seen_adjustables == adjustables ? remainder : 0);
    }
    const int h = c->FixedHeight() > 0 ? c->FixedHeight() : inner.height() - pad.top - pad.bottom;
    // Children that gave way keep exactly their reduced width and are not passed through Clamp.
    const QSize s = shrunk.contains(c) ? QSize(w, h) : Clamp(c, QSize(w, h));
    c->PlaceAt(QRect(x + pad.left, inner.top() + pad.top - scroll, s.width(), s.height()));
    x += pad.left + s.width() + pad.right + childPadding_;
    needed = std::max(needed, pad.top + s.height() + pad.bottom);
  }
  // The result is the tallest padded child, not the total width.
  return needed;
}

// --- TabLayout

bool TabLayout::AddAt(Control* control, int index) {
  if (!Container::AddAt(control, index)) return false;
  // Keep exactly the selected page shown.
  control->SetVisible(IndexOf(control) == curSel_);
  return true;
}

bool TabLayout::SelectItem(int index) {
  // An out-of-range index changes nothing; a valid one sends no notification.
  if (index < 0 || index >= items_.size()) return false;
  curSel_ = index;
  for (int i = 0; i < items_.size(); ++i) items_[i]->SetVisible(i == index);
  Relayout();
  return true;
}

AttributeResult TabLayout::ApplyAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("selectedid")) {
    int index = 0;
    if (!ParseInt(value, &index) || index < 0) return AttributeResult::kBadValue;
    // The index is kept even beyond the page count, so a selectedid written before its page exists
    // takes effect later in AddAt.
    curSel_ = index;
    if (index < items_.size()) SelectItem(index);
    return AttributeResult::kOk;
  }
  return Container::ApplyAttribute(name, value);
}

// --- TileLayout

AttributeResult TileLayout::ApplyAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("itemsize")) {
    QSize s;
    // Zero is allowed: a zero width gives one column and a zero height sizes each row by its
    // content.
    if (!ParseSize(value, &s) || s.width() < 0 || s.height() < 0) return AttributeResult::kBadValue;
    itemSize_ = s;
    NeedParentUpdate();
    return AttributeResult::kOk;
  }
  return Container::ApplyAttribute(name, value);
}

int TileLayout::LayoutItems(const QRect& inner, int scroll) {
  // Example: inner width 500 and item width 120 give 4 columns of 125; a 120-wide child sits 2
  // pixels into its cell, since (125 - 120) / 2 is 2.
  const int cols = itemSize_.width() > 0 ? std::max(1, inner.width() / itemSize_.width()) : 1;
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
    // A row is the fixed item height, or else the tallest fixed or content height among its
    // children.
    int row_h = itemSize_.height();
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
    y += row_h + childPadding_;
  }
  // The gap after the last row is taken back; the result is the total height of all rows.
  if (!shown.isEmpty()) y -= childPadding_;
  return y - inner.top();
}

}  // namespace rivadov
