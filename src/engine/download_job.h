// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The image download job: for every shown, checked album in shown order, asks
// the working script for its pictures, filters, names and stores them (or only
// collects their addresses), with pause, continue and stop.
#pragma once

#include <string>

#include "engine/album_port.h"
#include "engine/album_records.h"

namespace rivadov {

class Engine;

// kRefused: the picture is over the size cap; neither its fallback address nor
// another transfer is tried. kTooSmall: its header showed it below the minimum
// size (`minwidth`, `minheight`), so it was abandoned and not stored.
// kWriteFailed: its file could not be written here (no space, a read-only
// folder, no permission); the job stops. kSiteRefused: the site kept asking us
// to wait past the back-off bound (`maxbackoff`).
// kNotFinished: under way when the run was stopped (a quit, Ctrl-C, Stop);
// it waits for the run to go on.
enum class PictureOutcome {
  kDownloaded, kSkipped, kFailed, kRefused, kTooSmall, kWriteFailed, kSiteRefused, kBlocked, kNotFinished
};

// The file each album folder gets with the setting `manifest` on.
inline constexpr char kManifestName[] = "album.json";

// Starts the download worker: the start notice, the job, the end notice.
void BeginImageDownload(Engine& engine);
// The job, on the calling worker thread: one DownloadRun (download_job.cpp),
// with a step for each album, each picture and each picture's end.
void RunImageDownload(Engine& engine);
// One picture with the date filter, the pause after it and the transfer ladder.
PictureOutcome DownloadPicture(Engine& engine, const std::string& url, const std::string& dateText,
                               const std::string& target);
// The album's cover into a temporary file, on a worker of its own; the window is
// told (CoverReady) when it is stored.
void FetchAlbumCover(Engine& engine, const AlbumPtr& album);

// The run's totals for a status line, in the language of the packs: albums
// done of those ticked, pictures stored, bytes, speed, estimated time left.
std::string RunTotalsText(Engine& engine, const DownloadProgress& progress);

// The menu's download commands (any thread): pause, continue, stop.
void PauseDownload(Engine& engine);
void ContinueDownload(Engine& engine);
void StopDownload(Engine& engine);

}  // namespace rivadov
