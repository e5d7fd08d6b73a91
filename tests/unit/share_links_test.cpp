// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The share menu's service addresses and the title's two encodings.

#include "core/share_links.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace rivadov {
namespace {

TEST(ShareLinks, TheTitleInTheCodePageAndInUtf8) {
  // "分" is B7 D6 in GBK and E5 88 86 in UTF-8.
  const std::string fen = "分";
  EXPECT_EQ(PercentHighBytes(Utf8ToGbk("分")), "%B7%D6");
  EXPECT_EQ(PercentUtf8Groups(fen), "%E5%88%86");
  EXPECT_EQ(PercentHighBytes("a b=1"), "a b=1");
  EXPECT_EQ(PercentUtf8Groups("A分B"), "A%E5%88%86B");
  // A shorter sequence at the end: the group stops at the end of the text.
  EXPECT_EQ(PercentUtf8Groups("x·"), "x%C2%B7");
  EXPECT_EQ(ShareTitle("Rivadov"), "分享一款小软件：Rivadov 批量下载图片相册很方便");
  const std::string encoded = PercentUtf8Groups(ShareTitle("Rivadov"));
  EXPECT_EQ(encoded.find('\x80'), std::string::npos);
  EXPECT_EQ(encoded.substr(0, 9), "%E5%88%86");
  EXPECT_NE(encoded.find("Rivadov"), std::string::npos);
}

TEST(ShareLinks, EveryItemOpensItsServiceWithItsQuery) {
  const std::string title = "分 R";
  const std::string cp = "%B7%D6 R";              // the title in code-page encoding
  const std::string u8 = "%E5%88%86 R";           // in UTF-8 encoding
  const std::string shared = "http://h.example/help/a.html?x=1&y=2";
  const std::string url = "http://h.example/help/a.html?x%3D1&y%3D2";
  struct Case {
    const char* item;
    std::string want;
  };
  const Case cases[] = {
      {"menuShare2QZ", "http://sns.qzone.qq.com/cgi-bin/qzshare/cgi_qzshare_onekey?url=" + url + "&title=" + title},
      {"menuShare2WC", "http://s.jiathis.com/barCode?site=weixin&type=0&publisherUuid="
                       "6f1c2d84-3b5a-4e27-9c0d-5a8e7b21f403&url=" + url},
      {"menuShare2WB", "http://service.weibo.com/share/share.php?url=" + url + "&title=" + cp + "&pic="},
      {"menuShare2TQ", "http://share.v.t.qq.com/share/share.php?title=" + u8 + "&url=" + url + "&site=" + url + "&pic="},
      {"menuShare2DB", "https://www.douban.com/share/service?image=&href=" + url + "&name=&text="},
      {"menuShare2RR", "http://widget.renren.com/share/buttonshare.do?link=" + url + "&title=" + cp},
      {"menuShare2KX", "http://www.kaixin001.com/repaste/share.php?rtitle=" + title + "&rurl=" + url + "&rcontent=" + url},
      {"menuShare2XX", ""},
      {"menuShare", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareAddress(c.item, title, shared), c.want) << c.item;
}

}  // namespace
}  // namespace rivadov
