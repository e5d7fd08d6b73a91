// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/progress_meter.h"

#include <algorithm>

namespace rivadov {
namespace {

// Bytes and ended pictures that come within 100 ms of a slice's start go into that slice. At t=0
// and t=0.05 s they share one slice; at t=0.1 s a new one begins.
constexpr std::chrono::milliseconds kSlice{100};

double Seconds(ProgressMeter::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// start_ is set from now_(), which is declared before it, so it is already built here.
ProgressMeter::ProgressMeter(Now now) : now_(std::move(now)), start_(now_()) {}

void ProgressMeter::Start() {
  std::lock_guard lock(mutex_);
  start_ = now_();
  slices_.clear();
  storedBytes_ = 0;
  ended_ = 0;
}

ProgressMeter::Slice& ProgressMeter::SliceNowLocked(Clock::time_point now) {
  while (!slices_.empty() && now - slices_.front().at > kWindow) slices_.pop_front();
  if (slices_.empty() || now - slices_.back().at >= kSlice) slices_.push_back(Slice{now});
  return slices_.back();
}

void ProgressMeter::Received(std::uint64_t bytes) {
  // Zero bytes make no slice at all.
  if (bytes == 0) return;
  std::lock_guard lock(mutex_);
  SliceNowLocked(now_()).bytes += bytes;
}

void ProgressMeter::PictureEnded(bool stored, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  ++SliceNowLocked(now_()).pictures;
  // ended_ counts every ended picture, stored or not, so pictures that were not stored lower the
  // bytes per picture that SecondsLeft uses.
  ++ended_;
  if (stored) storedBytes_ += bytes;
}

double ProgressMeter::SpanLocked(Clock::time_point now) const {
  const double since = Seconds(now - start_);
  // The span is clamped between kShortest and kWindow: 0.4 s since Start gives 1, 4 s gives 4, and
  // 30 s gives 10.
  return std::max(Seconds(kShortest), std::min(Seconds(kWindow), since));
}

double ProgressMeter::BytesPerSecond() const {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // Old slices are dropped only when a slice is written, so stale ones are filtered out here as
  // well.
  std::uint64_t bytes = 0;
  for (const Slice& s : slices_)
    if (now - s.at <= kWindow) bytes += s.bytes;
  return static_cast<double>(bytes) / SpanLocked(now);
}

double ProgressMeter::PicturesPerSecond() const {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  std::int64_t pictures = 0;
  for (const Slice& s : slices_)
    if (now - s.at <= kWindow) pictures += s.pictures;
  return static_cast<double>(pictures) / SpanLocked(now);
}

double ProgressMeter::SecondsLeft(std::int64_t picturesLeft) const {
  if (picturesLeft <= 0) return 0;
  double bytesPerPicture = 0;
  {
    std::lock_guard lock(mutex_);
    // The start is checked under the lock. The speeds are read after the lock is let go, because
    // each speed takes the lock itself.
    if (now_() - start_ < kShortest) return -1;
    if (ended_ > 0) bytesPerPicture = static_cast<double>(storedBytes_) / static_cast<double>(ended_);
  }
  const double byteSpeed = BytesPerSecond(), pictureSpeed = PicturesPerSecond();
  double left = -1;
  if (bytesPerPicture > 0 && byteSpeed > 0)
    left = static_cast<double>(picturesLeft) * bytesPerPicture / byteSpeed;
  // Example: 10 pictures left and 2,000,000 stored bytes over 4 ended pictures at 250,000 B/s give
  // 20 s; 0.4 pictures/s gives 25 s; the longer, 25, wins.
  if (pictureSpeed > 0) left = std::max(left, static_cast<double>(picturesLeft) / pictureSpeed);
  // With neither speed measured, left stays -1.
  return left < 0 ? -1 : std::max(1.0, left);
}

}  // namespace rivadov
