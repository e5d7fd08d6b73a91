// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The share menu's addresses: each item opens a sharing service's page with the
// program's title and the help page's address filled in.
#pragma once

#include <string>
#include <string_view>

namespace rivadov {

// "%XX" (capital hexadecimal) for every byte of 0x80 or more; other bytes kept.
std::string PercentHighBytes(std::string_view bytes);
// The text as percent-encoded UTF-8; every byte of 0x80 or more
// starts a group of three bytes (a Chinese character), each written as "%XX".
// A group never reaches past the end of the text.
std::string PercentUtf8Groups(std::string_view text);

// The shared title: "分享一款小软件：<name> 批量下载图片相册很方便".
std::string ShareTitle(std::string_view displayName);

// The address of the sharing service of the share menu's item (`menuShare2QZ`
// and the six others) for the title and the shared address ("=" in the shared
// address becomes "%3D"; Weibo and Renren get the title's GBK bytes
// percent-encoded, as they read it). Empty for any other name.
std::string ShareAddress(std::string_view item, std::string_view title, std::string_view sharedAddress);

struct AppInfo;
// The same with the program's own title and help page address.
std::string ShareAddressForProgram(const AppInfo& info, std::string_view item);

}  // namespace rivadov
