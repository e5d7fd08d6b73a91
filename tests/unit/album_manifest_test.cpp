// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/album_manifest.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// A stored picture writes its file name and byte count. A failed one writes a null file, 0 bytes
// in place of the 99 it holds, and a "reason" key. The quotes inside the name come out escaped,
// and the state strings come from JournalStateName.
TEST(AlbumManifestTest, StoredPicturesNameTheirFileOthersTheirReason) {
  ManifestAlbum album{"Sea \"blue\"", "http://shop/a/1", "2020-01-02", "2026-12-14 10:00:00", {}};
  album.pictures.push_back({"1.jpg", "http://img/1.jpg", JournalState::kStored, "", 1234});
  album.pictures.push_back({"2.jpg", "http://img/2.jpg", JournalState::kFailed, "refused", 99});
  EXPECT_EQ(ManifestText(album),
            "{\n  \"name\": \"Sea \\\"blue\\\"\",\n  \"address\": \"http://shop/a/1\",\n"
            "  \"date\": \"2020-01-02\",\n  \"written\": \"2026-12-14 10:00:00\",\n  \"pictures\": [\n"
            "    {\"file\": \"1.jpg\", \"address\": \"http://img/1.jpg\", \"bytes\": 1234, \"state\": \"" +
                std::string(JournalStateName(JournalState::kStored)) +
                "\"},\n"
                "    {\"file\": null, \"address\": \"http://img/2.jpg\", \"bytes\": 0, \"state\": \"" +
                JournalStateName(JournalState::kFailed) + "\", \"reason\": \"refused\"}\n  ]\n}\n");
  // A default album still writes every key, each with an empty string, and an empty pictures
  // array.
  EXPECT_EQ(ManifestText(ManifestAlbum{}),
            "{\n  \"name\": \"\",\n  \"address\": \"\",\n  \"date\": \"\",\n  \"written\": \"\",\n"
            "  \"pictures\": []\n}\n");
}

// ManifestAddress reads the address from the text that ManifestText writes. It gives a value only
// when the text is a JSON object whose "address" is a string. A number in that key, a missing key,
// an array, non-JSON text or empty text all give nullopt.
TEST(AlbumManifestTest, TheAddressIsReadBackFromAManifestOnly) {
  ManifestAlbum album;
  album.address = "http://shop/a/7";
  EXPECT_EQ(ManifestAddress(ManifestText(album)), "http://shop/a/7");
  const struct {
    const char* text;
    std::optional<std::string> address;
  } cases[] = {
      {"{\"address\": \"x\"}", "x"},
      {"{\"address\": 7}", std::nullopt},
      {"{\"name\": \"x\"}", std::nullopt},
      {"[\"address\"]", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ManifestAddress(c.text), c.address) << c.text;
}

}  // namespace
}  // namespace rivadov
