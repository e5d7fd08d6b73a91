// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pictures.h"

#include <QBuffer>
#include <QByteArray>

namespace rivadov::test {

std::string EncodedImage(const QImage& image, const char* format) {
  QByteArray bytes;
  // Qt writes the encoded file through the buffer into bytes; save returns false when no writer
  // handles the format, which gives the empty result.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return bytes.toStdString();
}

std::string FilledImage(const char* format, int width, int height, Qt::GlobalColor color) {
  // RGB32 has no alpha channel, so every pixel is opaque in the given colour.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return EncodedImage(image, format);
}

}  // namespace rivadov::test
