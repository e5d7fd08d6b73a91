// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Album and Photo records and the lists that hold them.
//
// Records are shared pointers: the Album list owns them, and whoever still works
// with one on another thread (a cover fetch, the download job) keeps it alive
// until that work ends, even when a new listing has cleared the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/script_values.h"

namespace rivadov {

class AlbumPort;
class Engine;
struct JournalAlbum;
struct JournalPicture;

struct AlbumRecord {
  std::int32_t filled = 0;
  std::int32_t index = 0;           // position when added; the album number is index + 1
  std::string name;                 // trimmed, entities decoded
  std::int32_t photoCount = -1;     // -1 until the script gives a number
  std::string dateText;             // "%Y-%m-%d %H:%M:%S" or decimal seconds since 1970
  std::string noteText;
  std::atomic<bool> checked{false};  // the tile's check box; the download takes checked albums
  std::string coverFile;            // local file of the downloaded cover (set by the cover fetch)
  std::string address;              // the album's own web address
  std::string coverUrl;
  std::string photoCountText;       // argument 5 as text, when numeric
  ScriptValues kept;                // the script's own (text8 and number10 too)
  // What the script says its pictures are: true the largest version it found
  // of each (a link's target, a srcset's widest, an original folder), false
  // only the previews the page shows; none when the script did not say.
  std::optional<bool> fullSize;
};

struct PhotoRecord {
  std::int32_t index = 0;
  std::string name;         // trimmed; basis of the file name
  std::string fallbackUrl;  // second address
  std::string url;          // downloaded first
  std::string dateText;     // trimmed
  ScriptValues kept;        // the script's own: text1, text6, and text7 (browser adder only)
};

using AlbumPtr = std::shared_ptr<AlbumRecord>;
using PhotoPtr = std::shared_ptr<PhotoRecord>;

// The values of AddOneAlbum (absent arguments are nullopt). Lua argument order:
// text1, name, address, coverUrl, count, text6, text7, text8, dateText, number10.
struct AlbumValues {
  std::optional<std::string> name, address, coverUrl;
  std::optional<double> count;            // argument 5 as a number
  std::optional<std::string> countText;   // argument 5 as text, when it is numeric
  std::optional<std::string> dateText;
  GivenScriptValues kept;                 // text1, text6, text7, text8, number10
  // Argument 11: "full" or "preview" (what the pictures are); anything else
  // says nothing.
  std::optional<std::string> pictureKind;
  // A new tile starts ticked; an album a page adds outside a listing or a
  // grab starts unticked, so the next download takes it only when chosen.
  bool ticked = true;
};

// The values of AddOnePhoto / AddOneImage. Lua argument order: text1, name,
// fallbackUrl, url, dateText, text6 (text7 comes from the browser adder only).
struct PhotoValues {
  std::optional<std::string> name, fallbackUrl, url, dateText;
  GivenScriptValues kept;  // text1, text6, text7
};

// A list of records guarded by its own mutex (the engine's jobs and the window
// touch it from different threads; the lock is never held across a window call).
template <typename Ptr>
class RecordList {
 public:
  std::vector<Ptr> Snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void Clear() {
    std::vector<Ptr> old;
    std::lock_guard lock(mutex_);
    old.swap(items_);
    full_ = false;
  }
  // Notes that the list reached its cap; true only the first time since it
  // was last emptied (so that this is said once).
  bool MarkFull() {
    std::lock_guard lock(mutex_);
    return !std::exchange(full_, true);
  }
  // Appends and returns the new size.
  std::size_t Append(Ptr p) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(p));
    return items_.size();
  }
  void Assign(std::vector<Ptr> items) {
    std::lock_guard lock(mutex_);
    items_.swap(items);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Ptr> items_;
  bool full_ = false;
};

using AlbumList = RecordList<AlbumPtr>;
using PhotoList = RecordList<PhotoPtr>;

// The sort of the shown albums (key 0 before the first sort; direction 0
// ascending, 1 descending).
struct AlbumSort {
  std::atomic<int> key{0};
  std::atomic<int> direction{0};
};

// The lists are the engine's (Engine::Albums, ShownAlbums, Photos, WebPictures).

// Adds an album unless the album limit of the running listing is reached (then a
// log line and false) or the list holds `capalbums` albums (then false, and the
// first time a line in the log and the status line). Shows it at once (the
// shown albums and the window's AlbumAdded).
bool AddAlbumRecord(Engine& engine, const AlbumValues& values);
// "full" true, "preview" false (case and surrounding blanks ignored); none for
// anything else.
std::optional<bool> FullSizeOf(const std::string& kind);
// Adds a picture to the given list (the album's pictures, or the page's)
// unless it holds `cappictures` pictures: then false, and the first time since
// the list was emptied a line in the log and the status line.
bool AddPhotoRecord(Engine& engine, PhotoList& list, const PhotoValues& values);

void ClearAlbumList(Engine& engine);  // the list and the shown albums

// The records' rows in the run journal, and the picture record a row gives back.
JournalAlbum JournalRowOf(const AlbumRecord& album);
JournalPicture JournalRowOf(const PhotoRecord& photo, int album, int number);
PhotoPtr PhotoOfJournalRow(const JournalPicture& row);

// Shows one record: appends it to the shown albums, checks its box, and tells
// the window (AlbumAdded).
void ShowAlbumRecord(AlbumList& shown, AlbumPort& window, const AlbumPtr& record, bool ticked = true);

// Key 1 number, 2 name, 3 count, 4 date; the direction alternates on every call.
// Refused (a box) while a listing runs.
void SortAlbumList(Engine& engine, int key);
// Shows only the albums whose name holds the text (case ignored); empty shows all.
void FilterAlbumList(Engine& engine, const std::string& text);

}  // namespace rivadov
