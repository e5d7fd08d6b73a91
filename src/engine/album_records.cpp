// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/album_records.h"

#include <algorithm>
#include <cctype>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "engine/run_journal.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

namespace rivadov {
namespace {

// Case-insensitive comparison that steps over double-byte characters as units
// (only single-byte letters fold).
int CompareNoCase(const std::string& a, const std::string& b) {
  // Each string keeps its own index because each steps by its own character lengths. When either
  // character is multi-byte, the raw bytes of the two characters are compared. When one string
  // runs out first, it sorts before the other: "ab" vs "ABC" gives -1, and "Abc" vs "abD" gives -1
  // from 'c' < 'd'.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t na = CharLength(a, i), nb = CharLength(b, j);
    if (na == 1 && nb == 1) {
      int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
      if (ca != cb) return ca < cb ? -1 : 1;
    } else {
      int c = a.compare(i, na, b, j, nb);
      if (c != 0) return c < 0 ? -1 : 1;
    }
    i += na;
    j += nb;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Only single-byte characters are lowered. Bytes inside a double-byte character are stepped over
// as a unit and never folded, even when one looks like an ASCII letter.
std::string LowerAscii(std::string text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i);
    if (n == 1) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    i += n;
  }
  return text;
}

// Sort and filter both call this: while a listing runs, the user gets the box and the caller
// stops, so the Album list is not reordered while the listing appends to it.
bool RefusedDuringListing(Engine& engine) {
  if (!engine.State().listingRunning) return false;
  engine.ShowBox(engine.GetLangText("tip_need_after_getting_album"), "", kBoxOk);
  return true;
}

// The shown list and the window's tiles are emptied first, then refilled in the given order.
// ShowAlbumRecord's default ticks every album again, so earlier unticked boxes come back checked.
void RebuildView(AlbumList& shown, AlbumPort& window, const std::vector<AlbumPtr>& albums) {
  shown.Clear();
  window.AlbumViewCleared();
  for (const AlbumPtr& album : albums) ShowAlbumRecord(shown, window, album);
}

// True when the list holds `cap` records; said once (log and status line)
// until the list is emptied.
template <typename Ptr>
bool AtCap(Engine& engine, RecordList<Ptr>& list, std::int32_t cap, const char* key, const char* fallback) {
  // A cap of 0 or less means no cap. Once the size reaches the cap, every call returns true, but
  // MarkFull lets the message through only the first time. With cap 500, the 501st add is refused
  // and reported, and later adds are refused silently.
  if (cap <= 0 || list.Size() < static_cast<size_t>(cap)) return false;
  if (list.MarkFull()) {
    const std::string format = engine.ScreenText(key, fallback);
    ReportMessage(engine, FormatText(format, {std::to_string(cap)}), kReportStatus);
  }
  return true;
}

}  // namespace

void ShowAlbumRecord(AlbumList& shown, AlbumPort& window, const AlbumPtr& record, bool ticked) {
  // The flag is set before the window sees the record, so the new tile shows the right box state.
  record->checked = ticked;  // a new tile starts checked
  shown.Append(record);
  window.AlbumAdded(record);
}

std::optional<bool> FullSizeOf(const std::string& kind) {
  const std::string word = TrimText(kind);
  if (EqualsIgnoringAsciiCase(word, "full")) return true;
  if (EqualsIgnoringAsciiCase(word, "preview")) return false;
  return std::nullopt;
}

bool AddAlbumRecord(Engine& engine, const AlbumValues& v) {
  AlbumList& list = engine.Albums();
  const std::int32_t limit = engine.State().albumLimit;
  // The listing's own limit is checked before the safety cap, and unlike the cap it is logged on
  // every refused add.
  if (limit > 0 && list.Size() >= static_cast<size_t>(limit)) {
    engine.WriteLog(engine.TextFor("log_album_limit_reached", "获取相册数达到用户设置上限，不再获取更多相册!").log);
    return false;
  }
  if (AtCap(engine, list, engine.Config().AlbumCap(), "tip_cap_albums",
            "The listing reached the safety cap of %s albums (setting capalbums) and adds no more."))
    return false;
  auto album = std::make_shared<AlbumRecord>();
  // The index is the size before the append, so the first album gets index 0 and is logged as
  // album 1.
  album->index = static_cast<std::int32_t>(list.Size());
  album->name = UnescapeXml(TrimText(v.name.value_or("")));
  album->address = v.address.value_or("");
  album->coverUrl = v.coverUrl.value_or("");
  // Without a count, photoCount stays -1 and photoCountText stays empty.
  if (v.count) {
    album->photoCount = TruncateToInt32(*v.count);
    album->photoCountText = v.countText.value_or("");
  }
  album->dateText = v.dateText.value_or("");
  album->kept.text1 = v.kept.text1.value_or("");
  album->kept.text6 = TrimText(v.kept.text6.value_or(""));
  album->kept.text7 = v.kept.text7.value_or("");
  album->kept.text8 = v.kept.text8.value_or("");
  album->kept.number10 = v.kept.number10 ? TruncateToInt32(*v.kept.number10) : 0;
  // fullSize stays none when no kind is given or the word is neither "full" nor "preview".
  if (v.pictureKind) album->fullSize = FullSizeOf(*v.pictureKind);
  album->filled = 1;
  engine.WriteLog(FormatText(engine.TextFor("log_album_found", "got album %d: %s").log,
                             {std::int64_t{album->index} + 1, album->name}));
  list.Append(album);
  ShowAlbumRecord(engine.ShownAlbums(), engine.AlbumView(), album, v.ticked);
  return true;
}

