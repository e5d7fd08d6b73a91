// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/listing_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <map>
#include <ostream>

#include "core/json_text.h"
#include "core/language_packs.h"
#include "core/text_format.h"
#include "platform/codepage.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

// Builds the printable line of one album record: the number is the zero-based index plus one, so
// index 0 prints as 1, and a negative photoCount leaves count empty, which the table shows as "-"
// and the JSON as null.
AlbumLine LineOf(const AlbumRecord& a) {
  AlbumLine line;
  line.number = a.index + 1;
  line.name = a.name;
  if (a.photoCount >= 0) line.count = a.photoCount;
  line.date = a.dateText;
  line.address = a.address;
  line.cover = a.coverUrl;
  line.fullSize = a.fullSize;
  return line;
}

std::string Json(const std::string& text) { return JsonString(text); }

// A value that is not a string (a missing key, a number, null) reads as empty text, as
// QJsonValue::toString gives for those.
std::string TextOf(const QJsonValue& value) { return value.toString().toStdString(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Keys that match an album or picture of one run with the other's: its address,
// else its name; a repeated key counts its repeats.
template <typename Line>
std::vector<std::string> Keys(const std::vector<Line>& lines) {
  // Each key is the address, else the name, and repeats get a count, so the second same-named
  // album of one run pairs with the second of the other: addresses "", "", "u" with names A, A, B
  // give "name A", "name A #2", "address u".
  std::vector<std::string> keys;
  std::map<std::string, int> seen;
  for (const Line& line : lines) {
    // The "name " and "address " prefixes keep a name from matching an address that happens to be
    // the same text.
    std::string key = line.address.empty() ? "name " + line.name : "address " + line.address;
    const int n = ++seen[key];
    if (n > 1) key += " #" + std::to_string(n);
    keys.push_back(key);
  }
  return keys;
}

void CompareField(std::vector<std::string>& out, const std::string& what, const char* field, const std::string& before,
                  const std::string& now) {
  if (before != now) out.push_back(what + ": " + field + " was " + before + ", is " + now);
}

std::string CountText(const std::optional<int>& count) { return count ? std::to_string(*count) : "null"; }

std::string FullSizeText(const std::optional<bool>& fullSize) {
  return fullSize ? (*fullSize ? "true" : "false") : "null";
}

// Matches `expected` with `actual` by key and hands each pair (or lone line) on.
template <typename Line, typename Pair, typename Missing, typename Added>
void Match(const std::vector<Line>& expected, const std::vector<Line>& actual, Pair pair, Missing missing, Added added,
           bool& reordered) {
  const std::vector<std::string> expectedKeys = Keys(expected), actualKeys = Keys(actual);
  std::map<std::string, size_t> actualAt;
  // Where two actual keys are equal, the later position overwrites the earlier one.
  for (size_t i = 0; i < actualKeys.size(); ++i) actualAt[actualKeys[i]] = i;
  std::vector<bool> matched(actual.size(), false);
  // A pair whose actual position is below the previous pair's marks a reordering: expected A, B, C
  // found at actual 2, 0, 1 sets it at B. Missing lines never move lastAt, since they continue
  // before it is set.
  size_t lastAt = 0;
  bool first = true;
  reordered = false;
  for (size_t i = 0; i < expected.size(); ++i) {
    auto it = actualAt.find(expectedKeys[i]);
    if (it == actualAt.end()) {
      missing(expected[i]);
      continue;
    }
    matched[it->second] = true;
    if (!first && it->second < lastAt) reordered = true;
    lastAt = it->second;
    first = false;
    pair(expected[i], actual[it->second]);
  }
  // Actual lines no expected key claimed are reported as added, in actual order, after every pair
  // and missing line.
  for (size_t i = 0; i < actual.size(); ++i)
    if (!matched[i]) added(actual[i]);
}

}  // namespace

std::vector<AlbumLine> AlbumLines(const std::vector<AlbumPtr>& albums) {
  std::vector<AlbumLine> lines;
  for (const AlbumPtr& album : albums) lines.push_back(LineOf(*album));
  return lines;
}

// Pictures are numbered from 1 within each album, in the order the entry holds them.
std::vector<AlbumLine> AlbumLines(const std::vector<AlbumPictures>& albums) {
  std::vector<AlbumLine> lines;
  for (const AlbumPictures& entry : albums) {
    AlbumLine line = LineOf(*entry.album);
    int number = 0;
    for (const PhotoPtr& photo : entry.pictures)
      line.pictures.push_back({++number, photo->name, photo->url, photo->fallbackUrl, photo->dateText});
    lines.push_back(std::move(line));
  }
  return lines;
}

// Built by hand, which fixes the key order and layout: one album per line, one space in, each
// picture on its own line three spaces in.
std::string ListingJson(const std::vector<AlbumLine>& albums, bool pictures) {
  std::string out = "[";
  for (size_t i = 0; i < albums.size(); ++i) {
    const AlbumLine& a = albums[i];
    // The first element is preceded only by a line end, each later one by a comma and a line end.
    out += (i ? ",\n " : "\n ");
    out += "{\"number\": " + std::to_string(a.number) + ", \"name\": " + Json(a.name) + ", \"count\": " +
           CountText(a.count) + ", \"fullsize\": " + FullSizeText(a.fullSize) + ", \"date\": " + Json(a.date) + ", \"address\": " + Json(a.address) +
           ", \"cover\": " + Json(a.cover);
    if (pictures) {
      out += ", \"pictures\": [";
      for (size_t k = 0; k < a.pictures.size(); ++k) {
        const PictureLine& p = a.pictures[k];
        out += (k ? ",\n   " : "\n   ");
        out += "{\"number\": " + std::to_string(p.number) + ", \"name\": " + Json(p.name) + ", \"address\": " +
               Json(p.address) + ", \"fallback\": " + Json(p.fallback) + ", \"date\": " + Json(p.date) + "}";
      }
      // An album without pictures closes its list on the same line, as "[]".
      out += a.pictures.empty() ? "]" : "\n ]";
    }
    out += "}";
  }
  // An empty listing is written as "[]" and a line end.
  out += albums.empty() ? "]\n" : "\n]\n";
  return out;
}

std::string FoundText(const LanguagePacks* lang, const AlbumLine& album) {
  // Without a count the text is "-", whatever fullSize says.
  if (!album.count) return "-";
  auto text = [lang](const char* key, const char* english) {
    return lang ? lang->ScreenText(key, english) : std::string(english);
  };
  const bool one = *album.count == 1;
  // kind picks the column (0 when the script did not say, 1 full size, 2 previews) and `one` the
  // singular row, taken only for exactly 1, so 0 uses the plural: count 3 with fullSize false
  // gives row 0, column 2, "%d pictures, previews only".
  const int kind = !album.fullSize ? 0 : *album.fullSize ? 1 : 2;
  static const char* const kKeys[2][3] = {{"album_found_count", "album_found_full", "album_found_preview"},
                                          {"album_found_count_one", "album_found_full_one", "album_found_preview_one"}};
  static const char* const kEnglish[2][3] = {{"%d pictures", "%d pictures, full size", "%d pictures, previews only"},
                                             {"%d picture", "%d picture, full size", "%d picture, preview only"}};
  return FormatText(text(kKeys[one][kind], kEnglish[one][kind]), {static_cast<std::int64_t>(*album.count)});
}

void PrintListingTable(const std::vector<AlbumLine>& albums, bool pictures, std::ostream& out, const LanguagePacks* lang) {
  // Every field is what a page or a script wrote: escaped, so that none can
  // break a line or the columns, or send the terminal a sequence.
  auto field = [](const std::string& text) { return ToTerminalEscaped(text); };
  // Empty dates and fallbacks print as "-" so that those columns are never blank; names and
  // addresses are only escaped.
  auto orDash = [&field](const std::string& text) { return field(text.empty() ? "-" : text); };
  for (const AlbumLine& a : albums) {
    out << a.number << "\t" << (a.count ? std::to_string(*a.count) : std::string("-")) << "\t" << orDash(a.date) << "\t"
        << field(a.name) << "\t" << field(a.address) << "\t" << FoundText(lang, a) << "\n";
    if (!pictures) continue;
    for (const PictureLine& p : a.pictures)
      out << "  " << a.number << "." << p.number << "\t" << field(p.name) << "\t" << orDash(p.date) << "\t"
          << field(p.address) << "\t" << orDash(p.fallback) << "\n";
  }
}

std::string ListingJsonByInput(const std::vector<InputAlbumLines>& inputs, bool pictures) {
  std::string out = "[";
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string albums = ListingJson(inputs[i].albums, pictures);
    // Each album array is ListingJson's own text, indented: after the line end is dropped, a space
    // goes in after every remaining line end, and the search resumes two past it to step over the
    // inserted space, so "[\n {...}\n]" becomes "[\n  {...}\n ]".
    albums.pop_back();  // its line end
    // One level deeper: each of its lines after the first one space further in.
    for (size_t at = albums.find('\n'); at != std::string::npos; at = albums.find('\n', at + 2))
      albums.insert(at + 1, " ");
    out += (i ? ",\n " : "\n ");
    out += "{\"input\": " + Json(inputs[i].input) + ", \"albums\": " + albums + "}";
  }
  out += inputs.empty() ? "]\n" : "\n]\n";
  return out;
}

