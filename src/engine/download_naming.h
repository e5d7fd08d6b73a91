// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the download job names album folders and picture files, and the date
// filter that skips old albums and pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/codepage.h"

namespace rivadov {

// The album folder under the run folder (ending with the separator): "n.name"
// with numbering on, "name" without; empty names fall back to the number. For
// the names of a UTF-8 script the name keeps every character but those of the
// file-name filter and control characters (a byte that is not UTF-8 becomes
// U+FFFD) and is cut to 255 bytes at a character boundary; only a path still
// too long for the system falls back to the number. For a GBK script's, long
// names fall back to the number, as they always did. Both fallbacks are
// followed by a unique text with numbering on. A name that is "."
// or ".." once filtered counts as empty: an album never names the run folder
// itself or its parent.
std::string AlbumFolderPath(const std::string& runFolder, int albumNumber, const std::string& albumName, bool numbered,
                            TextEncoding names = TextEncoding::kGbk);

// The sub-folder a script asked for (setsavepath) as one folder name: the
// file-name filter's result, or empty (no sub-folder) when that is "." or "..".
std::string RunSubFolderName(const std::string& requested);

// True when `path` lies inside `folder` (`folder` ends with the
// separator): it begins with the folder and what follows holds no empty, "."
// or ".." part. Nothing is created for a path that is not inside.
bool IsPathInside(const std::string& folder, const std::string& path);

// The picture's extension: from the last "." of the address (or of the fallback
// address when the address has none); ".jpg" when neither has one or the taken
// text is shorter than 3 or longer than 6 characters.
std::string PictureExtension(const std::string& url, const std::string& fallbackUrl);

// The picture's name as the naming step leaves it: the name after the file-name
// filter, with the extension appended unless the name already holds it. A
// UTF-8 script's name with %XX escapes (a part of an address) is
// percent-decoded first, and keeps its characters as for album folders.
std::string PictureBaseName(const std::string& pictureName, const std::string& extension,
                            TextEncoding names = TextEncoding::kGbk);
// A picture name with %XX escapes percent-decoded (a byte that is not UTF-8 then
// becomes U+FFFD); any other name as it is.
std::string PictureNameText(const std::string& name);

// The picture's file under the album folder F for picture number k.
// `fileExists` is asked only without numbering (an existing file is then not
// overwritten but the number name is used). A UTF-8 script's long name is cut
// at a character boundary keeping the extension; a GBK script's takes the number.
// A name the filter leaves nothing of takes the number as an empty one does.
std::string PictureTargetPath(const std::string& albumFolder, int pictureNumber, const std::string& pictureName,
                              const std::string& url, const std::string& fallbackUrl, bool numbered,
                              const std::function<bool(const std::string&)>& fileExists,
                              TextEncoding names = TextEncoding::kGbk);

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
                   const std::function<bool(const std::string&)>& fileExists, TextEncoding names = TextEncoding::kGbk);
  // The name of picture `k` once its bytes showed a format its name
  // `target` does not say: the target with `extension` in the place of its
  // own ("login.html" that is a GIF becomes "login.gif"), under the rules of
  // Take for a name that is too long, taken by the run or, without
  // numbering, there already.
  std::string TakeForFormat(const std::string& albumFolder, int pictureNumber, const std::string& target,
                            const std::string& extension, bool numbered,
                            const std::function<bool(const std::string&)>& fileExists);
  // The folder of an album named `albumName` when the naming rules gave it
  // `folder`: that folder unless another album name of this run has it
  // already, else the first free "folder-2", "folder-3"... (all ending with the
  // separator), so that two different names never share a folder.
  std::string AlbumFolder(const std::string& folder, const std::string& albumName);
  // The same, where a folder this run has not given yet is passed by too when
  // `elsewhere` says it belongs to another album (what was downloaded there
  // before came from another album's address).
  std::string AlbumFolder(const std::string& folder, const std::string& albumName,
                          const std::function<bool(const std::string&)>& elsewhere);
  // The next free name after `path` (a file another file has): "<stem>-2<ext>",
  // "<stem>-3<ext>"..., neither taken by this run nor there (`fileExists`),
  // taken for this run.
  std::string NextFree(const std::string& path, const std::function<bool(const std::string&)>& fileExists);
  // Marks a name as this run's own (a run that goes on after a stop).
  void Claim(const std::string& path) { taken_.insert(Key(path)); }
  bool Taken(const std::string& path) const { return taken_.count(Key(path)) != 0; }

 private:
  // A run of many thousands of pictures in folders with long names would hold
  // every path: a 64-bit hash of each is kept instead (two paths of one run
  // sharing one would only cost the second its name, never a file).
  static std::uint64_t Key(const std::string& path) { return std::hash<std::string>{}(path); }
  std::unordered_set<std::uint64_t> taken_;
  std::unordered_map<std::string, std::string> albumFolders_;  // folder -> the album name that has it
};

// A file path with `extension` (".gif") in the place of the extension of its
// last part: the text from that part's last "." when it is a word of letters
// and digits (up to 15: ".desktop" goes too), else nothing (the extension is
// appended).
std::string WithExtension(const std::string& path, const std::string& extension);

// True when a path component is too long for the file system: more than 255
// bytes once converted to the file-system encoding.
bool HasOverlongComponent(const std::string& path);

// The date filter's cut-off for `days` before `now`: "%Y-%m-%d 00:00:00" (local
// date) when the first date text holds "-", else decimal seconds.
std::string DateCutoff(std::int64_t now, int days, const std::string& firstDateText);

// True when the item passes: the cut-off compares smaller than the date text at
// the first differing byte over the shorter length. An empty cut-off passes all.
bool PassesDateFilter(const std::string& cutoff, const std::string& dateText);

}  // namespace rivadov