bool AddPhotoRecord(Engine& engine, PhotoList& list, const PhotoValues& v) {
  if (AtCap(engine, list, engine.Config().PictureCap(), "tip_cap_pictures",
            "The album reached the safety cap of %s pictures (setting cappictures); no more of its pictures are added."))
    return false;
  auto photo = std::make_shared<PhotoRecord>();
  photo->index = static_cast<std::int32_t>(list.Size());
  photo->name = TrimText(v.name.value_or(""));
  photo->fallbackUrl = v.fallbackUrl.value_or("");
  photo->url = v.url.value_or("");
  photo->dateText = TrimText(v.dateText.value_or(""));
  photo->kept.text1 = v.kept.text1.value_or("");
  photo->kept.text6 = TrimText(v.kept.text6.value_or(""));
  photo->kept.text7 = TrimText(v.kept.text7.value_or(""));
  list.Append(std::move(photo));
  return true;
}

void ClearAlbumList(Engine& engine) {
  engine.ShownAlbums().Clear();
  engine.Albums().Clear();
}

// The journal number is index + 1. The tick is read from the check box as it is at this moment.
JournalAlbum JournalRowOf(const AlbumRecord& album) {
  JournalAlbum a;
  a.number = album.index + 1;
  a.name = album.name;
  a.address = album.address;
  a.coverUrl = album.coverUrl;
  a.countText = album.photoCountText;
  a.dateText = album.dateText;
  a.count = album.photoCount;
  a.kept = album.kept;
  a.ticked = album.checked;
  return a;
}

JournalPicture JournalRowOf(const PhotoRecord& photo, int album, int number) {
  JournalPicture j;
  j.album = album;
  j.number = number;
  j.name = photo.name;
  j.url = photo.url;
  j.fallbackUrl = photo.fallbackUrl;
  j.dateText = photo.dateText;
  j.kept = photo.kept;
  return j;
}

PhotoPtr PhotoOfJournalRow(const JournalPicture& row) {
  auto photo = std::make_shared<PhotoRecord>();
  // This reverses the row's numbering: journal number 3 becomes index 2.
  photo->index = row.number - 1;
  photo->name = row.name;
  photo->url = row.url;
  photo->fallbackUrl = row.fallbackUrl;
  photo->dateText = row.dateText;
  photo->kept = row.kept;
  return photo;
}

void SortAlbumList(Engine& engine, int key) {
  if (RefusedDuringListing(engine)) return;
  AlbumSort& sort = engine.Sort();
  sort.key = key;
  // The direction flips on every call, even when the key changes. Name twice gives descending,
  // then ascending; a following count sort gives descending.
  sort.direction = sort.direction ? 0 : 1;  // the first sort after start is descending
  const bool descending = sort.direction == 1;
  // A key outside 1 to 4 compares every album as equal.
  auto less = [key](const AlbumPtr& a, const AlbumPtr& b) {
    switch (key) {
      case 1: return a->index < b->index;
      case 2: return CompareNoCase(a->name, b->name) < 0;
      case 3: return a->photoCount < b->photoCount;
      case 4: return CompareNoCase(a->dateText, b->dateText) < 0;
      default: return false;
    }
  };
  std::vector<AlbumPtr> albums = engine.Albums().Snapshot();
  // Descending swaps the arguments rather than negating the result, which keeps a strict weak
  // ordering for std::sort.
  if (descending) std::sort(albums.begin(), albums.end(), [&](const AlbumPtr& a, const AlbumPtr& b) { return less(b, a); });
  else std::sort(albums.begin(), albums.end(), less);
  // The sorted order is written back into the Album list itself, not only into the view. Indexes,
  // and so album numbers, keep their values.
  engine.Albums().Assign(albums);
  RebuildView(engine.ShownAlbums(), engine.AlbumView(), albums);
}

void FilterAlbumList(Engine& engine, const std::string& textIn) {
  if (RefusedDuringListing(engine)) return;
  // Both the search text and each name are trimmed and lowered, so ASCII case is ignored.
  const std::string text = LowerAscii(TrimText(textIn));
  std::vector<AlbumPtr> shown;
  // Each filter starts from the whole Album list, so a new text replaces the previous filter
  // rather than narrowing it. An empty text keeps every album.
  for (const AlbumPtr& album : engine.Albums().Snapshot())
    if (text.empty() || FindText(LowerAscii(album->name), text)) shown.push_back(album);
  RebuildView(engine.ShownAlbums(), engine.AlbumView(), shown);
}

}  // namespace rivadov
