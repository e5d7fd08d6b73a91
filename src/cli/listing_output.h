// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What "list" prints: the albums (and with --pictures each album's pictures) as
// a table or as JSON, and the same read back from JSON, so that a script test
// can compare a run with its expected output.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/album_records.h"
#include "engine/picture_listing.h"

namespace rivadov {
class LanguagePacks;
}

namespace rivadov::cli {

// Texts are UTF-8.
struct PictureLine {
  int number = 0;
  std::string name, address, fallback, date;
};

struct AlbumLine {
  int number = 0;
  std::string name;
  std::optional<int> count;  // none until the script gave a number
  std::string date, address, cover;
  // Whether the pictures are the largest versions found (true) or only the
  // page's previews (false); none when the script did not say.
  std::optional<bool> fullSize;
  // Read back from JSON: whether the album had the key at all (a recording
  // made before there was one says nothing of it).
  bool fullSizeGiven = true;
  std::vector<PictureLine> pictures;
};

// What was found of an album, in the language of the packs: "24 pictures,
// full size", "3 pictures, previews only", "24 pictures" (the script did not
// say), "-" (no count either). English without packs.
std::string FoundText(const LanguagePacks* lang, const AlbumLine& album);

std::vector<AlbumLine> AlbumLines(const std::vector<AlbumPtr>& albums);
std::vector<AlbumLine> AlbumLines(const std::vector<AlbumPictures>& albums);

// A JSON array of {number, name, count, fullsize (true, false, or null when
// the script did not say), date, address, cover}, with
// `pictures` ({number, name, address, fallback, date}) in each when asked.
std::string ListingJson(const std::vector<AlbumLine>& albums, bool pictures);
// One line per album: number, count, date, name, address, what was found
// (FoundText) (tabs); with pictures, one line for each below its album:
// "  ALBUM.N", name, date, address, fallback.
void PrintListingTable(const std::vector<AlbumLine>& albums, bool pictures, std::ostream& out,
                       const LanguagePacks* lang = nullptr);

// The albums of each input of a list file, under that input.
struct InputAlbumLines {
  std::string input;
  std::vector<AlbumLine> albums;
};
// A JSON array of {input, albums}, `albums` as ListingJson writes them.
std::string ListingJsonByInput(const std::vector<InputAlbumLines>& inputs, bool pictures);
// For each input a line "# INPUT", then its albums as PrintListingTable prints them.
void PrintListingTableByInput(const std::vector<InputAlbumLines>& inputs, bool pictures, std::ostream& out,
                              const LanguagePacks* lang = nullptr);

// Reads what ListingJson wrote (also as a person edited it). False with `error`
// when it is not such an array.
bool ParseListingJson(const std::string& utf8, std::vector<AlbumLine>& albums, std::string& error);

// Writes every occurrence of `folder` in the texts as `placeholder`: a fixture
// names the script folder (the guide's pictures live there) without naming
// the machine it was made on.
void ReplaceFolderText(std::vector<AlbumLine>& albums, const std::string& folder, const std::string& placeholder);

// The differences from `expected` to `actual` as lines a person reads: albums
// and pictures added, missing or changed (matched by address, else by name).
// Empty when they are the same.
std::vector<std::string> ListingDifferences(const std::vector<AlbumLine>& expected,
                                            const std::vector<AlbumLine>& actual);

}  // namespace rivadov::cli
