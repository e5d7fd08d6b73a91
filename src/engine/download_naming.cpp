// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/download_naming.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "core/text_helpers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/unique.h"

namespace rivadov {

bool HasOverlongComponent(const std::string& path) {
  const std::string native = path;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (end - start > 255) return true;
    start = end + 1;
  }
  return false;
}

namespace {

// "." and ".." name the folder itself and its parent, never a new folder.
bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// A file-name component holds at most this many bytes; a whole path this many.
constexpr std::size_t kMaxComponentBytes = 255;
constexpr std::size_t kMaxPathBytes = 4095;

// The name as a file or folder name: the file-name filter's result, with each
// byte that is not UTF-8 as U+FFFD and without control characters.
std::string DiskName(const std::string& name, TextEncoding names) {
  // A page's control characters become spaces, never part of a name.
  if (names == TextEncoding::kGbk) return ProgramFileName(name);  // the names a GBK script always got
  return ProgramFileName(ToValidUtf8(name));
}

// `stem` + `tail` cut to at most kMaxComponentBytes: `stem` loses characters
// at its end, never a part of one; `tail` (an extension) stays whole.
std::string CutComponent(const std::string& stem, const std::string& tail) {
  if (stem.size() + tail.size() <= kMaxComponentBytes) return stem + tail;
  const std::size_t room = tail.size() < kMaxComponentBytes ? kMaxComponentBytes - tail.size() : 0;
  std::size_t keep = 0;
  while (keep < stem.size()) {
    const std::size_t n = CharLength(stem, keep);
    if (keep + n > room) break;
    keep += n;
  }
  return stem.substr(0, keep) + tail;
}

}  // namespace

std::string RunSubFolderName(const std::string& requested) {
  std::string name = ProgramFileName(requested);
  return IsDotName(name) ? std::string() : name;
}

bool IsPathInside(const std::string& folder, const std::string& path) {
  if (folder.empty() || folder.back() != kPathSeparator) return false;
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // The parts after the folder, split at the separator (in UTF-8 a "/" byte is
  // never part of a longer character); a folder path ends with one empty part.
  size_t start = folder.size();
  for (;;) {
    const size_t end = path.find(kPathSeparator, start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) return !IsDotName(part) && (!part.empty() || start > folder.size());
    if (part.empty() || IsDotName(part)) return false;
    start = end + 1;
  }
}

std::string AlbumFolderPath(const std::string& runFolder, int albumNumber, const std::string& albumName, bool numbered,
                            TextEncoding names) {
  const std::string nText = std::to_string(albumNumber);
  std::string name = DiskName(albumName, names);
  if (IsDotName(name)) name.clear();
  const bool gbk = names == TextEncoding::kGbk;
  auto pathOf = [&](const std::string& folderName) { return runFolder + folderName + kPathSeparator; };
  auto tooLong = [gbk](const std::string& path) {
    return path.size() > (gbk ? 258 : kMaxPathBytes) || HasOverlongComponent(path);
  };
  // A GBK script's long name falls back to the number, as it always did; a
  // UTF-8 script's is cut at a character boundary.
  auto cut = [gbk](const std::string& component) { return gbk ? component : CutComponent(component, ""); };
  if (numbered) {
    std::string path = pathOf(name.empty() ? nText : cut(nText + "." + name));
    if (tooLong(path)) path = pathOf(nText + NewUniqueText());
    return path;
  }
  name = cut(name);
  std::string path = pathOf(name);
  if (tooLong(path) || name.empty()) path = pathOf(nText);
  return path;
}

std::string PictureExtension(const std::string& url, const std::string& fallbackUrl) {
  std::string ext;
  size_t dot = url.rfind('.');
  if (dot != std::string::npos) {
    ext = url.substr(dot);
  } else {
    size_t fdot = fallbackUrl.rfind('.');
    if (fdot != std::string::npos) ext = fallbackUrl.substr(fdot);
  }
  if (ext.size() < 3 || ext.size() > 6) ext = ".jpg";
  // An extension is a file-name part: what the file system cannot hold goes.
  std::string clean = ProgramFileName(ext);
  if (clean.size() < 2 || clean[0] != '.') clean = ".jpg";
  return clean;
}

std::string PictureBaseName(const std::string& pictureName, const std::string& extension, TextEncoding names) {
  std::string base = names == TextEncoding::kGbk ? ProgramFileName(pictureName)
                                                 : DiskName(PictureNameText(pictureName), names);
  if (base.find(extension) == std::string::npos) base += extension;
  return base;
}

std::string PictureNameText(const std::string& name) {
  // Only a name with an escape is taken for a part of an address.
  bool escaped = false;
  for (std::size_t i = 0; i + 2 < name.size() && !escaped; ++i)
    escaped = name[i] == '%' && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
              std::isxdigit(static_cast<unsigned char>(name[i + 2]));
  if (!escaped) return name;
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return ToValidUtf8(out);
}