void PrintListingTableByInput(const std::vector<InputAlbumLines>& inputs, bool pictures, std::ostream& out,
                              const LanguagePacks* lang) {
  for (const InputAlbumLines& input : inputs) {
    // The input heading is escaped like the table's fields.
    out << "# " << ToTerminalEscaped(input.input) << "\n";
    PrintListingTable(input.albums, pictures, out, lang);
  }
}

bool ParseListingJson(const std::string& utf8, std::vector<AlbumLine>& albums, std::string& error) {
  // Albums go into the vector as they are read, so after a failure it holds those read before the
  // bad one.
  albums.clear();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(utf8), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    // The offset is the byte position in the UTF-8 text where Qt stopped parsing.
    error = "not JSON: " + parseError.errorString().toStdString() + " at byte " + std::to_string(parseError.offset);
    return false;
  }
  if (!doc.isArray()) {
    error = "not a JSON array of albums";
    return false;
  }
  for (const QJsonValue& value : doc.array()) {
    if (!value.isObject()) {
      error = "an album is not a JSON object";
      return false;
    }
    const QJsonObject o = value.toObject();
    AlbumLine a;
    // A missing or non-numeric number reads as 0.
    a.number = o.value("number").toInt();
    a.name = TextOf(o.value("name"));
    // Only a JSON number sets the count; null or a missing key leaves it empty, matching what
    // CountText writes as null.
    if (o.value("count").isDouble()) a.count = o.value("count").toInt();
    // Set when the key is there even as null, so ListingJson's output, which always writes it, has
    // fullsize compared, while a listing without the key skips that check in ListingDifferences.
    a.fullSizeGiven = o.contains("fullsize");
    if (o.value("fullsize").isBool()) a.fullSize = o.value("fullsize").toBool();
    a.date = TextOf(o.value("date"));
    a.address = TextOf(o.value("address"));
    a.cover = TextOf(o.value("cover"));
    // A missing or non-array pictures value reads as no pictures; a picture that is not an object
    // reads with empty texts and number 0.
    for (const QJsonValue& pictureValue : o.value("pictures").toArray()) {
      const QJsonObject p = pictureValue.toObject();
      a.pictures.push_back({p.value("number").toInt(), TextOf(p.value("name")), TextOf(p.value("address")),
                            TextOf(p.value("fallback")), TextOf(p.value("date"))});
    }
    albums.push_back(std::move(a));
  }
  return true;
}

