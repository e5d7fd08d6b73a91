// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of listed albums as the download would request them, without
// downloading anything: a script author's view of what onGetPhotos gives.
#pragma once

#include <vector>

#include "engine/album_records.h"

namespace rivadov {

class Engine;

struct AlbumPictures {
  AlbumPtr album;
  std::vector<PhotoPtr> pictures;  // in the order the script added them
};

// Calls the working script's onGetPhotos for each album (its number is its
// index + 1), as the download job does, and takes the pictures it added. No
// filter applies and no end hook runs; a failure of onGetPhotos is reported as
// in a download and the album keeps the pictures added before it. Without a
// script state every album has no pictures. On the calling thread.
std::vector<AlbumPictures> ListAlbumPictures(Engine& engine, const std::vector<AlbumPtr>& albums);

}  // namespace rivadov
