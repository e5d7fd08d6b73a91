// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/update_description.h"

#include <cstdlib>

#include "core/text_helpers.h"
#include "platform/files.h"

namespace rivadov {
namespace {

// The text after `tag` up to the next `end`, when the tag occurs.
bool ElementText(const std::string& text, const std::string& tag, const char* end, std::string& out) {
  // Only the first occurrence of the tag counts; with no end marker after it, the text runs to the
  // end.
  size_t start = text.find(tag);
  if (start == std::string::npos) return false;
  start += tag.size();
  size_t stop = text.find(end, start);
  // "<name>Foo</name>" with end "</" gives "Foo".
  out = text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
  return true;
}

// The value of `name="..."` at or after `from` inside [0, limit): the value and
// the position of its closing quote (npos when absent).
bool AttributeValue(const std::string& block, const std::string& name, size_t from, std::string& value,
                    size_t& closing) {
  const std::string marker = name + "=\"";
  size_t at = block.find(marker, from);
  if (at == std::string::npos) return false;
  size_t start = at + marker.size();
  // Without a closing quote, the value runs to the end of the block and closing is npos.
  closing = block.find('"', start);
  value = block.substr(start, closing == std::string::npos ? std::string::npos : closing - start);
  return true;
}

}  // namespace

bool IsPlainFileNamePart(const std::string& text) {
  // ".." is refused anywhere in the text, so "a..b" fails as well.
  if (text.empty() || text.find("..") != std::string::npos) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

bool IsUpdateDescription(const std::string& text) {
  // Page markers are looked for only in the first 4096 bytes, folded to lower case.
  std::string lower = text.substr(0, 4096);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* page : {"<html", "<!doctype", "<body", "<head>", "<title"})
    if (lower.find(page) != std::string::npos) return false;
  // A scripts block must close, or a cut answer would read as an empty list.
  if (const size_t block = text.find("<scripts"); block != std::string::npos)
    return text.find("</scripts", block) != std::string::npos;
  // These elements are matched with case, unlike the page markers above.
  for (const char* element : {"<version>", "<name>", "<news>", "<downurl>", "<downurl2>", "<help>", "<bbs>", "<ad>",
                              "<mailme>", "<planb>"})
    if (text.find(element) != std::string::npos) return true;
  return false;
}

void ParseUpdateDescription(const std::string& text, UpdateDescription& d) {
  d.scripts.clear();
  std::string planb;
  // The end marker is "<", so any tag after the number stops it; any nonzero number gives 1, and
  // text atoi cannot read gives 0.
  if (ElementText(text, "<planb>", "<", planb)) d.planB = std::atoi(TrimText(planb).c_str()) != 0 ? 1 : 0;
  const std::pair<const char*, std::string*> fields[] = {
      {"<name>", &d.name},       {"<version>", &d.version}, {"<downurl>", &d.downloadUrl},
      {"<downurl2>", &d.downloadUrl2}, {"<help>", &d.helpUrl}, {"<bbs>", &d.homeUrl},
      {"<news>", &d.news},       {"<ad>", &d.promotionListUrl}, {"<mailme>", &d.mailUrl},
  };
  // Missing elements leave their field unchanged; the values found are not trimmed.
  for (const auto& [tag, field] : fields) ElementText(text, tag, "</", *field);

  size_t blockStart = text.find("<scripts");
  if (blockStart == std::string::npos) return;
  size_t blockEnd = text.find("</scripts", blockStart);
  // Without a closing tag, the block runs to the end of the text.
  const std::string block = text.substr(blockStart, blockEnd == std::string::npos ? std::string::npos : blockEnd - blockStart);
  d.hasScriptsBlock = true;

  // Without a path attribute the default ".\\" ends up as "." followed by kPathSeparator.
  std::string path = ".\\";
  size_t pathClose = std::string::npos;
  const bool hasPath = AttributeValue(block, "path", 0, path, pathClose);
  path = TrimText(path);
  for (char& c : path)
    if (c == '/' || c == '\\') c = kPathSeparator;
  // The path always ends in one separator: "scripts" gets one added, and an empty path becomes
  // just the separator.
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
  d.scriptsPath = path;

  std::string ext = ".txt";
  size_t extClose = std::string::npos;
  const bool hasExt = AttributeValue(block, "ext", 0, ext, extClose);
  d.scriptExt = TrimText(ext);

  // root is searched only after the closing quote of ext, or of path when ext is absent, so a root
  // placed before them is not found; an unclosed ext or path skips it.
  size_t rootFrom = hasExt ? extClose : (hasPath ? pathClose : 0);
  std::string root;
  size_t rootClose = std::string::npos;
  if (rootFrom != std::string::npos && AttributeValue(block, "root", rootFrom, root, rootClose)) d.root = TrimText(root);
  std::string root2;
  size_t root2Close = std::string::npos;
  // root2 is read only after a root that has a closing quote.
  if (rootClose != std::string::npos && AttributeValue(block, "root2", rootClose, root2, root2Close))
    d.root2 = TrimText(root2);

  size_t pos = 0;
  for (;;) {
    size_t entry = block.find("<script", pos);
    // "<scripts" itself is the block's opening tag, not an entry.
    while (entry != std::string::npos && block.compare(entry, 8, "<scripts") == 0) entry = block.find("<script", entry + 1);
    if (entry == std::string::npos) break;
    UpdateDescription::ServedScript served;
    size_t nameClose;
    // An entry without a name attribute ends the list.
    if (!AttributeValue(block, "name", entry, served.entry.name, nameClose)) break;
    const size_t nameMarker = block.find("name=\"", entry);
    size_t descClose = std::string::npos;
    // Without desc, the description copies the name, and ver is searched after the name.
    if (!AttributeValue(block, "desc", nameMarker, served.entry.desc, descClose)) {
      served.entry.desc = served.entry.name;
      descClose = nameClose;
    }
    size_t verClose = std::string::npos;
    size_t verFrom = descClose == std::string::npos ? block.size() : descClose;
    AttributeValue(block, "ver", verFrom, served.entry.ver, verClose);
    size_t shaClose = std::string::npos;
    // The digest belongs to this entry only when it stands before the next entry.
    size_t nextEntry = block.find("<script", entry + 1);
    std::string sha;
    if (AttributeValue(block, "sha256", entry, sha, shaClose) && (nextEntry == std::string::npos || shaClose < nextEntry))
      served.sha256 = TrimText(sha);
    size_t encodingClose = std::string::npos;
    std::string encoding;
    if (AttributeValue(block, "encoding", entry, encoding, encodingClose) &&
        (nextEntry == std::string::npos || encodingClose < nextEntry) && EqualsIgnoringAsciiCase(TrimText(encoding), "utf-8"))
      served.entry.encoding = "utf-8";
    // With name "abc", ext ".txt" and root "R/", fileName is "abc.txt" and rootUrl is "R/abc.txt".
    served.entry.fileName = served.entry.name + d.scriptExt;
    served.entry.rootUrl = d.root + served.entry.fileName;
    served.entry.root2Url = d.root2 + served.entry.fileName;
    d.scripts.push_back(std::move(served));
    // The next search starts at ver's closing quote; an entry whose ver is missing or unclosed is
    // kept, but the list ends with it.
    if (verClose == std::string::npos) break;
    pos = verClose;
  }
}

std::vector<std::pair<std::string, std::string>> ParsePromotionList(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> list;
  size_t pos = 0;
  for (;;) {
    // Each pair needs <name> and then <url> before its "</ad>"; the first entry that fails ends
    // the list, and the pairs already read are kept.
    size_t open = text.find("<ad>", pos);
    if (open == std::string::npos) break;
    size_t close = text.find("</ad>", open);
    if (close == std::string::npos) break;
    size_t nameStart = text.find("<name>", open);
    size_t nameEnd = nameStart == std::string::npos ? std::string::npos : text.find("</name>", nameStart);
    if (nameEnd == std::string::npos || nameEnd > close) break;
    size_t urlStart = text.find("<url>", nameEnd);
    size_t urlEnd = urlStart == std::string::npos ? std::string::npos : text.find("</url>", urlStart);
    if (urlEnd == std::string::npos || urlEnd > close) break;
    // 6 and 5 are the lengths of "<name>" and "<url>".
    list.emplace_back(text.substr(nameStart + 6, nameEnd - nameStart - 6), text.substr(urlStart + 5, urlEnd - urlStart - 5));
    // 5 is the length of "</ad>".
    pos = close + 5;
  }
  return list;
}

}  // namespace rivadov
