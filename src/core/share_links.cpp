// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/share_links.h"

#include "core/app_info.h"
#include "platform/codepage.h"

namespace rivadov {

namespace {

// Every service of the share menu in one place: the item, the scheme and host,
// the path, and how the query is made of the title and the shared address.
enum class Fill { kQZone, kWeChat, kWeibo, kTencent, kDouban, kRenren, kKaixin };

// One row per share-menu item: ShareAddress joins `base`, `path` and "?" and lets Query build the
// query string according to `fill`.
struct ShareService {
  const char* item;
  const char* base;  // scheme and host
  const char* path;
  Fill fill;
};

// The QR-code service's account for the program's shares.
constexpr char kPublisherUuid[] = "6f1c2d84-3b5a-4e27-9c0d-5a8e7b21f403";

// ShareAddress scans these rows in order and uses the first whose `item` equals the given name
// exactly, so any unlisted name gives an empty address.
constexpr ShareService kServices[] = {
    {"menuShare2QZ", "http://sns.qzone.qq.com", "/cgi-bin/qzshare/cgi_qzshare_onekey", Fill::kQZone},
    {"menuShare2WC", "http://s.jiathis.com", "/barCode", Fill::kWeChat},
    {"menuShare2WB", "http://service.weibo.com", "/share/share.php", Fill::kWeibo},
    {"menuShare2TQ", "http://share.v.t.qq.com", "/share/share.php", Fill::kTencent},
    {"menuShare2DB", "https://www.douban.com", "/share/service", Fill::kDouban},
    {"menuShare2RR", "http://widget.renren.com", "/share/buttonshare.do", Fill::kRenren},
    {"menuShare2KX", "http://www.kaixin001.com", "/repaste/share.php", Fill::kKaixin},
};

// Writes '%' then the high and low four bits as capital hexadecimal digits, e.g. byte 0xE5 gives
// "%E5".
void AppendPercent(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// `url` arrives with "=" already written as "%3D". The title is encoded differently per service:
// raw for QZone and Kaixin, GBK bytes percent-encoded for Weibo and Renren, UTF-8 groups for
// Tencent, and left out for WeChat and Douban. The final empty return is reached only for a value
// outside the enum.
std::string Query(Fill fill, const std::string& title, const std::string& url) {
  switch (fill) {
    case Fill::kQZone:
      return "url=" + url + "&title=" + title;
    case Fill::kWeChat:
      return std::string("site=weixin&type=0&publisherUuid=") + kPublisherUuid + "&url=" + url;
    case Fill::kWeibo:
      return "url=" + url + "&title=" + PercentHighBytes(Utf8ToGbk(title)) + "&pic=";
    case Fill::kTencent:
      return "title=" + PercentUtf8Groups(title) + "&url=" + url + "&site=" + url + "&pic=";
    case Fill::kDouban:
      return "image=&href=" + url + "&name=&text=";
    case Fill::kRenren:
      return "link=" + url + "&title=" + PercentHighBytes(Utf8ToGbk(title));
    case Fill::kKaixin:
      return "rtitle=" + title + "&rurl=" + url + "&rcontent=" + url;
  }
  return {};
}

}  // namespace

// Bytes below 0x80, '&' and spaces included, are copied as they are, e.g. "a" 0xC4 0xE3 gives
// "a%C4%E3".
std::string PercentHighBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x80) AppendPercent(out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string PercentUtf8Groups(std::string_view text) {
  const std::string_view utf8 = text;
  std::string out;
  out.reserve(utf8.size() * 3);
  // A byte below 0x80 advances `i` by one. Any other byte encodes itself and up to two following
  // bytes, with the inner loop stopping at the end of the text. For example, "A" E4 B8 AD gives
  // "A%E4%B8%AD".
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < 3 && i < utf8.size(); ++k, ++i) AppendPercent(out, static_cast<unsigned char>(utf8[i]));
  }
  return out;
}

std::string ShareTitle(std::string_view displayName) {
  return "分享一款小软件：" + std::string(displayName) + " 批量下载图片相册很方便";
}

// Only '=' is escaped in the shared address, e.g. "a?b=c" becomes "a?b%3Dc"; every other character
// is copied unchanged.
std::string ShareAddress(std::string_view item, std::string_view title, std::string_view sharedAddress) {
  std::string url;
  for (char c : sharedAddress) {
    if (c == '=') url += "%3D";
    else url += c;
  }
  for (const ShareService& s : kServices) {
    if (item != s.item) continue;
    return std::string(s.base) + s.path + "?" + Query(s.fill, std::string(title), url);
  }
  return {};
}

// The help page's address is the one being shared.
std::string ShareAddressForProgram(const AppInfo& info, std::string_view item) {
  return ShareAddress(item, ShareTitle(info.displayName), info.helpUrl);
}

}  // namespace rivadov
