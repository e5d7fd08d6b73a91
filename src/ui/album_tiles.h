// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album tiles' texts and preview rules, and the queue that fetches the
// preview pictures.
#pragma once

#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <optional>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/album_records.h"

namespace rivadov {

class Engine;
class LanguagePacks;

// "Count: 12" ("Count: 0" for an empty album), or "Count: after down" while
// the script gave no count (-1).
QString AlbumCountText(const LanguagePacks& lang, std::int32_t photoCount);
// "24 pictures, full size" or "3 pictures, previews only" when the script
// said what its pictures are; empty when it did not (or gave no count).
QString AlbumFoundText(const LanguagePacks& lang, std::int32_t photoCount, const std::optional<bool>& fullSize);

// The tile's date: empty (the label is hidden) for an empty date text; else the
// leading whole number of the first 10 characters read as seconds since 1970
// and shown in local time as "%Y-%m-%d %H:%M:%S". So a millisecond value shows
// its second, and a date written as "2018-05-01 ..." shows 1970-01-01 plus 2018
// seconds: the tile reads numbers only.
QString AlbumDateText(const std::string& dateText);

// "1.name" for the album at index 0.
QString AlbumNumberedName(std::int32_t index, const std::string& name);

// The preview button's background for a picture of w x h pixels in a place of
// `place` (the button): a picture that fits is shown at its own size, a taller
// or wider one scaled down in proportion to fit whole; either way centred.
QString PreviewImageString(const QString& file, int width, int height, QSize place = QSize(150, 150));

// Fetches album preview pictures on workers, at most kMaxRunning at a time, in
// the order asked. Each picture goes into a new temporary file, and the worker
// reads its size from the file's header (a file that is no picture is dropped
// there); `deliver` is then called on the worker with the record, the file, the
// picture's size and the generation the fetch belongs to, under the queue's
// lock, so it must not wait (the window posts it to its own thread and drops it
// there when the generation has passed). Abandon forgets the fetches not yet started and starts
// a new generation; fetches under way end on their own.
class CoverFetchQueue {
 public:
  static constexpr int kMaxRunning = 4;
  using Deliver = std::function<void(const AlbumPtr& album, const std::string& file, int width, int height,
                                     std::uint64_t generation)>;

  // The fetches are jobs of `engine` (its workers, transfers and settings).
  CoverFetchQueue(Engine& engine, Deliver deliver);
  ~CoverFetchQueue();
  CoverFetchQueue(const CoverFetchQueue&) = delete;
  CoverFetchQueue& operator=(const CoverFetchQueue&) = delete;

  void Enqueue(const AlbumPtr& album);
  void Abandon();
  std::uint64_t Generation() const;
  // Fetches waiting and under way (tests, benchmark).
  int Waiting() const;
  int Running() const;

 private:
  struct Shared;
  void StartWorkersLocked();
  Engine& engine_;
  std::shared_ptr<Shared> shared_;  // the workers keep it alive after the queue is gone
};

}  // namespace rivadov
