// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The speed of a download and the time it has left: bytes as they arrive and
// pictures as their turns end, measured over the last seconds (a sliding
// window) so that a slow start or a burst does not colour the whole run. The
// clock is the caller's to give, so that tests step time by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace rivadov {

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // What the speed is measured over: the last kWindow, and never less than
  // kShortest (a first picture that came in a millisecond is not a speed).
  static constexpr std::chrono::seconds kWindow{10};
  static constexpr std::chrono::seconds kShortest{1};

  explicit ProgressMeter(Now now = &Clock::now);

  // Time zero: everything measured before is forgotten.
  void Start();
  // Bytes of a picture have arrived (any thread, as often as they come).
  void Received(std::uint64_t bytes);
  // A picture's turn ended: stored with `bytes`, or not stored (0 bytes).
  void PictureEnded(bool stored, std::uint64_t bytes);

  // Bytes a second over the window; 0 before anything arrived.
  double BytesPerSecond() const;
  // Pictures ended a second over the window.
  double PicturesPerSecond() const;
  // The seconds `picturesLeft` more pictures take at the speed of the window:
  // the bytes still to fetch (at the bytes a picture has taken so far) at
  // the bytes' speed, and the pictures at the pictures' speed, whichever is
  // longer; at least a second while a picture is left, 0 when none is.
  // Negative while it cannot be told: less than kShortest since the start,
  // or nothing measured in the window.
  double SecondsLeft(std::int64_t picturesLeft) const;

 private:
  struct Slice {
    Clock::time_point at;
    std::uint64_t bytes = 0;
    std::int64_t pictures = 0;
  };
  // Adds to the newest slice (slices are a tenth of a second) and drops
  // those older than the window.
  Slice& SliceNowLocked(Clock::time_point now);
  // The seconds the window covers now (at least kShortest).
  double SpanLocked(Clock::time_point now) const;

  Now now_;
  mutable std::mutex mutex_;
  Clock::time_point start_;
  std::deque<Slice> slices_;
  std::uint64_t storedBytes_ = 0;  // of the pictures ended so far
  std::int64_t ended_ = 0;
};

}  // namespace rivadov
