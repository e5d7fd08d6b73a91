// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The last word of a download run: one error when a folder could not take
// files, "nothing ticked", "nothing taken", a stopped text, or the finished
// text with the counts (and why nothing was stored, when nothing was there to
// store), and the folder to open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture_reasons.h"

namespace rivadov {

class Engine;
class FramePort;
class AlbumPort;

// The pictures kept out by the size settings: the largest size measured (by
// area), and whether every measured one had that size.
struct SmallPictures {
  int width = 0, height = 0;
  bool allSame = true;
  void Add(int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (width > 0 && (w != width || h != height)) allSame = false;
    if (static_cast<std::int64_t>(w) * h > static_cast<std::int64_t>(width) * height) width = w, height = h;
  }
};

// What the run's end is told from.
struct DownloadEnd {
  bool batch = false;
  bool watched = false;  // a watch's run: no folder is opened at the end
  std::optional<std::string> writeFailure;  // the run's write failure, as said
  bool albumChecked = false;                 // an album was ticked
  bool albumTaken = false;                   // a ticked album passed the date filter
  bool stopped = false;                      // the download or the job was stopped
  RunCounts counts;
  std::vector<std::string> exportFiles;  // the address files written (exporturl)
  std::string folderToOpen;
  SmallPictures small;
  int fullSizeAlbums = 0, previewAlbums = 0;  // taken albums whose script said what their pictures are
  // Removes the run folder when the run made it and it stayed empty; called
  // once on every way out, before the finished text.
  std::function<void()> removeEmptyRunFolder;
};

void ReportDownloadEnd(Engine& engine, FramePort& frame, AlbumPort& albums, const DownloadEnd& end);

// Why a run that stored nothing had nothing to store, in the language of the
// packs: no picture at all, or only pictures below the size settings (the
// albums' scripts said they are previews, or said nothing). Empty when
// something else kept the pictures out (failures, the date filter, pictures
// already there): those are said by the counts.
std::string NothingFoundText(const Engine& engine, const DownloadEnd& end);

}  // namespace rivadov