std::string PictureTargetPath(const std::string& folder, int pictureNumber, const std::string& pictureName,
                              const std::string& url, const std::string& fallbackUrl, bool numbered,
                              const std::function<bool(const std::string&)>& fileExists, TextEncoding names) {
  const std::string kText = std::to_string(pictureNumber);
  const std::string ext = PictureExtension(url, fallbackUrl);
  const std::string base = PictureBaseName(pictureName, ext, names);
  // A name of which the filter leaves nothing is no name: the picture takes
  // its number, never a bare extension (a hidden file such as ".jpg").
  const bool unnamed = pictureName.empty() || base == ext;
  const bool gbk = names == TextEncoding::kGbk;
  auto tooLong = [gbk](const std::string& path, size_t limit) {
    return path.size() > (gbk ? limit : kMaxPathBytes) || HasOverlongComponent(path);
  };
  // A UTF-8 script's long name is cut at a character boundary, keeping the
  // extension; a GBK script's falls back to the number, as it always did.
  const bool hasExt = base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0;
  auto cut = [&](const std::string& name) {
    if (gbk) return name;
    return hasExt ? CutComponent(name.substr(0, name.size() - ext.size()), ext) : CutComponent(name, "");
  };
  if (!numbered) {
    std::string target = unnamed ? folder + kText + base : folder + cut(base);
    if (tooLong(target, 260) || fileExists(target)) target = folder + kText + ext;
    return target;
  }
  std::string target = unnamed ? folder + kText + base : folder + cut(kText + "." + base);
  if (tooLong(target, 258)) target = folder + kText + ext;
  return target;
}

std::string RunNames::Take(const std::string& folder, int pictureNumber, const std::string& pictureName,
                           const std::string& url, const std::string& fallbackUrl, bool numbered,
                           const std::function<bool(const std::string&)>& fileExists, TextEncoding names) {
  // A name this run gave already counts as an existing file, so the rules turn
  // to the number name as they would for a file found on disk.
  std::string target = PictureTargetPath(folder, pictureNumber, pictureName, url, fallbackUrl, numbered,
                                         [&](const std::string& path) { return Taken(path) || fileExists(path); }, names);
  if (Taken(target)) {
    const std::string stem = folder + std::to_string(pictureNumber) + "-";
    const std::string ext = PictureExtension(url, fallbackUrl);
    for (int n = 2;; ++n) {
      target = stem + std::to_string(n) + ext;
      if (!Taken(target) && !fileExists(target)) break;
    }
  }
  taken_.insert(Key(target));
  return target;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.rfind(kPathSeparator);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > start && path.size() - dot <= 16) {
    bool word = path.size() - dot > 1;
    for (size_t i = dot + 1; i < path.size(); ++i)
      word = word && std::isalnum(static_cast<unsigned char>(path[i]));
    if (word) return path.substr(0, dot) + extension;
  }
  return path + extension;
}

std::string RunNames::TakeForFormat(const std::string& folder, int pictureNumber, const std::string& target,
                                    const std::string& extension, bool numbered,
                                    const std::function<bool(const std::string&)>& fileExists) {
  std::string name = WithExtension(target, extension);
  if (name == target) return target;
  // As Take: without numbering a file that was there is not overwritten but
  // the number name is used; with it, it is overwritten.
  const bool tooLong = name.size() > 260 || HasOverlongComponent(name);
  if (tooLong || Taken(name) || (!numbered && fileExists(name))) name = folder + std::to_string(pictureNumber) + extension;
  if (Taken(name)) {
    const std::string stem = folder + std::to_string(pictureNumber) + "-";
    for (int n = 2;; ++n) {
      name = stem + std::to_string(n) + extension;
      if (!Taken(name) && !fileExists(name)) break;
    }
  }
  taken_.insert(Key(name));
  return name;
}

std::string RunNames::AlbumFolder(const std::string& folder, const std::string& albumName) {
  return AlbumFolder(folder, albumName, nullptr);
}

std::string RunNames::AlbumFolder(const std::string& folder, const std::string& albumName,
                                  const std::function<bool(const std::string&)>& elsewhere) {
  std::string candidate = folder;
  const std::string stem = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
  for (int n = 2;; ++n) {
    const auto it = albumFolders_.find(candidate);
    if (it != albumFolders_.end() && it->second == albumName) return candidate;
    if (it == albumFolders_.end() && (!elsewhere || !elsewhere(candidate))) {
      albumFolders_.emplace(candidate, albumName);
      return candidate;
    }
    candidate = stem + "-" + std::to_string(n) + kPathSeparator;
  }
}

std::string RunNames::NextFree(const std::string& path, const std::function<bool(const std::string&)>& fileExists) {
  const size_t slash = path.rfind(kPathSeparator);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) dot = path.size();
  const std::string stem = path.substr(0, dot), ext = path.substr(dot);
  for (int n = 2;; ++n) {
    std::string name = stem + "-" + std::to_string(n) + ext;
    if (Taken(name) || fileExists(name)) continue;
    taken_.insert(Key(name));
    return name;
  }
}

std::string DateCutoff(std::int64_t now, int days, const std::string& firstDateText) {
  const std::int64_t t = now - static_cast<std::int64_t>(days) * 86400;
  if (firstDateText.find('-') != std::string::npos) {
    const std::optional<std::tm> local = LocalTime(static_cast<std::time_t>(t));
    if (!local) return {};
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d 00:00:00", &*local) == 0) return {};
    return buf;
  }
  return std::to_string(t);
}

bool PassesDateFilter(const std::string& cutoff, const std::string& dateText) {
  if (cutoff.empty()) return true;
  const size_t n = std::min(cutoff.size(), dateText.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(cutoff[i]), d = static_cast<unsigned char>(dateText[i]);
    if (c != d) return c < d;
  }
  return false;  // all compared bytes equal: skipped
}

}  // namespace rivadov
