// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/album_records.h"

#include <gtest/gtest.h>

#include "core/lang_text.h"
#include "engine/engine_state.h"
#include "engine/run_journal.h"
#include "platform/message_box.h"
#include "support/engine_fixture.h"

namespace rivadov {
namespace {

using Names = std::vector<std::string>;

class AlbumRecordsTest : public test::EngineTest {
 protected:
  // Add fills name, count and date. countText is the integer part of the count, so 5 becomes "5",
  // and a missing count leaves countText empty.
  void Add(const std::string& name, std::optional<double> count, const std::string& date = "") {
    AlbumValues v;
    v.name = name;
    v.count = count;
    if (count) v.countText = std::to_string(static_cast<int>(*count));
    v.dateText = date;
    AddAlbumRecord(*engine_, v);
  }
  // Shown lists only the names in the shown view, which filtering can narrow. AlbumNames covers
  // the full list.
  Names Shown() {
    Names names;
    for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) names.push_back(a->name);
    return names;
  }
};

TEST_F(AlbumRecordsTest, TheAlbumLimitStopsTheFourthOfThree) {
  // With a limit of 3, the fourth add returns false and neither the full list nor the shown list
  // grows.
  engine_->State().albumLimit = 3;
  for (int i = 0; i < 3; ++i) {
    AlbumValues v;
    v.name = "a" + std::to_string(i);
    EXPECT_TRUE(AddAlbumRecord(*engine_, v));
  }
  AlbumValues fourth;
  fourth.name = "a3";
  EXPECT_FALSE(AddAlbumRecord(*engine_, fourth));
  EXPECT_EQ(AlbumNames(), (Names{"a0", "a1", "a2"}));
  EXPECT_EQ(engine_->ShownAlbums().Size(), 3u);
  // A limit of zero or below removes the cap. The list is cleared before each round so the five
  // adds count from zero.
  for (int limit : {0, -2}) {  // no limit
    ClearAlbumList(*engine_);
    engine_->State().albumLimit = limit;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(AddAlbumRecord(*engine_, AlbumValues{}));
    EXPECT_EQ(engine_->Albums().Size(), 5u);
  }
}

TEST_F(AlbumRecordsTest, FieldsAreFilledTrimmedAndDecoded) {
  AlbumValues v;
  v.kept.text1 = "one";
  // The name is trimmed of its spaces and tab, then &amp; and &lt; are decoded, giving "Tom &
  // Jerry <3".
  v.name = "  Tom &amp; Jerry &lt;3 \t";
  v.address = "http://shop/album/1";
  v.coverUrl = "http://img/c.jpg";
  // photoCount takes the truncated count, so 12.9 becomes 12, while photoCountText keeps "12.9".
  // number10 is truncated toward zero as well: -3.7 becomes -3.
  v.count = 12.9;
  v.countText = "12.9";
  v.kept.text6 = "  six  ";
  v.kept.text7 = " seven ";
  v.kept.text8 = "eight";
  v.dateText = "2018-09-01 10:00:00";
  v.kept.number10 = -3.7;
  ASSERT_TRUE(AddAlbumRecord(*engine_, v));
  // This empty record gets index 1 and photoCount -1 for an unknown count.
  ASSERT_TRUE(AddAlbumRecord(*engine_, AlbumValues{}));
  auto albums = engine_->Albums().Snapshot();
  const AlbumRecord& a = *albums[0];
  // A newly added record starts with filled at 1 and checked true.
  EXPECT_EQ(a.filled, 1);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.name, "Tom & Jerry <3");
  EXPECT_EQ(a.photoCount, 12);
  EXPECT_EQ(a.photoCountText, "12.9");
  EXPECT_EQ(a.kept.text6, "six");
  EXPECT_EQ(a.kept.text7, " seven ");  // only name and text6 are trimmed
  EXPECT_EQ(a.kept.number10, -3);
  EXPECT_TRUE(a.checked);
  const AlbumRecord& b = *albums[1];
  EXPECT_EQ(b.index, 1);
  EXPECT_EQ(b.photoCount, -1);
  EXPECT_EQ(b.photoCountText, "");
  EXPECT_EQ(b.kept.number10, 0);
  // Every album reached the window in order.
  EXPECT_EQ(port_.Calls(), (std::vector<std::string>{"album|Tom & Jerry <3", "album|"}));
}

