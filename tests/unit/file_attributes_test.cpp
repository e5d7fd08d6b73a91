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

// What anyone who gets the file can read: the address without the person's
// user name and password, nor the values of the parameters that carry a
// session or a signature (the names stay, so the address still says what it
// was).
TEST(FileAttributes, AnAddressIsKeptWithoutItsSecrets) {
  const std::string dots = "\xE2\x80\xA6";
  const struct {
    const char* address;
    std::string kept;
  } cases[] = {
      {"http://img.example/p.jpg", "http://img.example/p.jpg"},
      {"https://me:secret@img.example:8443/p.jpg", "https://img.example:8443/p.jpg"},
      {"http://me@img.example/a@b.jpg", "http://img.example/a@b.jpg"},  // an "@" of the path stays
      {"http://a:b@c@img.example?x=1", "http://img.example?x=1"},
      {"http://img.example/p.jpg?sid=1&SessionID=2&w=3&Token=4&auth=5&KEY=6&signature=7&session=8",
       "http://img.example/p.jpg?sid=" + dots + "&SessionID=" + dots + "&w=3&Token=" + dots + "&auth=" + dots +
           "&KEY=" + dots + "&signature=" + dots + "&session=" + dots},
      // Only those names exactly: a longer or shorter name is the site's own.
      {"http://img.example/p.jpg?keys=1&apikey=2&tokens=3&si=4&s%69d=5", "http://img.example/p.jpg?keys=1&apikey=2&tokens=3&si=4&s%69d=" + dots},
      {"http://img.example/p.jpg?token=&key&sid=a=b#sid=frag", "http://img.example/p.jpg?token=&key&sid=" + dots + "#sid=frag"},
      {"http://img.example/p.jpg#token=1", "http://img.example/p.jpg#token=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressWithoutSecrets(c.address), c.kept) << c.address;

  test::TempFolder dir;
  const std::string file = dir.Path() + "p.jpg";
  test::WriteFileBytes(file, "x");
  ASSERT_TRUE(SetOriginAttributes(file, "http://me:pw@img.example/p.jpg?w=8&token=abc",
                                  "https://me:pw@shop.example/album?id=1&sid=s3cret"));
  const auto attributes = OriginAttributes("http://me:pw@img.example/p.jpg?w=8&token=abc", "https://shop.example/?key=k");
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].second, "http://img.example/p.jpg?w=8&token=" + dots);
  EXPECT_EQ(attributes[1].second, "https://shop.example/?key=" + dots);
  if (!ReadFileAttribute(file, "user.xdg.origin.url")) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(ReadFileAttribute(file, "user.xdg.origin.url"), "http://img.example/p.jpg?w=8&token=" + dots);
  EXPECT_EQ(ReadFileAttribute(file, "user.xdg.referrer.url"), "https://shop.example/album?id=1&sid=" + dots);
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
