// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/scroll_bar.h"

#include "toolkit/image_cache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace rivadov {

ScrollBar::ScrollBar(QWidget* parent) : Control(parent) {
  // Mouse tracking makes mouseMoveEvent run with no button held, so hot_ follows the pointer and
  // the hot images can show.
  setMouseTracking(true);
}

// Part attributes are a prefix plus a state, e.g. "thumbhotimage" splits into "thumb" and
// "hotimage" and sets thumb_.hot. A known prefix with an unknown state goes on to the next slot,
// then to "linesize" and finally to Control.
AttributeResult ScrollBar::ApplyAttribute(const QString& name, const QString& value) {
  struct Slot {
    const char* prefix;
    PartImages* images;
  };
  const Slot parts[] = {{"button1", &up_}, {"button2", &down_}, {"bk", &track_}, {"thumb", &thumb_}};
  for (const Slot& s : parts) {
    const QString prefix = QLatin1String(s.prefix);
    if (!name.startsWith(prefix)) continue;
    const QString state = name.mid(prefix.size());
    if (state == QLatin1String("normalimage")) s.images->normal = value;
    else if (state == QLatin1String("hotimage")) s.images->hot = value;
    else if (state == QLatin1String("pushedimage")) s.images->pushed = value;
    else continue;
    update();
    return AttributeResult::kOk;
  }
  if (name == QLatin1String("linesize")) {
    // The line size must parse and be above zero; otherwise the result is kBadValue.
    return ParseInt(value, &lineSize_) && lineSize_ > 0 ? AttributeResult::kOk
                                                          : AttributeResult::kBadValue;
  }
  return Control::ApplyAttribute(name, value);
}

void ScrollBar::SetRange(int range, int page) {
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  // Re-clamps the current position to the new range: range 500 shrinking to 200 with pos_ 300
  // moves pos_ to 200, and on_scroll reports it.
  SetScrollPos(pos_);
  update();
}

void ScrollBar::SetScrollPos(int pos) {
  const int clamped = std::clamp(pos, 0, range_);
  // An unchanged position returns early, so on_scroll fires only on real moves and repeated
  // clamping at an end stays silent.
  if (clamped == pos_) return;
  pos_ = clamped;
  update();
  if (on_scroll) on_scroll(pos_);
}

QRect ScrollBar::PartRect(Part part) const {
  const int w = width();
  // Buttons are square up to the bar width but shrink to half the height on a short bar, so the
  // track can be zero high.
  const int button = std::min(w, height() / 2);
  const QRect track(0, button, w, std::max(0, height() - 2 * button));
  switch (part) {
    case kUp: return QRect(0, 0, w, button);
    case kDown: return QRect(0, height() - button, w, button);
    case kTrack: return track;
    case kThumb: {
      // With no range or no track the thumb is an empty rectangle, so PaintPart skips it and
      // PartAt never finds it.
      if (range_ <= 0 || track.height() <= 0) return QRect();
      const int total = range_ + page_;
      // The thumb takes the page's share of range plus page: track 200, range 300, page 100 gives
      // 200*100/400 = 50. It is then kept at least as tall as the bar is wide (capped by the track
      // height).
      int thumb = total > 0 ? track.height() * page_ / total : track.height();
      thumb = std::clamp(thumb, std::min(track.height(), w), track.height());
      // Free track space is shared out by position: with thumb 50 in track 200, pos_ 150 of 300
      // puts the thumb 75 below the track top.
      const int y = track.top() + (track.height() - thumb) * pos_ / range_;
      return QRect(0, y, w, thumb);
    }
    case kNone: break;
  }
  return QRect();
}

ScrollBar::Part ScrollBar::PartAt(const QPoint& p) const {
  // The thumb is tested first because its rectangle lies inside the track's.
  for (Part part : {kThumb, kUp, kDown, kTrack}) {
    if (PartRect(part).contains(p)) return part;
  }
  return kNone;
}

void ScrollBar::PaintPart(QPainter& painter, Part part, const PartImages& images) {
  const QRect r = PartRect(part);
  if (r.isEmpty()) return;
  QString image = images.normal;
  // A pushed image wins over a hot one, and an empty state image falls back to the normal one.
  if (pushed_ == part && !images.pushed.isEmpty()) image = images.pushed;
  else if (hot_ == part && !images.hot.isEmpty()) image = images.hot;
  // When no thumb image can be drawn, a grey bar inset 3 px on each side is filled so the thumb
  // stays visible.
  if (!DrawImageString(painter, r, image, Archive()) && part == kThumb) {
    painter.fillRect(r.adjusted(3, 0, -3, 0), QColor(0xB0, 0xB8, 0xC0));
  }
}

void ScrollBar::PaintStatusImage(QPainter& painter) {
  PaintPart(painter, kTrack, track_);
  PaintPart(painter, kUp, up_);
  PaintPart(painter, kDown, down_);
  PaintPart(painter, kThumb, thumb_);
}

void ScrollBar::Step(Part part) {
  // A page step is a page less one line, but at least one line: page 100 and line size 16 give 84.
  const int page = std::max(lineSize_, page_ - lineSize_);
  switch (part) {
    case kUp: SetScrollPos(pos_ - lineSize_); break;
    case kDown: SetScrollPos(pos_ + lineSize_); break;
    // Track presses page toward the pointer; lastPress_ is refreshed by mouseMoveEvent, so
    // repeated steps stop paging up once the thumb passes it.
    case kTrack: SetScrollPos(lastPress_.y() < PartRect(kThumb).top() ? pos_ - page : pos_ + page); break;
    default: break;
  }
}

void ScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  lastPress_ = event->position().toPoint();
  pushed_ = PartAt(lastPress_);
  if (pushed_ == kThumb) {
    // The grab offset inside the thumb keeps it from jumping under the pointer while dragged.
    dragOffset_ = lastPress_.y() - PartRect(kThumb).top();
  } else if (pushed_ != kNone) {
    Step(pushed_);
    // The timer repeats the step every 80 ms until release.
    repeatTimer_ = startTimer(80);
  }
  update();
  event->accept();
}

void ScrollBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (pushed_ == kThumb) {
    const QRect track = PartRect(kTrack);
    const int thumb = PartRect(kThumb).height();
    const int span = track.height() - thumb;
    // Inverse of the thumb placement: span 150, range 300 and a thumb top 75 below the track give
    // position 150; SetScrollPos clamps drags past either end.
    if (span > 0) SetScrollPos((p.y() - dragOffset_ - track.top()) * range_ / span);
  } else {
    lastPress_ = p;
  }
  const Part hot = PartAt(p);
  if (hot != hot_) {
    hot_ = hot;
    update();
  }
  event->accept();
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  pushed_ = kNone;
  if (repeatTimer_) killTimer(repeatTimer_);
  repeatTimer_ = 0;
  update();
  event->accept();
}

void ScrollBar::leaveEvent(QEvent* event) {
  hot_ = kNone;
  update();
  Control::leaveEvent(event);
}

void ScrollBar::timerEvent(QTimerEvent* event) {
  // Only the repeat timer steps, and only while a button or the track is held.
  if (event->timerId() == repeatTimer_ && pushed_ != kNone && pushed_ != kThumb) Step(pushed_);
}

}  // namespace rivadov