// Photos are trimmed like albums but numbered per list. The second photo in Photos gets index 1,
// while the first in WebPictures gets index 0. Adding photos sends nothing to the window.
TEST_F(AlbumRecordsTest, PhotosAreTrimmedAndNumberedPerList) {
  PhotoValues v;
  v.kept.text1 = "t1";
  v.name = "  pic  ";
  v.fallbackUrl = "http://x/small.jpg";
  v.url = "http://x/big.jpg";
  v.dateText = " 1536000000 ";
  v.kept.text6 = " six ";
  AddPhotoRecord(*engine_, engine_->Photos(), v);
  AddPhotoRecord(*engine_, engine_->Photos(), PhotoValues{});
  AddPhotoRecord(*engine_, engine_->WebPictures(), v);
  auto photos = engine_->Photos().Snapshot();
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0]->name, "pic");
  EXPECT_EQ(photos[0]->dateText, "1536000000");
  EXPECT_EQ(photos[0]->kept.text6, "six");
  EXPECT_EQ(photos[0]->url, "http://x/big.jpg");
  EXPECT_EQ(photos[1]->index, 1);
  EXPECT_EQ(engine_->WebPictures().Snapshot()[0]->index, 0);
  EXPECT_TRUE(port_.Calls().empty());  // pictures are not shown
}

// The counts are b 5, A unknown and c 20; the dates are b 01-02, A 01-03 and c the year before.
// Key 3 sorts by count and key 2 by name. Key 4 is the fifth sort and so descending by date,
// giving A, b, c.
TEST_F(AlbumRecordsTest, SortAlternatesAndPutsUnknownCountsLastWhenDescending) {
  Add("b", 5, "2018-01-02");
  Add("A", std::nullopt, "2018-01-03");
  Add("c", 20, "2017-12-31");
  SortAlbumList(*engine_, 3);  // the first sort after start is descending
  EXPECT_EQ(AlbumNames(), (Names{"c", "b", "A"}));
  SortAlbumList(*engine_, 3);
  EXPECT_EQ(AlbumNames(), (Names{"A", "b", "c"}));
  SortAlbumList(*engine_, 2);  // the direction goes on alternating across keys: descending
  EXPECT_EQ(AlbumNames(), (Names{"c", "b", "A"}));
  SortAlbumList(*engine_, 2);
  EXPECT_EQ(AlbumNames(), (Names{"A", "b", "c"}));  // case ignored
  SortAlbumList(*engine_, 4);
  EXPECT_EQ(AlbumNames(), (Names{"A", "b", "c"}));
  // b, A, c is the order the records were added, so key 1 orders by index.
  SortAlbumList(*engine_, 1);
  EXPECT_EQ(AlbumNames(), (Names{"b", "A", "c"}));  // ascending by number
  EXPECT_EQ(engine_->Sort().key, 1);
  EXPECT_EQ(Shown(), AlbumNames());
  // Every sort empties the view and shows each record again.
  auto calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "view-cleared"), 6);
  // The three adds make three calls. Each of the six sorts then makes one "view-cleared" and three
  // album calls: 3 + 6 × 4 = 27.
  EXPECT_EQ(calls.size(), 3u + 6u * 4u);
}

TEST_F(AlbumRecordsTest, FilterShowsMatchingNamesAndKeepsTheList) {
  Add("Summer Trip", 1);
  Add("winter", 2);
  Add("SUMMER camp", 3);
  port_.Clear();
  // The filter text is trimmed and matched as a substring, ignoring case. An empty filter shows
  // every record again, and no filter changes the full list.
  FilterAlbumList(*engine_, "  summer ");
  EXPECT_EQ(Shown(), (Names{"Summer Trip", "SUMMER camp"}));
  EXPECT_EQ(AlbumNames().size(), 3u);
  FilterAlbumList(*engine_, "");
  EXPECT_EQ(Shown(), (Names{"Summer Trip", "winter", "SUMMER camp"}));
  FilterAlbumList(*engine_, "nothing");
  EXPECT_TRUE(Shown().empty());
}

