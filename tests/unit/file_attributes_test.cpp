// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The origin attributes of a stored picture.
#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace rivadov {
namespace {

TEST(FileAttributes, OriginAndReferrerAreKeptWithTheFile) {
  test::TempFolder dir;
  const std::string file = dir.Path() + "p.jpg";
  test::WriteFileBytes(file, "x");
  ASSERT_TRUE(SetOriginAttributes(file, "http://img.example/p.jpg", "http://shop.example/album/1"));
  if (!ReadFileAttribute(file, "user.xdg.origin.url")) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(ReadFileAttribute(file, "user.xdg.origin.url"), "http://img.example/p.jpg");
  EXPECT_EQ(ReadFileAttribute(file, "user.xdg.referrer.url"), "http://shop.example/album/1");
  // An empty referrer leaves that one out; a missing file is a failure.
  const std::string other = dir.Path() + "q.jpg";
  test::WriteFileBytes(other, "y");
  ASSERT_TRUE(SetOriginAttributes(other, "http://img.example/q.jpg", ""));
  EXPECT_FALSE(ReadFileAttribute(other, "user.xdg.referrer.url"));
  EXPECT_FALSE(SetOriginAttributes(dir.Path() + "missing.jpg", "http://x/", "http://y/"));
}

}  // namespace
}  // namespace rivadov
