// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/image_string.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// Text with no keyword='value' parts is taken whole as the file name after trimming, even with
// spaces or a '=' inside. It leaves source, dest and corner unset.
TEST(ImageString, BareNamesAndAddressesAreFileNames) {
  for (const char* text : {"skin_dot200.png", "  logo.png ", "https://rivadov.example/?a=b", "/tmp/cover 1.jpg"}) {
    ImageSpec spec;
    QString error;
    ASSERT_TRUE(ParseImageString(QString::fromUtf8(text), &spec, &error)) << text;
    EXPECT_EQ(spec.file, QString::fromUtf8(text).trimmed());
    EXPECT_FALSE(spec.has_source);
    EXPECT_FALSE(spec.has_dest);
    EXPECT_TRUE(spec.corner.IsZero());
  }
}

TEST(ImageString, PartsAreRead) {
  ImageSpec spec;
  QString error;
  ASSERT_TRUE(ParseImageString(
      QStringLiteral("file='scrollbar_v.png' source='0,48,16,64' corner='0,2,0,2'"), &spec, &error));
  EXPECT_EQ(spec.file, QStringLiteral("scrollbar_v.png"));
  EXPECT_TRUE(spec.has_source);
  EXPECT_EQ(spec.source, (Quad{0, 48, 16, 64}));
  EXPECT_EQ(spec.corner, (Quad{0, 2, 0, 2}));
  EXPECT_FALSE(spec.has_dest);

  // The same spec is reused here. A quoted value may hold spaces, and fade 128 is accepted while
  // 300 is refused in the next test.
  ASSERT_TRUE(ParseImageString(
      QStringLiteral("file='/tmp/a b.jpg' source='0,0,300,200' dest='0,0,240,160' fade='128'"), &spec, &error));
  EXPECT_EQ(spec.file, QStringLiteral("/tmp/a b.jpg"));
  EXPECT_EQ(spec.dest, (Quad{0, 0, 240, 160}));
  EXPECT_EQ(spec.fade, 128);
}

// Each string breaks one rule, noted beside it, and every refusal must also leave a non-empty
// reason in error.
TEST(ImageString, MalformedStringsAreRefusedWithAReason) {
  const char* const bad[] = {
      "file='ie.png' dest='20,16,44'",   // three numbers
      "file='ie.png' dest=20,16,44,40",  // not quoted
      "file='ie.png",                    // no closing quote
      "file='ie.png' shade='1,2,3,4'",   // unknown keyword
      "source='0,0,1,1'",                // no file
      "file='ie.png' fade='300'",        // out of range
  };
  for (const char* text : bad) {
    ImageSpec spec;
    QString error;
    EXPECT_FALSE(ParseImageString(QLatin1String(text), &spec, &error)) << text;
    EXPECT_FALSE(error.isEmpty()) << text;
  }
}

}  // namespace
}  // namespace rivadov
