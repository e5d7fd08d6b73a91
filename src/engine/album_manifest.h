// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// An album folder's manifest ("album.json"): the album and what became of
// each of its pictures. The download writes it when the `manifest` setting is
// on; a later run reads back the address it names to know whose folder it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_journal.h"

namespace rivadov {

// One picture's line: the file it was stored as (the name within the folder),
// its address, and what became of it.
struct ManifestPicture {
  std::string file;
  std::string address;
  JournalState state = JournalState::kWaiting;
  std::string reason;  // why it was not stored (empty: none given)
  std::uint64_t bytes = 0;
};

struct ManifestAlbum {
  std::string name, address, dateText;
  std::string written;  // local time "%Y-%m-%d %H:%M:%S" (empty when unknown)
  std::vector<ManifestPicture> pictures;
};

// The manifest's text. A picture not stored has a null file and no bytes.
std::string ManifestText(const ManifestAlbum& album);

// The album address a manifest's text names; nothing when it is no manifest
// or names none.
std::optional<std::string> ManifestAddress(const std::string& text);

}  // namespace rivadov
