// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's share of the window's handlers for the job notices. Every window
// port calls these from its handler (on the window thread in the desktop
// program), then does what only it can (buttons, tiles).
#pragma once

#include <string>

namespace rivadov {

class Engine;

// A listing starts: the Album list and its view are emptied, the listing-running flag
// set, the job's input added to the Input history and saved, the date cut-offs
// emptied, the start time taken.
void HandleListingStarted(Engine& engine);
// Whose words a listing that found nothing is reported in: the window's
// (check the input, or log in on the Login page), or the command line's, which
// name the input and why nothing was found where that is known.
enum class ListingWords { kWindow, kCommandLine };
// A listing ended: the count (or "no album") report with the elapsed time, or for a
// listing the user stopped the "listing stopped" report with the count, the
// flag cleared, the script's OnGetAlbumEnd run.
void HandleListingEnded(Engine& engine, ListingWords words = ListingWords::kWindow);
// An input that looks like a web address typed without its scheme
// ("shop.example/a", "127.0.0.1:9/x", "localhost:8080"): that address with
// "http://" in front; empty for anything else.
std::string AddressWithoutScheme(const std::string& input);
// A download starts: the photo list emptied, the resume event set, the date cut-offs
// emptied, the transfer mode chosen from downmode, the start time taken.
void HandleDownloadStarted(Engine& engine);
// A download ended: the download state back to running, the resume event set, the
// script's OnAlbumsDownEnd run.
void HandleDownloadEnded(Engine& engine);

// Whether StartGetAlbum or StartDownAlbum may start its job now: no listing,
// download or batch runs and the user has not stopped the job. A job a script
// starts (from an end hook, say) waits to enter the script until the starting
// call has left it.
bool ScriptMayStartJob(Engine& engine);
// What a window does for StartGetAlbum and StartDownAlbum: the check above (and
// for a download, albums to download), then the job with the job's input,
// parameters and album limit. False when refused.
bool StartListingForScript(Engine& engine);
bool StartDownloadForScript(Engine& engine);

}  // namespace rivadov
