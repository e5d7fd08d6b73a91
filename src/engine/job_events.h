// The engine's share of the window's handlers for the job notices. Every window
// port calls these from its handler (on the window thread in the desktop
// program), then does what only it can (buttons, tiles).
#pragma once

namespace rivadov {

// WM_USER+10: the Album list and its view are emptied, the listing-running flag
// set, the job's input added to the Input history and saved, the date cut-offs
// emptied, the start time taken.
void HandleListingStarted();
// WM_USER+11: the count (or "no album") report with the elapsed time, the flag
// cleared, the script's OnGetAlbumEnd run.
void HandleListingEnded();
// WM_USER+12: the photo list emptied, the resume event set, the date cut-offs
// emptied, the transfer mode chosen from downmode, the start time taken.
void HandleDownloadStarted();
// WM_USER+13: the download state back to running, the resume event set, the
// script's OnAlbumsDownEnd run.
void HandleDownloadEnded();

}  // namespace rivadov
