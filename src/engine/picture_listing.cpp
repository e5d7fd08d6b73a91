// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/picture_listing.h"

#include "engine/host_globals.h"

namespace rivadov {

std::vector<AlbumPictures> ListAlbumPictures(const std::vector<AlbumPtr>& albums) {
  std::vector<AlbumPictures> result;
  ScriptHost& host = GetScriptHost();
  for (const AlbumPtr& album : albums) {
    AlbumPictures entry{album, {}};
    {
      auto scriptLock = host.Lock();
      if (host.HasState()) {
        ClearPhotoList();
        host.CallGetPhotos(album->index + 1);
        entry.pictures = GetPhotoList().Snapshot();
        ClearPhotoList();
      }
    }
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace rivadov
