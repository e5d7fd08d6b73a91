// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/album_tiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <optional>

#include "core/text_format.h"
#include "engine/engine.h"
#include "engine/transfers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/image_info.h"
#include "platform/local_time.h"
#include "platform/qt_text.h"
#include "platform/unique.h"
#include "platform/web_client.h"

namespace rivadov {

QString AlbumCountText(const LanguagePacks& lang, std::int32_t photoCount) {
  // 0 is a count the script gave: an empty album, not one still to be counted.
  if (photoCount >= 0)
    return ToQString(FormatText(lang.ScreenText("album_count", "Count: %d"), {std::int64_t{photoCount}}));
  return ToQString(lang.ScreenText("album_count_unknown", "Count: after down"));
}

QString AlbumFoundText(const LanguagePacks& lang, std::int32_t photoCount, const std::optional<bool>& fullSize) {
  if (photoCount < 0 || !fullSize) return {};
  const bool one = photoCount == 1;
  const std::string format =
      *fullSize ? (one ? lang.ScreenText("album_found_full_one", "%d picture, full size")
                       : lang.ScreenText("album_found_full", "%d pictures, full size"))
                : (one ? lang.ScreenText("album_found_preview_one", "%d picture, preview only")
                       : lang.ScreenText("album_found_preview", "%d pictures, previews only"));
  return ToQString(FormatText(format, {std::int64_t{photoCount}}));
}

QString AlbumDateText(const std::string& dateText) {
  if (dateText.empty()) return {};
  // A date the site already wrote as a date ("2018-09-01 00:00:00") is shown
  // as it stands; only a number is seconds (or milliseconds) since 1970.
  size_t first = dateText.find_first_not_of(" \t");
  size_t last = dateText.find_last_not_of(" \t");
  const std::string trimmed = first == std::string::npos ? std::string() : dateText.substr(first, last - first + 1);
  if (trimmed.empty()) return {};
  if (trimmed.find_first_not_of("0123456789") != std::string::npos) return ToQString(trimmed);
  const std::string head = trimmed.substr(0, 10);
  std::int64_t seconds = 0;
  for (char c : head) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    seconds = seconds * 10 + (c - '0');
  }
  return QString::fromStdString(LocalTimeText(static_cast<std::time_t>(seconds)));
}

QString AlbumNumberedName(std::int32_t index, const std::string& name) {
  return QString::number(static_cast<std::int64_t>(index) + 1) + QLatin1Char('.') + ToQString(name);
}

QString PreviewImageString(const QString& file, int width, int height, QSize place) {
  if (width <= 0 || height <= 0 || place.isEmpty()) return QStringLiteral("file='%1'").arg(file);
  // Scaled down (never up) to fit the place whole, in proportion, and centred.
  const double scale = std::min({1.0, double(place.width()) / width, double(place.height()) / height});
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  const int x = (place.width() - w) / 2;
  const int y = (place.height() - h) / 2;
  if (w == width && h == height)
    return QStringLiteral("file='%1' dest='%2,%3,%4,%5'").arg(file).arg(x).arg(y).arg(x + w).arg(y + h);
  return QStringLiteral("file='%1' source='0,0,%2,%3' dest='%4,%5,%6,%7'")
      .arg(file)
      .arg(width)
      .arg(height)
      .arg(x)
      .arg(y)
      .arg(x + w)
      .arg(y + h);
}

struct CoverFetchQueue::Shared {
  std::mutex mutex;
  std::deque<AlbumPtr> waiting;
  int running = 0;   // workers alive
  int fetching = 0;  // fetches under way (taken from the queue, not yet done)
  std::uint64_t generation = 1;
  bool closed = false;
  Deliver deliver;
};

CoverFetchQueue::CoverFetchQueue(Engine& engine, Deliver deliver) : engine_(engine), shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

CoverFetchQueue::~CoverFetchQueue() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  shared_->waiting.clear();
}

void CoverFetchQueue::Enqueue(const AlbumPtr& album) {
  if (!album) return;
  std::lock_guard lock(shared_->mutex);
  shared_->waiting.push_back(album);
  StartWorkersLocked();
}

void CoverFetchQueue::Abandon() {
  std::lock_guard lock(shared_->mutex);
  shared_->waiting.clear();
  ++shared_->generation;
}

std::uint64_t CoverFetchQueue::Generation() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->generation;
}

int CoverFetchQueue::Waiting() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<int>(shared_->waiting.size());
}

int CoverFetchQueue::Running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->fetching;
}

void CoverFetchQueue::StartWorkersLocked() {
  // A worker busy with a fetch that does not end (a server that never answers)
  // takes no more: start one for every fetch waiting or under way, up to four.
  while (shared_->running < kMaxRunning &&
         shared_->running < shared_->fetching + static_cast<int>(shared_->waiting.size())) {
    ++shared_->running;
    Engine& engine = engine_;
    const bool started = engine.Jobs().Start([&engine, shared = shared_] {
      for (;;) {
        AlbumPtr album;
        std::uint64_t generation = 0;
        {
          std::lock_guard lock(shared->mutex);
          if (shared->closed || shared->waiting.empty()) {
            --shared->running;
            return;
          }
          album = std::move(shared->waiting.front());
          shared->waiting.pop_front();
          generation = shared->generation;
          ++shared->fetching;
        }
        std::string file = CreateTempFile();
        std::optional<std::pair<int, int>> size;
        if (!file.empty() && TransferFile(engine, album->coverUrl, file) == web::kOk) size = ReadImageSize(file);
        // Nothing is reported for a failed fetch or a file that is no picture:
        // the tile stays without picture.
        if (!file.empty() && (!size || size->first <= 0 || size->second <= 0)) {
          RemoveFile(file);
          file.clear();
        }
        std::lock_guard lock(shared->mutex);
        --shared->fetching;
        if (file.empty()) continue;
        // Once the queue is gone (the window closes) nothing is handed over.
        if (shared->closed || generation != shared->generation) {
          RemoveFile(file);
          continue;
        }
        shared->deliver(album, file, size->first, size->second, generation);
      }
    });
    if (!started) {  // the engine is ending: nothing more is fetched
      --shared_->running;
      return;
    }
  }
}

}  // namespace rivadov
