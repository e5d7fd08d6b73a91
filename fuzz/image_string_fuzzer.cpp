// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Image strings and the other attribute values of the skin's layout files
// ("file='x.png' source='0,0,16,16' corner='2,2,2,2'", colours, rectangles,
// sizes, flags, numbers): any text is read without fault, and what an image
// string gives keeps the rules the painter relies on.
#include <QColor>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "toolkit/attributes.h"
#include "toolkit/image_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rivadov::ImageSpec spec;
  QString error;
  if (rivadov::ParseImageString(text, &spec, &error)) {
    FUZZ_CHECK(spec.fade >= 0 && spec.fade <= 255);
  } else {
    FUZZ_CHECK(!error.isEmpty());
  }
  QColor color;
  rivadov::ParseColor(text, &color);
  rivadov::Quad quad;
  rivadov::ParseQuad(text, &quad, false);
  rivadov::ParseQuad(text, &quad, true);
  QSize qsize;
  rivadov::ParseSize(text, &qsize);
  bool flag = false;
  rivadov::ParseBool(text, &flag);
  int number = 0;
  rivadov::ParseInt(text, &number);
  return 0;
}