// While listingRunning is nonzero, sort and filter each show the tip_need_after_getting_album text
// in a box. Neither changes the list, and the sort key stays 0.
TEST_F(AlbumRecordsTest, SortAndSearchAreRefusedDuringAListing) {
  Add("x", 1);
  Add("y", 2);
  std::vector<std::string> boxes;
  engine_->SetBoxProvider([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"tip_need_after_getting_album", "wait"}}));
  engine_->State().listingRunning = 1;
  SortAlbumList(*engine_, 2);
  FilterAlbumList(*engine_, "x");
  EXPECT_EQ(boxes, (std::vector<std::string>{"wait", "wait"}));
  EXPECT_EQ(AlbumNames(), (Names{"x", "y"}));
  EXPECT_EQ(engine_->Sort().key, 0);
}

// Records are shared pointers. Clearing drops the list's reference, which leaves the test's copy
// as the only owner, so use_count is 1.
TEST_F(AlbumRecordsTest, ARecordInUseOutlivesTheClearedList) {
  Add("kept", 1);
  AlbumPtr inUse = engine_->Albums().Snapshot()[0];
  ClearAlbumList(*engine_);
  EXPECT_EQ(engine_->Albums().Size(), 0u);
  EXPECT_EQ(inUse->name, "kept");  // still alive for the thread that holds it
  EXPECT_EQ(inUse.use_count(), 1);
}

// The journal keeps every field of a record, the script's own values among
// them, and a picture row gives back the record it was made from.
TEST(RecordRowsTest, JournalRowsCarryEveryField) {
  AlbumRecord album;
  album.index = 4;
  album.name = "Summer";
  album.address = "http://shop/album/5";
  album.coverUrl = "http://img/5.jpg";
  album.photoCount = 7;
  album.photoCountText = "7";
  album.dateText = "2020-01-02 03:04:05";
  album.kept = {"one", "six", "seven", "eight", -9};
  album.checked = false;
  // The journal number is index + 1, so 4 becomes 5, and checked carries over as ticked.
  const JournalAlbum a = JournalRowOf(album);
  EXPECT_EQ(a.number, 5);
  EXPECT_EQ(a.name, "Summer");
  EXPECT_EQ(a.address, "http://shop/album/5");
  EXPECT_EQ(a.coverUrl, "http://img/5.jpg");
  EXPECT_EQ(a.count, 7);
  EXPECT_EQ(a.countText, "7");
  EXPECT_EQ(a.dateText, "2020-01-02 03:04:05");
  EXPECT_EQ(a.kept.text1, "one");
  EXPECT_EQ(a.kept.text6, "six");
  EXPECT_EQ(a.kept.text7, "seven");
  EXPECT_EQ(a.kept.text8, "eight");
  EXPECT_EQ(a.kept.number10, -9);
  EXPECT_FALSE(a.ticked);

  PhotoRecord photo;
  photo.index = 2;
  photo.name = "pic";
  photo.url = "http://x/big.jpg";
  photo.fallbackUrl = "http://x/small.jpg";
  photo.dateText = "1536000000";
  photo.kept.text1 = "t1";
  photo.kept.text6 = "t6";
  photo.kept.text7 = "t7";
  // The album and row numbers are taken as given. PhotoOfJournalRow then rebuilds the record, its
  // index and kept texts included.
  const JournalPicture row = JournalRowOf(photo, 5, 3);
  EXPECT_EQ(row.album, 5);
  EXPECT_EQ(row.number, 3);
  EXPECT_TRUE(row.target.empty());
  const PhotoPtr back = PhotoOfJournalRow(row);
  EXPECT_EQ(back->index, 2);
  EXPECT_EQ(back->name, "pic");
  EXPECT_EQ(back->url, "http://x/big.jpg");
  EXPECT_EQ(back->fallbackUrl, "http://x/small.jpg");
  EXPECT_EQ(back->dateText, "1536000000");
  EXPECT_EQ(back->kept.text1, "t1");
  EXPECT_EQ(back->kept.text6, "t6");
  EXPECT_EQ(back->kept.text7, "t7");
}

}  // namespace
}  // namespace rivadov
