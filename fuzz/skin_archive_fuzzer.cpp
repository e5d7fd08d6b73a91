// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The skin archive reader (a zip of layouts and images read from memory; a
// damaged or hostile one must not harm the program): any bytes are opened or
// refused without fault, and every entry named is read or refused.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "toolkit/skin_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QString error;
  auto archive = rivadov::SkinArchive::FromBytes(bytes, &error);
  if (!archive) {
    FUZZ_CHECK(!error.isEmpty());
    return 0;
  }
  for (const QString& name : archive->Names()) {
    FUZZ_CHECK(archive->Contains(name));
    QByteArray entry;
    QString readError;
    if (!archive->Read(name, &entry, &readError)) FUZZ_CHECK(!readError.isEmpty());
    archive->Read(name.toUpper(), &entry, &readError);
  }
  QByteArray missing;
  FUZZ_CHECK(!archive->Read(QStringLiteral("\x01no such entry"), &missing, &error));
  return 0;
}
