// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Picture sizes from the headers of the common formats, without an application
// object or a display.
#include "platform/image_info.h"

#include "platform/image_header.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <thread>

#include "support/sandbox.h"
#include "support/pictures.h"

namespace rivadov {
namespace {

class ImageInfoTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // As in a headless run: no display, no application object.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
  }
  // Saves a picture of w x h in `format` and returns its path (named .dat, so
  // the reader must go by the content).
  std::string Save(const char* format, int w, int h) {
    std::string path = Home() + "picture-" + format + ".dat";
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << format;
    return path;
  }
};

TEST_F(ImageInfoTest, ReadsTheSizeOfEveryCommonFormat) {
  const struct {
    const char* format;
    int w, h;
  } cases[] = {{"png", 40, 600}, {"jpg", 123, 45}, {"bmp", 7, 9}, {"webp", 64, 32}, {"tiff", 5, 3}};
  for (const auto& c : cases) {
    std::string path = Save(c.format, c.w, c.h);
    auto size = ReadImageSize(path);
    ASSERT_TRUE(size) << c.format;
    EXPECT_EQ(*size, std::make_pair(c.w, c.h)) << c.format;
  }

  // Qt writes no GIF; this one is 3 x 2.
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x02, 0x00, 0x00, 0x02, 0x04, 0x44, 0x18, 0x10, 0x29, 0x00, 0x3B};
  test::WriteFileBytes(Home() + "anim.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  EXPECT_EQ(ReadImageSize(Home() + "anim.gif"), std::make_optional(std::make_pair(3, 2)));
}

TEST_F(ImageInfoTest, TextMissingFilesAndFoldersHaveNoSize) {
  test::WriteFileBytes(Home() + "notes.txt", "just some text, not a picture\n");
  test::WriteFileBytes(Home() + "empty.png", "");
  test::WriteFileBytes(Home() + "broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  for (const std::string& path : {Home() + "notes.txt", Home() + "empty.png", Home() + "broken.png",
                                  Home() + "missing.png", Home(), std::string()})
    EXPECT_FALSE(ReadImageSize(path)) << path;
}

TEST_F(ImageInfoTest, WorksOnAWorkerThread) {
  std::string path = Save("jpg", 31, 17);
  std::optional<std::pair<int, int>> size;
  std::thread([&] { size = ReadImageSize(path); }).join();
  EXPECT_EQ(size, std::make_optional(std::make_pair(31, 17)));
}

std::string Encoded(const char* format, int w, int h) {
  std::string bytes = test::FilledImage(format, w, h, Qt::darkGreen);
  EXPECT_FALSE(bytes.empty()) << format;
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The size from a picture's first bytes, as they arrive: every prefix too short
// to tell asks for more, the first long enough tells, the whole file of a
// format that does not tell says unknown.
TEST_F(ImageInfoTest, TheHeaderTellsTheSizeAsTheBytesArrive) {
  // A JPEG whose frame comes after a long metadata segment.
  std::string jpeg = Encoded("jpg", 123, 45);
  const std::string app1 = Bytes({0xFF, 0xE1, 0x40, 0x02}) + std::string(0x4000, 'm');
  const std::string jpegWithMetadata = jpeg.substr(0, 2) + app1 + jpeg.substr(2);
  const std::string gif = "GIF89a" + Bytes({3, 0, 2, 0, 0x80, 0, 0});
  // Hand-made WebP headers: lossless (VP8L) 300 x 200 and extended (VP8X) 640 x 480.
  const std::string vp8l = "RIFF" + Bytes({0, 0, 0, 0}) + "WEBPVP8L" + Bytes({0, 0, 0, 0, 0x2F}) +
                           Bytes({(299 & 0xFF), ((299 >> 8) & 0x3F) | ((199 & 0x3) << 6), (199 >> 2) & 0xFF, (199 >> 10) & 0xF});
  const std::string vp8x = "RIFF" + Bytes({0, 0, 0, 0}) + "WEBPVP8X" + Bytes({10, 0, 0, 0, 0, 0, 0, 0}) +
                           Bytes({0x7F, 0x02, 0x00, 0xDF, 0x01, 0x00});
  const struct {
    const char* name;
    std::string bytes;
    int w, h;
  } cases[] = {
      {"png", Encoded("png", 40, 600), 40, 600},   {"jpeg", jpeg, 123, 45},
      {"jpeg with metadata", jpegWithMetadata, 123, 45}, {"gif", gif, 3, 2},
      {"bmp", Encoded("bmp", 7, 9), 7, 9},          {"webp", Encoded("webp", 64, 32), 64, 32},
      {"webp lossless", vp8l, 300, 200},            {"webp extended", vp8x, 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t told = 0;
    for (size_t n = 0; n <= c.bytes.size() && !told; ++n) {
      const HeaderSize size = ImageSizeFromHeader(std::string_view(c.bytes).substr(0, n), false);
      ASSERT_NE(size.state, HeaderSize::kUnknown) << n;
      if (size.state == HeaderSize::kKnown) {
        EXPECT_EQ(size.width, c.w);
        EXPECT_EQ(size.height, c.h);
        told = n;
      }
    }
    EXPECT_GT(told, 0u);
    EXPECT_LT(told, 0x4100u);  // the header, not the whole picture
  }
  const struct {
    const char* name;
    std::string bytes;
  } unknown[] = {
      {"text", "just text"}, {"tiff", Encoded("tiff", 5, 3)}, {"short png", Encoded("png", 4, 4).substr(0, 20)},
      {"jpeg without a frame", Bytes({0xFF, 0xD8, 0xFF, 0xD9})}, {"zero width", "GIF89a" + Bytes({0, 0, 2, 0})},
  };
  for (const auto& u : unknown) EXPECT_EQ(ImageSizeFromHeader(u.bytes, true).state, HeaderSize::kUnknown) << u.name;
}

}  // namespace
}  // namespace rivadov
