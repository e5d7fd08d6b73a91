// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures for tests: a QImage encoded as a file of some format.

#include <QImage>

#include <string>

namespace rivadov::test {

// The bytes of `image` saved as `format` ("PNG", "jpg", "webp", ...); empty
// when Qt has no writer for it.
std::string EncodedImage(const QImage& image, const char* format = "PNG");

// A width x height picture of one colour, encoded as `format`.
std::string FilledImage(const char* format, int width, int height, Qt::GlobalColor color = Qt::darkCyan);

}  // namespace rivadov::test
