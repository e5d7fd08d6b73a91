// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The origin attributes of a stored picture.
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <unistd.h>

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

// On an open file (the download's unnamed file before it is named): the
// attribute stays with the file; an empty value sets nothing; a descriptor
// that is no file is a failure.
TEST(FileAttributes, AnOpenFileKeepsWhatItIsGiven) {
  test::TempFolder dir;
  const std::string file = dir.Path() + "p.jpg";
  test::WriteFileBytes(file, "x");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(SetFileAttribute(fd, "user.xdg.origin.url", "http://img.example/p.jpg"));
  EXPECT_TRUE(SetFileAttribute(fd, "user.xdg.referrer.url", ""));
  ::close(fd);
  EXPECT_FALSE(SetFileAttribute(-1, "user.xdg.origin.url", "http://img.example/p.jpg"));
  if (!ReadFileAttribute(file, "user.xdg.origin.url")) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(ReadFileAttribute(file, "user.xdg.origin.url"), "http://img.example/p.jpg");
  EXPECT_FALSE(ReadFileAttribute(file, "user.xdg.referrer.url"));
}

}  // namespace
}  // namespace rivadov
