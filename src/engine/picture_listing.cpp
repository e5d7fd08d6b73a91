// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_listing.h"

#include "engine/engine.h"

namespace rivadov {

std::vector<AlbumPictures> ListAlbumPictures(Engine& engine, const std::vector<AlbumPtr>& albums) {
  std::vector<AlbumPictures> result;
  ScriptHost& host = engine.Scripts();
  PhotoList& photos = engine.Photos();
  for (const AlbumPtr& album : albums) {
    AlbumPictures entry{album, {}};
    {
      // The script lock is held across clearing, the call and the snapshot, so pictures from
      // another thread's call cannot mix into this album's list; it is released after each album.
      auto scriptLock = host.Lock();
      if (host.HasState()) {
        // Cleared before so earlier leftovers are not taken, and after so the shared list is left
        // empty.
        photos.Clear();
        host.CallGetPhotos(album->index + 1);
        entry.pictures = photos.Snapshot();
        photos.Clear();
      }
    }
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace rivadov
