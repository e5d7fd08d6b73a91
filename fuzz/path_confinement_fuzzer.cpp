// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Names from pages (album names, picture names, the sub-folder a script asks
// for) made into paths: whatever the bytes, the file-name filter leaves one
// name, and the album folder and the picture's file always lie inside the
// picture folder. Input: a flag byte (numbering, picture number), then the
// sub-folder, the album name, the picture name and its address, split at NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "engine/download_naming.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool numbered = (data[0] & 1) != 0;
  const int number = 1 + (data[0] >> 1);
  std::vector<std::string> parts(4);
  size_t part = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part + 1 < parts.size()) ++part;
    else parts[part] += static_cast<char>(data[i]);
  }
  const std::string& subFolder = parts[0];
  const std::string& albumName = parts[1];
  const std::string& pictureName = parts[2];
  const std::string& url = parts[3];

  const std::string filtered = rivadov::FilterInvalidFileName(albumName);
  FUZZ_CHECK(filtered.find('/') == std::string::npos);

  const std::string pictures = "/pics/";
  const std::string sub = rivadov::RunSubFolderName(subFolder);
  FUZZ_CHECK(sub.find('/') == std::string::npos && sub != "." && sub != "..");
  const std::string runFolder = sub.empty() ? pictures : pictures + sub + "/";
  FUZZ_CHECK(runFolder == pictures || rivadov::IsPathInside(pictures, runFolder));

  const std::string album = rivadov::AlbumFolderPath(runFolder, number, albumName, numbered);
  FUZZ_CHECK(rivadov::IsPathInside(runFolder, album));
  FUZZ_CHECK(rivadov::IsPathInside(pictures, album));
  FUZZ_CHECK(!album.empty() && album.back() == '/');

  rivadov::RunNames names;
  for (int k = number; k < number + 3; ++k) {
    const std::string target =
        names.Take(album, k, pictureName, url, "", numbered, [](const std::string&) { return false; });
    FUZZ_CHECK(rivadov::IsPathInside(album, target));
    FUZZ_CHECK(target.back() != '/');
    FUZZ_CHECK(target.find('/', album.size()) == std::string::npos);
  }
  return 0;
}
