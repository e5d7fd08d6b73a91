// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's image readers as a module of their own, loaded by the programs the first
// time a picture's size is asked for. The command-line program thus starts
// without Qt's GUI library and everything it loads (X11, EGL, fonts): a run of
// rivadov-cli that never measures a picture never loads them.
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

// 1 and the size in pixels when a reader understands the file; 0 otherwise.
// `nativePath` is the file's path in the file system's bytes (UTF-8).
extern "C" __attribute__((visibility("default"))) int rivadov_read_image_size(const char* nativePath, int* width,
                                                                              int* height) {
  if (!nativePath || !width || !height) return 0;
  const QString path = QString::fromUtf8(nativePath);
  QSize size;
  {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) size = reader.size();
  }
  if (!size.isValid()) {
    // Some readers cannot tell the size without decoding the picture.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (reader.read(&image)) size = image.size();
  }
  if (!size.isValid() || size.isEmpty()) return 0;
  *width = size.width();
  *height = size.height();
  return 1;
}