void ReplaceFolderText(std::vector<AlbumLine>& albums, const std::string& folder, const std::string& placeholder) {
  // An empty folder would be found at every position, so nothing is replaced.
  if (folder.empty()) return;
  auto replace = [&](std::string& text) {
    // The search resumes past the placeholder just written, so a placeholder that contains the
    // folder text is not replaced again.
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + placeholder.size()))
      text.replace(at, folder.size(), placeholder);
  };
  for (AlbumLine& a : albums) {
    // Only the texts change; numbers, counts and fullsize are untouched.
    for (std::string* text : {&a.name, &a.date, &a.address, &a.cover}) replace(*text);
    for (PictureLine& p : a.pictures)
      for (std::string* text : {&p.name, &p.address, &p.fallback, &p.date}) replace(*text);
  }
}

std::vector<std::string> ListingDifferences(const std::vector<AlbumLine>& expected,
                                            const std::vector<AlbumLine>& actual) {
  std::vector<std::string> out;
  auto albumText = [](const AlbumLine& a) {
    return "album " + std::to_string(a.number) + " " + Quoted(a.name) + (a.address.empty() ? "" : " (" + a.address + ")");
  };
  bool albumsReordered = false;
  Match(
      expected, actual,
      [&](const AlbumLine& e, const AlbumLine& a) {
        // Changes are labeled with the expected album's number and name, so a renamed album
        // appears under its old name.
        const std::string what = "album " + std::to_string(e.number) + " " + Quoted(e.name);
        CompareField(out, what, "name", Quoted(e.name), Quoted(a.name));
        CompareField(out, what, "count", CountText(e.count), CountText(a.count));
        // Fullsize is compared only when the expected album had the key, so an older recording
        // does not fail on it.
        if (e.fullSizeGiven) CompareField(out, what, "fullsize", FullSizeText(e.fullSize), FullSizeText(a.fullSize));
        CompareField(out, what, "date", Quoted(e.date), Quoted(a.date));
        CompareField(out, what, "address", Quoted(e.address), Quoted(a.address));
        CompareField(out, what, "cover", Quoted(e.cover), Quoted(a.cover));
        bool picturesReordered = false;
        Match(
            e.pictures, a.pictures,
            [&](const PictureLine& ep, const PictureLine& ap) {
              const std::string pictureWhat = what + ", picture " + std::to_string(ep.number) + " " + Quoted(ep.name);
              CompareField(out, pictureWhat, "name", Quoted(ep.name), Quoted(ap.name));
              CompareField(out, pictureWhat, "address", Quoted(ep.address), Quoted(ap.address));
              CompareField(out, pictureWhat, "fallback", Quoted(ep.fallback), Quoted(ap.fallback));
              CompareField(out, pictureWhat, "date", Quoted(ep.date), Quoted(ap.date));
            },
            [&](const PictureLine& p) {
              out.push_back(what + ": missing picture " + std::to_string(p.number) + " " + Quoted(p.name) + " (" +
                            p.address + ")");
            },
            [&](const PictureLine& p) {
              out.push_back(what + ": added picture " + std::to_string(p.number) + " " + Quoted(p.name) + " (" +
                            p.address + ")");
            },
            picturesReordered);
        // The order note follows the field and picture lines of its album.
        if (picturesReordered) out.push_back(what + ": the pictures come in another order");
      },
      [&](const AlbumLine& a) { out.push_back("missing " + albumText(a)); },
      [&](const AlbumLine& a) { out.push_back("added " + albumText(a)); }, albumsReordered);
  // The album order note comes last, after every album's lines.
  if (albumsReordered) out.push_back("the albums come in another order");
  return out;
}

}  // namespace rivadov::cli
