// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the download job names album folders and picture files, and the date
// filter that skips old albums and pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

namespace rivadov {

// The album folder under the run folder (ANSI, ending with the separator):
// "n.name" with numbering on, "name" without; long or empty names fall back to
// the number (followed by a unique text with numbering on). A name that is "."
// or ".." once filtered counts as empty: an album never names the run folder
// itself or its parent.
std::string AlbumFolderPath(const std::string& runFolder, int albumNumber, const std::string& albumName, bool numbered);

// The sub-folder a script asked for (setsavepath) as one folder name: the
// file-name filter's result, or empty (no sub-folder) when that is "." or "..".
std::string RunSubFolderName(const std::string& requested);

// True when `path` lies inside `folder` (both ANSI; `folder` ends with the
// separator): it begins with the folder and what follows holds no empty, "."
// or ".." part. Nothing is created for a path that is not inside.
bool IsPathInside(const std::string& folder, const std::string& path);

// The picture's extension: from the last "." of the address (or of the fallback
// address when the address has none); ".jpg" when neither has one or the taken
// text is shorter than 3 or longer than 6 characters.
std::string PictureExtension(const std::string& url, const std::string& fallbackUrl);

// The picture's name as the naming step leaves it: the name after the file-name
// filter, with the extension appended unless the name already holds it.
std::string PictureBaseName(const std::string& pictureName, const std::string& extension);

// The picture's file under the album folder F for picture number k.
// `fileExists` is asked only without numbering (an existing file is then not
// overwritten but the number name is used).
std::string PictureTargetPath(const std::string& albumFolder, int pictureNumber, const std::string& pictureName,
                              const std::string& url, const std::string& fallbackUrl, bool numbered,
                              const std::function<bool(const std::string&)>& fileExists);

// The names one run has given its pictures. Two pictures of a run never end
// under the same name: when the name the rules give and the number name
// "<k><ext>" are both taken by this run, the picture is stored as the next free
// "<k>-2<ext>", "<k>-3<ext>"... A file that was there before the run is treated
// as the naming rules say (kept without numbering, replaced with it).
class RunNames {
 public:
  // Decides and takes the name of picture `k`; `fileExists` as above.
  std::string Take(const std::string& albumFolder, int pictureNumber, const std::string& pictureName,
                   const std::string& url, const std::string& fallbackUrl, bool numbered,
                   const std::function<bool(const std::string&)>& fileExists);
  // The name of picture `k` once its bytes showed a format its name
  // `target` does not say: the target with `extension` in the place of its
  // own ("login.html" that is a GIF becomes "login.gif"), under the rules of
  // Take for a name that is too long, taken by the run or, without
  // numbering, there already.
  std::string TakeForFormat(const std::string& albumFolder, int pictureNumber, const std::string& target,
                            const std::string& extension, bool numbered,
                            const std::function<bool(const std::string&)>& fileExists);
  // Marks a name as this run's own (a run that goes on after a stop).
  void Claim(const std::string& path) { taken_.insert(Key(path)); }
  bool Taken(const std::string& path) const { return taken_.count(Key(path)) != 0; }

 private:
  // A run of many thousands of pictures in folders with long names would hold
  // every path: a 64-bit hash of each is kept instead (two paths of one run
  // sharing one would only cost the second its name, never a file).
  static std::uint64_t Key(const std::string& path) { return std::hash<std::string>{}(path); }
  std::unordered_set<std::uint64_t> taken_;
};

// A file path with `extension` (".gif") in the place of the extension of its
// last part: the text from that part's last "." when it is a word of letters
// and digits (up to 15: ".desktop" goes too), else nothing (the extension is
// appended).
std::string WithExtension(const std::string& path, const std::string& extension);

// True when a path component is too long for the file system: more than 255
// bytes once converted to the file-system encoding.
bool HasOverlongComponent(const std::string& ansiPath);

// The date filter's cut-off for `days` before `now`: "%Y-%m-%d 00:00:00" (local
// date) when the first date text holds "-", else decimal seconds.
std::string DateCutoff(std::int64_t now, int days, const std::string& firstDateText);

// True when the item passes: the cut-off compares smaller than the date text at
// the first differing byte over the shorter length. An empty cut-off passes all.
bool PassesDateFilter(const std::string& cutoff, const std::string& dateText);

}  // namespace rivadov
