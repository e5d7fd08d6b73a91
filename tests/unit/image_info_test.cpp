// Picture sizes from the headers of the common formats, without an application
// object or a display.
#include "platform/image_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <thread>

#include "support/sandbox.h"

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

}  // namespace
}  // namespace rivadov
