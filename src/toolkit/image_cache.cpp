// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/image_cache.h"

#include "toolkit/image_string.h"
#include "toolkit/skin_archive.h"
#include "toolkit/toolkit_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

#include <utility>

namespace rivadov {
namespace {

// One entry per picture. Failed loads are stored as well, so a missing picture is not read again
// and reported again on every paint.
struct CachedPicture {
  QPixmap pixmap;             // null when loading failed
  QDateTime modified;         // disk files: reloaded when they change
  // Stays -1 for archive pictures; only disk entries compare it.
  qint64 size = -1;
};

struct ParsedImage {
  bool ok = false;
  ImageSpec spec;
};

using PictureKey = std::pair<const SkinArchive*, QString>;

// Keyed by archive and name, so the same name in two archives gives two pictures. Disk files use a
// null archive, so one path shares a single entry whatever archive asked for it.
QHash<PictureKey, CachedPicture>& Pictures() {
  static QHash<PictureKey, CachedPicture> cache;
  return cache;
}

QHash<QString, ParsedImage>& Parsed() {
  static QHash<QString, ParsedImage> cache;
  return cache;
}

bool IsAddress(const QString& file) { return file.contains(QLatin1String("://")); }

// Each distinct string is parsed once, including malformed ones, so a fault is logged only on its
// first use. The result is returned by reference into the cache.
const ParsedImage& Parse(const QString& image) {
  auto& cache = Parsed();
  auto it = cache.find(image);
  if (it != cache.end()) return *it;
  ParsedImage parsed;
  QString error;
  parsed.ok = ParseImageString(image, &parsed.spec, &error);
  if (!parsed.ok) ToolkitLog(QStringLiteral("malformed image string \"%1\": %2").arg(image, error));
  return *cache.insert(image, parsed);
}

}  // namespace

QPixmap LoadSkinImage(const SkinArchive* archive, const QString& file) {
  if (file.isEmpty() || IsAddress(file)) return QPixmap();
  // A name is read from disk only when it is an absolute path and the archive has no entry by that
  // name; an archive entry with that name wins.
  const bool on_disk = QFileInfo(file).isAbsolute() && !(archive && archive->Contains(file));
  QFileInfo disk_info;
  if (on_disk) disk_info = QFileInfo(file);
  const PictureKey key(on_disk ? nullptr : archive, file);
  auto& cache = Pictures();
  auto it = cache.find(key);
  if (it != cache.end()) {
    // Archive pictures are served from the cache unconditionally. Disk pictures are served only
    // while their modification time and size still match, so a rewritten preview file is decoded
    // again.
    if (!on_disk || (it->modified == disk_info.lastModified() && it->size == disk_info.size())) {
      return it->pixmap;
    }
  }
  CachedPicture entry;
  QString error;
  if (on_disk) {
    entry.modified = disk_info.lastModified();
    entry.size = disk_info.size();
    QImage image(file);
    if (image.isNull()) {
      error = QStringLiteral("picture '%1' cannot be read").arg(file);
    } else {
      entry.pixmap = QPixmap::fromImage(image);
    }
  } else if (!archive) {
    error = QStringLiteral("picture '%1': no skin archive").arg(file);
  } else {
    QByteArray bytes;
    if (archive->Read(file, &bytes, &error)) {
      QImage image;
      if (image.loadFromData(bytes)) {
        entry.pixmap = QPixmap::fromImage(image);
      } else {
        error = QStringLiteral("picture '%1' in the skin archive cannot be decoded").arg(file);
      }
    }
  }
  // The entry is cached even when the pixmap is null, which keeps a failed name from being
  // reported again until a disk file changes.
  if (entry.pixmap.isNull()) ToolkitLog(error);
  cache.insert(key, entry);
  return entry.pixmap;
}

bool LoadImageSize(const SkinArchive* archive, const QString& file, QSize* size) {
  const QPixmap pixmap = LoadSkinImage(archive, file);
  // On failure *size is left as it was.
  if (pixmap.isNull()) return false;
  *size = pixmap.size();
  return true;
}

bool DrawImageString(QPainter& painter, const QRect& control, const QString& image,
                     const SkinArchive* archive) {
  if (image.isEmpty()) return false;
  const ParsedImage& parsed = Parse(image);
  if (!parsed.ok) return false;
  const ImageSpec& spec = parsed.spec;
  const QPixmap pixmap = LoadSkinImage(archive, spec.file);
  if (pixmap.isNull()) return false;

  QRect source = pixmap.rect();
  if (spec.has_source) {
    // Source edges become an inclusive QRect and are clipped to the picture. For example, source
    // '0,48,16,64' gives x 0, y 48, 16x16.
    source = QRect(QPoint(spec.source.left, spec.source.top),
                   QPoint(spec.source.right - 1, spec.source.bottom - 1))
                 .intersected(pixmap.rect());
  }
  if (source.isEmpty()) return false;
  QRect target = control;
  if (spec.has_dest) {
    // dest is relative to the control; whatever lies outside the control is cut off
    // by the widget's clip, never squeezed.
    target = QRect(QPoint(control.left() + spec.dest.left, control.top() + spec.dest.top),
                   QPoint(control.left() + spec.dest.right - 1, control.top() + spec.dest.bottom - 1));
  }
  if (target.isEmpty()) return false;

  const qreal old_opacity = painter.opacity();
  // Fade scales the painter's current opacity. For example, fade 128 with opacity 1.0 gives about
  // 0.502. The old value is restored after drawing.
  if (spec.fade < 255) painter.setOpacity(old_opacity * spec.fade / 255.0);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (spec.corner.IsZero()) {
    painter.drawPixmap(target, pixmap, source);
  } else {
    // Keep the corners at their size; shrink them evenly when the target is smaller.
    QMargins m(spec.corner.left, spec.corner.top, spec.corner.right, spec.corner.bottom);
    QMargins tm = m;
    // Margins that do not fit are split in proportion. For example, left 10 and right 30 on a
    // 20-wide target: total 40, left 20*10/40 = 5, right 20-5 = 15. Heights work the same way.
    if (tm.left() + tm.right() > target.width()) {
      const int total = tm.left() + tm.right();
      tm.setLeft(target.width() * tm.left() / total);
      tm.setRight(target.width() - tm.left());
    }
    if (tm.top() + tm.bottom() > target.height()) {
      const int total = tm.top() + tm.bottom();
      tm.setTop(target.height() * tm.top() / total);
      tm.setBottom(target.height() - tm.top());
    }
    // m are the margins in the source picture and tm those in the target. The default QTileRules
    // stretch the edges and the middle.
    qDrawBorderPixmap(&painter, target, tm, pixmap, source, m, QTileRules());
  }
  painter.setOpacity(old_opacity);
  return true;
}

// Both caches are emptied, so the next draw decodes and parses everything afresh.
void ClearImageCache() {
  Pictures().clear();
  Parsed().clear();
}

}  // namespace rivadov
