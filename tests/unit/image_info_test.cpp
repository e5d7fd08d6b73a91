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

// The sandbox gives a home folder for pictures, and SetUp removes any display and checks that no
// application object exists, so sizes must be read the way a headless run reads them.
class ImageInfoTest : public test::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // As in a headless run: no display, no application object.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // An instance made earlier in the process would let the reader lean on it and hide a
    // dependence on one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
  }
  // Saves a picture of w x h in `format` and returns its path (named .dat, so
  // the reader must go by the content).
  std::string Save(const char* format, int w, int h) {
    // The format is in the name, so each format gets its own file; a second Save of the same
    // format overwrites it.
    std::string path = Home() + "picture-" + format + ".dat";
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // A format with no writer fails here and is reported by name; the path is returned even then.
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
  // Written as raw bytes, so the reader sees exactly this header.
  test::WriteFileBytes(Home() + "anim.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  EXPECT_EQ(ReadImageSize(Home() + "anim.gif"), std::make_optional(std::make_pair(3, 2)));
}

TEST_F(ImageInfoTest, TextMissingFilesAndFoldersHaveNoSize) {
  test::WriteFileBytes(Home() + "notes.txt", "just some text, not a picture\n");
  test::WriteFileBytes(Home() + "empty.png", "");
  test::WriteFileBytes(Home() + "broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  // The cases are a text file, an empty file, a PNG signature followed by junk, a missing file, a
  // folder and an empty path.
  for (const std::string& path : {Home() + "notes.txt", Home() + "empty.png", Home() + "broken.png",
                                  Home() + "missing.png", Home(), std::string()})
    EXPECT_FALSE(ReadImageSize(path)) << path;
}

TEST_F(ImageInfoTest, WorksOnAWorkerThread) {
  std::string path = Save("jpg", 31, 17);
  std::optional<std::pair<int, int>> size;
  // join() runs before size is read, so the worker's write is seen.
  std::thread([&] { size = ReadImageSize(path); }).join();
  EXPECT_EQ(size, std::make_optional(std::make_pair(31, 17)));
}

std::string Encoded(const char* format, int w, int h) {
  // An empty result means the format could not be encoded, and it is recorded as a failure.
  std::string bytes = test::FilledImage(format, w, h, Qt::darkGreen);
  EXPECT_FALSE(bytes.empty()) << format;
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Each value keeps its low byte through the char cast, so 0xFF becomes '\xFF'.
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The size from a picture's first bytes, as they arrive: every prefix too short
// to tell asks for more, the first long enough tells, the whole file of a
// format that does not tell says unknown.
TEST_F(ImageInfoTest, TheHeaderTellsTheSizeAsTheBytesArrive) {
  // A JPEG whose frame comes after a long metadata segment.
  std::string jpeg = Encoded("jpg", 123, 45);
  // The big-endian segment length 0x4002 (16386) counts its own two length bytes plus the 0x4000
  // (16384) filler bytes.
  const std::string app1 = Bytes({0xFF, 0xE1, 0x40, 0x02}) + std::string(0x4000, 'm');
  // The segment goes right after the two-byte start marker, pushing the frame header past 16 KB.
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
    // Prefixes grow one byte at a time until the size is known; a whole file that never tells
    // leaves told at 0.
    for (size_t n = 0; n <= c.bytes.size() && !told; ++n) {
      // false says more bytes may come, so a short prefix must ask for more rather than be judged
      // unknown.
      const HeaderSize size = ImageSizeFromHeader(std::string_view(c.bytes).substr(0, n), false);
      ASSERT_NE(size.state, HeaderSize::kUnknown) << n;
      if (size.state == HeaderSize::kKnown) {
        EXPECT_EQ(size.width, c.w);
        EXPECT_EQ(size.height, c.h);
        told = n;
      }
    }
    EXPECT_GT(told, 0u);
    // 0x4100 is 16640 bytes. That is just past the JPEG's 16 KB metadata, so the size must come
    // from the header before the image data.
    EXPECT_LT(told, 0x4100u);  // the header, not the whole picture
  }
  const struct {
    const char* name;
    std::string bytes;
  } unknown[] = {
      {"text", "just text"}, {"tiff", Encoded("tiff", 5, 3)}, {"short png", Encoded("png", 4, 4).substr(0, 20)},
      {"jpeg without a frame", Bytes({0xFF, 0xD8, 0xFF, 0xD9})}, {"zero width", "GIF89a" + Bytes({0, 0, 2, 0})},
  };
  // true says these are all the bytes. TIFF is not read here, a 20-byte PNG stops short of its
  // size, a JPEG with only start and end markers has no frame, and a zero width is refused.
  for (const auto& u : unknown) EXPECT_EQ(ImageSizeFromHeader(u.bytes, true).state, HeaderSize::kUnknown) << u.name;
}

// What the first bytes of an answer are: a picture of a format the program
// knows is told by its signature as the bytes arrive (never taken for
// anything else on the way); everything else is named.
TEST_F(ImageInfoTest, TheFirstBytesTellAPictureFromAnythingElse) {
  const std::string gif = "GIF89a" + Bytes({3, 0, 2, 0, 0x80, 0, 0});
  // ISO media files: the first box names the brands.
  const std::string avif = Bytes({0, 0, 0, 0x1C}) + "ftypavif" + Bytes({0, 0, 0, 0}) + "avifmif1miaf" + Bytes({0, 0, 0, 0});
  const std::string heic = Bytes({0, 0, 0, 0x18}) + "ftypheic" + Bytes({0, 0, 0, 0}) + "mif1heic" + Bytes({0, 0, 0, 0});
  // mif1 as major brand says nothing by itself, so the compatible brand avif decides.
  const std::string mif1Avif = Bytes({0, 0, 0, 0x18}) + "ftypmif1" + Bytes({0, 0, 0, 0}) + "mif1avif";
  const struct {
    const char* name;
    std::string bytes;
    PictureFormat format;
  } pictures[] = {
      {"jpeg", Encoded("jpg", 9, 9), PictureFormat::kJpeg},  {"png", Encoded("png", 9, 9), PictureFormat::kPng},
      {"gif", gif, PictureFormat::kGif},                     {"bmp", Encoded("bmp", 9, 9), PictureFormat::kBmp},
      {"webp", Encoded("webp", 9, 9), PictureFormat::kWebP}, {"tiff", Encoded("tiff", 9, 9), PictureFormat::kTiff},
      {"ico", Encoded("ico", 16, 16), PictureFormat::kIco},  {"avif", avif, PictureFormat::kAvif},
      {"heic", heic, PictureFormat::kHeif},                  {"avif of brand mif1", mif1Avif, PictureFormat::kAvif},
      {"svg", "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
              "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<!-- drawn -->"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
              "<defs><linearGradient id=\"g\"/></defs><style>rect { fill: url(#g) }</style>"
              "<rect fill=\"url(#g)\" width=\"4\" height=\"4\"/><use xlink:href=\"#g\"/>"
              "<image href=\"data:image/png;base64,iVBORw0KGgo=\"/></svg>",
       PictureFormat::kSvg},
  };
  for (const auto& c : pictures) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    // No proper prefix may be judged no picture on the way; only whole bytes with true give the
    // final kind.
    for (size_t n = 0; n < c.bytes.size(); ++n)
      ASSERT_NE(PictureKindOf(std::string_view(c.bytes).substr(0, n), false).state, PictureKind::kNotPicture) << n;
    const PictureKind kind = PictureKindOf(c.bytes, true);
    EXPECT_EQ(kind.state, PictureKind::kPicture) << kind.what;
    EXPECT_EQ(kind.format, c.format);
  }
  // An SVG is judged only once it is whole: a script may stand at its end.
  EXPECT_EQ(PictureKindOf("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/>", false).state, PictureKind::kNeedMore);
  // The five bytes of "<svg>" take the input past kSvgCheckLimit, so it is refused before its end
  // arrives.
  EXPECT_EQ(PictureKindOf("<svg>" + std::string(kSvgCheckLimit, ' '), false).what, "svg too large to check");

  const struct {
    const char* name;
    std::string bytes;
    const char* what;
  } others[] = {
      {"a web page", "<!DOCTYPE html>\n<html><body>Login</body></html>", "html"},
      {"a page without a document type", "\xEF\xBB\xBF  <html><head><title>x</title></head></html>", "html"},
      {"other markup", "<?xml version=\"1.0\"?><rss><channel/></rss>", "xml"},
      {"json", "  {\"error\": \"no such picture\"}", "json"},
      {"nothing", "", "empty"},
      {"spaces", "  \r\n", "text"},
      {"text", "just text", "text"},
      {"text beginning like a bmp", "BMW cars are fast, and so are their owners", "text"},
      {"pdf", "%PDF-1.4\n", "pdf"},
      {"zip", "PK\3\4 the rest", "zip"},
      {"an icon directory without icons", Bytes({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "unknown data"},
      {"a video", Bytes({0, 0, 0, 0x18}) + "ftypisom" + Bytes({0, 0, 0, 0}) + "isomiso2", "unknown data"},
      {"a short jpeg signature", Bytes({0xFF, 0xD8}), "unknown data"},
      {"svg with script", "<svg><script>alert(1)</script></svg>", "svg with script"},
  };
  // A text starting with "BM" is still text, and a byte-order mark before html is skipped. An icon
  // directory with no icons, a video brand and a bare two-byte JPEG start all count as unknown
  // data.
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    const PictureKind kind = PictureKindOf(c.bytes, true);
    EXPECT_EQ(kind.state, PictureKind::kNotPicture);
    EXPECT_EQ(kind.what, c.what);
  }
}

// An SVG is a picture only when opening it runs nothing and fetches nothing:
// no script (in any namespace, or spelled with character references), no
// event attribute, no embedded page, no reference outside the document.
TEST_F(ImageInfoTest, AnSvgThatRunsOrFetchesSomethingIsNoPicture) {
  // Both namespaces are declared so xlink-prefixed attributes in the bodies are bound.
  const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
  const struct {
    const char* body;
    const char* problem;  // empty: a harmless picture
  } cases[] = {
      {"<rect width=\"4\" height=\"4\" fill=\"url(#g)\"/>", ""},
      {"<use href=\"#shape\"/><a xlink:href=\"#top\"><text>one = two</text></a>", ""},
      {"<image href=\"data:image/jpeg;base64,/9j/4A==\"/>", ""},
      {"<![CDATA[ <script> ]]><!-- <script> -->", ""},
      {"<script>alert(1)</script>", "svg with script"},
      {"<svg:script xmlns:svg=\"http://www.w3.org/2000/svg\">x</svg:script>", "svg with script"},
      {"<SCRIPT/>", "svg with script"},
      {"<handler type=\"application/ecmascript\"/>", "svg with script"},
      {"<a href=\"javascript:alert(1)\"><rect/></a>", "svg with script"},
      {"<a xlink:href=\"&#106;ava&#x73;cript&#58;alert(1)\"><rect/></a>", "svg with script"},
      {"<a href=\"java\tscript:alert(1)\"><rect/></a>", "svg with script"},
      {"<rect onclick=\"alert(1)\"/>", "svg with an event attribute"},
      {"<rect\nONLOAD = 'x()'/>", "svg with an event attribute"},
      {"<set attributeName=\"onmouseover\" to=\"alert(1)\"/>", "svg with an event attribute"},
      {"<animate attributeName=\"xlink:href\" values=\"http://evil/\"/>", "svg with an external reference"},
      {"<image href=\"http://evil.example/track.png\"/>", "svg with an external reference"},
      {"<image xlink:href=\"//evil.example/track.png\"/>", "svg with an external reference"},
      {"<image href=\"data:image/svg+xml;base64,PHN2Zz4=\"/>", "svg with an external reference"},
      {"<use href=\"other.svg#shape\"/>", "svg with an external reference"},
      {"<rect style=\"fill: url( 'http://evil/x.png' )\"/>", "svg with an external reference"},
      {"<rect cursor=\"url(http://evil/c.cur), auto\"/>", "svg with an external reference"},
      {"<style>@import 'http://evil/x.css';</style>", "svg with an external reference"},
      {"<style><![CDATA[ rect { fill: url(http://evil/x) } ]]></style>", "svg with an external reference"},
      {"<style>rect { background: \\75 rl(http://evil) }</style>", "svg with an external reference"},
      {"<foreignObject><iframe/></foreignObject>", "svg with an embedded page"},
      {"<rect", "broken svg"},
  };
  // The body is wrapped in the open tag and a closing tag. SvgProblem's text and PictureKindOf
  // agree: an empty problem means a picture. Markup inside CDATA or comments is not taken as
  // elements, and a CSS escape \75 reads as u. A data: URI of image/jpeg stays inside the
  // document, while one of image/svg+xml counts as external.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string svg = open + c.body + "</svg>";
    EXPECT_EQ(SvgProblem(svg), c.problem);
    const PictureKind kind = PictureKindOf(svg, true);
    EXPECT_EQ(kind.state, *c.problem ? PictureKind::kNotPicture : PictureKind::kPicture);
  }
  // A stylesheet instruction before the root counts as an external reference too.
  EXPECT_EQ(SvgProblem("<?xml-stylesheet href=\"http://evil/x.css\"?>" + open + "</svg>"),
            "svg with an external reference");
  // Any entity declaration is refused, before what it names is looked at.
  EXPECT_EQ(SvgProblem("<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + open + "&x;</svg>"),
            "svg with entity declarations");
}

TEST_F(ImageInfoTest, AnExtensionNamesTheFormatsItUsuallyStandsFor) {
  // Matching ignores case, needs the leading dot and compares the whole extension, so ".jpg.html"
  // and ".jfif2" fail.
  for (const char* ext : {".jpg", ".JPG", ".jpeg", ".JPEG", ".jpe", ".Jpe"})
    EXPECT_TRUE(ExtensionNamesFormat(ext, PictureFormat::kJpeg)) << ext;
  for (const char* ext : {".png", ".gif", "", ".jpg.html", "jpg", ".jfif2"})
    EXPECT_FALSE(ExtensionNamesFormat(ext, PictureFormat::kJpeg)) << ext;
  EXPECT_TRUE(ExtensionNamesFormat(".TIFF", PictureFormat::kTiff));
  EXPECT_TRUE(ExtensionNamesFormat(".heif", PictureFormat::kHeif));
  EXPECT_TRUE(ExtensionNamesFormat(".Svg", PictureFormat::kSvg));
  // kNone is named by no extension.
  EXPECT_FALSE(ExtensionNamesFormat(".html", PictureFormat::kNone));
  const PictureFormat all[] = {PictureFormat::kJpeg, PictureFormat::kPng, PictureFormat::kGif,
                               PictureFormat::kWebP, PictureFormat::kBmp, PictureFormat::kAvif,
                               PictureFormat::kHeif, PictureFormat::kTiff, PictureFormat::kIco,
                               PictureFormat::kSvg};
  // Each format's own extension is accepted for that format.
  for (PictureFormat f : all) EXPECT_TRUE(ExtensionNamesFormat(PictureFormatExtension(f), f));
}

}  // namespace
}  // namespace rivadov
