// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/skin_archive.h"

#include "ui_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// Returns the raw bytes of the embedded skin archive. If the file cannot be opened it returns an
// empty array, which the broken-archive test rejects with its own non-empty assertion.
QByteArray EmbeddedBytes() {
  QFile f(QString::fromLatin1(kEmbeddedSkinPath));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the archive from the embedded path and checks that each of the twelve layouts reads back
// as XML. It also checks that no listed name holds a slash, that lookup ignores case, and that a
// missing entry fails with an error naming it.
TEST(SkinArchive, EmbeddedArchiveHoldsTheLayoutsWithFlatNames) {
  QString error;
  auto archive = SkinArchive::FromFile(QString::fromLatin1(kEmbeddedSkinPath), &error);
  ASSERT_TRUE(archive) << error.toStdString();
  for (const char* layout : {"main.xml", "pageWeb.xml", "pageDown.xml", "pageSetting.xml", "pageAbout.xml",
                             "pageWatch.xml", "watchitem.xml", "item.xml", "menu.xml", "menulist.xml", "menushare.xml", "qdlg.xml"}) {
    QByteArray xml;
    ASSERT_TRUE(archive->Read(QLatin1String(layout), &xml, &error)) << layout;
    EXPECT_TRUE(xml.startsWith("<?xml")) << layout;
  }
  for (const QString& name : archive->Names()) EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
  QByteArray bytes;
  EXPECT_TRUE(archive->Read(QStringLiteral("MAIN.XML"), &bytes, &error));  // names ignore case
  EXPECT_FALSE(archive->Read(QStringLiteral("nothing.xml"), &bytes, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("nothing.xml")));
}

TEST(SkinArchive, BrokenArchivesAreRefusedWithAReason) {
  const QByteArray good = EmbeddedBytes();
  ASSERT_FALSE(good.isEmpty());
  // The four inputs are empty bytes, plain text, the first half of a good archive, and a good
  // archive missing its last ten bytes. The last one cuts into the end-of-central-directory
  // record, which is at least 22 bytes long.
  const QByteArray cases[] = {QByteArray(), QByteArray("not a zip at all"), good.left(good.size() / 2),
                              good.left(good.size() - 10)};
  for (const QByteArray& bytes : cases) {
    QString error;
    // Streaming the size shows which of the four cases was wrongly accepted.
    EXPECT_FALSE(SkinArchive::FromBytes(bytes, &error)) << bytes.size();
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(SkinArchive, DamagedEntryFailsAloneAndTheOthersStillRead) {
  QByteArray bytes = EmbeddedBytes();
  ASSERT_GT(bytes.size(), 64);
  // The first entry of the central directory (the archiver writes the sizes
  // there and after the data, not in the local header).
  auto u16 = [&bytes](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
  // ZIP stores its numbers little-endian, so u32 joins two u16 reads with the high half at the
  // higher offset.
  auto u32 = [&bytes, &u16](int at) { return u16(at) | u16(at + 2) << 16; };
  // Searching from the end finds the end-of-central-directory signature. Offset 16 of that record
  // holds where the central directory starts.
  const int end_record = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
  ASSERT_GT(end_record, 0);
  const int directory = u32(end_record + 16);
  // In a central-directory entry, offset 20 holds the compressed size, 28 the name length, 42 the
  // local header offset, and the name itself starts at 46.
  const int compressed = u32(directory + 20);
  const QString first = QString::fromUtf8(bytes.mid(directory + 46, u16(directory + 28)));
  const int local = u32(directory + 42);
  // A local header has 30 fixed bytes followed by the name (its length at 26) and the extra field
  // (its length at 28). For example, "main.xml" with no extra field and a header at 0 puts the
  // data at 38.
  const int data = local + 30 + u16(local + 26) + u16(local + 28);
  ASSERT_GT(compressed, 4);
  // XOR with 0x5A flips bits in four bytes from the middle of the first entry's data. For example,
  // a compressed size of 100 corrupts data+50 through data+53.
  for (int i = 0; i < 4; ++i) bytes[data + compressed / 2 + i] = char(bytes[data + compressed / 2 + i] ^ 0x5A);

  QString error;
  auto archive = SkinArchive::FromBytes(bytes, &error);
  // Opening still succeeds because the directory and headers are untouched, so the damage only
  // shows up when that entry is read.
  ASSERT_TRUE(archive) << error.toStdString();
  QByteArray out;
  EXPECT_FALSE(archive->Read(first, &out, &error)) << first.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("damaged")));
  // The alternative clause covers the case where the damaged first entry is main.xml itself.
  EXPECT_TRUE(archive->Read(QStringLiteral("main.xml"), &out, &error) || first == QStringLiteral("main.xml"));
}

}  // namespace
}  // namespace rivadov
