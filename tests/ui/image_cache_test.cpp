// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/image_cache.h"
#include "toolkit/skin_archive.h"

#include "ui_support.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rivadov {
namespace {

class ImageCacheTest : public ::testing::Test {
 protected:
  // The cache is emptied before each test, so a picture or report left by an earlier test cannot
  // change what this one loads or logs. The default skin archive must exist, or every test stops
  // here.
  void SetUp() override {
    ClearImageCache();
    archive_ = DefaultSkinArchive();
    ASSERT_TRUE(archive_);
  }
  std::shared_ptr<SkinArchive> archive_;
};

// Each entry pairs a file in the default skin archive with its size in pixels. The file name is
// streamed into each failure to show which entry broke, and ASSERT stops at the first file that
// cannot be read.
TEST_F(ImageCacheTest, SizesOfTheRolesTable) {
  struct Case {
    const char* file;
    QSize size;
  } const cases[] = {
      {"mainmenu_normal.png", {28, 28}}, {"close1_press.png", {28, 28}}, {"button_normal.png", {47, 19}},
      {"combo.png", {100, 66}},          {"scrollbar_v.png", {48, 64}},  {"menu_bk.png", {50, 30}},
      {"skin_dot200.png", {16, 16}},     {"share.png", {16, 15}},        {"logo.png", {166, 57}},
  };
  for (const Case& c : cases) {
    QSize size;
    ASSERT_TRUE(LoadImageSize(archive_.get(), QLatin1String(c.file), &size)) << c.file;
    EXPECT_EQ(size, c.size) << c.file;
  }
}

TEST_F(ImageCacheTest, MissingPicturesAreReportedOnceAndDrawNothing) {
  CapturedLog log;
  QImage target(40, 40, QImage::Format_ARGB32);
  target.fill(Qt::transparent);
  QPainter p(&target);
  // Four of these draws come in pairs: the same missing name twice, once bare and once in a file=
  // string, and the same malformed string twice. The fifth is an address.
  EXPECT_FALSE(DrawImageString(p, target.rect(), QStringLiteral("nothing.png"), archive_.get()));
  EXPECT_FALSE(DrawImageString(p, target.rect(), QStringLiteral("file='nothing.png' dest='0,0,10,10'"), archive_.get()));
  EXPECT_FALSE(DrawImageString(p, target.rect(), QStringLiteral("file='ie.png' dest='1,2'"), archive_.get()));
  EXPECT_FALSE(DrawImageString(p, target.rect(), QStringLiteral("file='ie.png' dest='1,2'"), archive_.get()));
  // An address (the promotion button keeps one in bkimage) is never loaded or reported.
  EXPECT_FALSE(DrawImageString(p, target.rect(), QStringLiteral("https://rivadov.example/"), archive_.get()));
  p.end();
  // Exactly two lines, one for the missing name and one for the malformed string, show that
  // repeating a failed draw logs nothing new and that the address logs nothing.
  EXPECT_EQ(log.Lines().size(), 2) << log.Lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log.Contains(QStringLiteral("nothing.png")));
  EXPECT_TRUE(log.Contains(QStringLiteral("malformed image string")));
  // The centre pixel is still transparent, so no failed draw painted anything.
  EXPECT_EQ(target.pixel(20, 20), qRgba(0, 0, 0, 0));
}

TEST_F(ImageCacheTest, PicturesOnDiskByAbsolutePath) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cover"));  // no extension, as temporary files
  QImage cover(300, 200, QImage::Format_RGB32);
  cover.fill(QColor(10, 200, 30));
  ASSERT_TRUE(cover.save(path, "JPG"));
  QSize size;
  // The size is read from the file on disk by its absolute path, not from the skin archive.
  ASSERT_TRUE(LoadImageSize(archive_.get(), path, &size));
  EXPECT_EQ(size, QSize(300, 200));

  // The album preview: source 0,0,300,200 into 0,0,240,160, cut at the button edge.
  QImage button(150, 150, QImage::Format_ARGB32);
  button.fill(Qt::white);
  QPainter p(&button);
  EXPECT_TRUE(DrawImageString(p, button.rect(),
                              QStringLiteral("file='%1' source='0,0,300,200' dest='0,0,240,160'").arg(path),
                              archive_.get()));
  p.end();
  // The source is scaled by 0.8 to 240 x 160, which overflows the 150 x 150 button, so pixel
  // 149,149 lies inside the picture. The loose bounds on green (200 in the cover) and red (10)
  // leave room for JPEG loss.
  EXPECT_GT(qGreen(button.pixel(149, 149)), 150);
  EXPECT_LT(qRed(button.pixel(149, 149)), 60);
}

TEST_F(ImageCacheTest, NineGridKeepsCornersAndStretchesTheMiddle) {
  // scrollbar thumb: rows 48..64 with corner 0,2,0,2, drawn 16 x 100.
  QImage target(16, 100, QImage::Format_ARGB32);
  target.fill(Qt::transparent);
  QPainter p(&target);
  // Source 0,48,16,64 gives a 16 x 16 thumb, as the copy below shows. Its width matches the
  // target, so only rows stretch: rows 0-1 and 98-99 keep the thumb's corner rows, and the 96 rows
  // between them stretch its 12 middle rows.
  ASSERT_TRUE(DrawImageString(p, target.rect(),
                              QStringLiteral("file='scrollbar_v.png' source='0,48,16,64' corner='0,2,0,2'"),
                              archive_.get()));
  p.end();
  QImage sprite;
  QByteArray png;
  QString error;
  ASSERT_TRUE(archive_->Read(QStringLiteral("scrollbar_v.png"), &png, &error));
  ASSERT_TRUE(sprite.loadFromData(png));
  // The thumb is converted to the target's format, so the pixel values compare like for like.
  const QImage thumb = sprite.copy(0, 48, 16, 16).convertToFormat(QImage::Format_ARGB32);
  // Target row 50 sits 48 rows into the stretched band, which maps to thumb row 2 + 48 * 12 / 96 =
  // 8.
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(target.pixel(x, 0), thumb.pixel(x, 0)) << x;     // top corner row unchanged
    EXPECT_EQ(target.pixel(x, 99), thumb.pixel(x, 15)) << x;   // bottom corner row unchanged
    EXPECT_EQ(target.pixel(x, 50), thumb.pixel(x, 8)) << x;    // middle stretched
  }
}

}  // namespace
}  // namespace rivadov
