// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image_header.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace rivadov {
namespace {

// Reads the first bytes of a download, as they arrive, to tell whether they are a picture, of
// which format, and for the raster formats the stored width and height. ImageSizeFromHeader picks
// a reader by signature. Each reader returns kNeedMore until enough bytes are present and kUnknown
// when the header cannot tell. PictureKindOf tries the binary signatures in BinaryFormat first,
// then sniffs text, where markup whose first element is svg goes through SvgProblem once the whole
// body is in. The Le and Be helpers read unsigned integers without bounds checks, so callers test
// the size before reading.
unsigned Byte(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }
// Big-endian: the bytes 0x01 0x02 give 0x0102 = 258, while Le16 reads the same pair as 513.
unsigned Be16(std::string_view b, size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
unsigned Le16(std::string_view b, size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t Le24(std::string_view b, size_t at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
std::uint32_t Le32(std::string_view b, size_t at) { return Le24(b, at) | static_cast<std::uint32_t>(Byte(b, at + 3)) << 24; }
std::uint32_t Be32(std::string_view b, size_t at) { return static_cast<std::uint32_t>(Be16(b, at)) << 16 | Be16(b, at + 2); }

// Every reader's kKnown result comes from here, so the range rule holds for all of them; the
// limits are tested on long before any narrowing.
HeaderSize Known(long width, long height) {
  // A header that claims no pixels or absurd ones does not tell.
  if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) return {HeaderSize::kUnknown, 0, 0};
  // Both values are at most 1000000 here, so the cast to int keeps them exactly.
  return {HeaderSize::kKnown, static_cast<int>(width), static_cast<int>(height)};
}
// Shared results for a head that cannot tell yet or cannot tell at all; both carry zero sizes.
constexpr HeaderSize kNeedMore{HeaderSize::kNeedMore, 0, 0};
constexpr HeaderSize kUnknown{HeaderSize::kUnknown, 0, 0};

// Walks the marker segments that follow the two start bytes the caller matched, until a
// start-of-frame, skipping each other segment by its big-endian length.
HeaderSize Jpeg(std::string_view b) {
  size_t at = 2;
  for (;;) {
    while (at < b.size() && Byte(b, at) == 0xFF && at + 1 < b.size() && Byte(b, at + 1) == 0xFF) ++at;  // fill bytes
    // Four bytes cover a marker and its length; a jump past the end of the bytes so far also lands
    // here and waits for more.
    if (at + 4 > b.size()) return kNeedMore;
    if (Byte(b, at) != 0xFF) return kUnknown;
    const unsigned marker = Byte(b, at + 1);
    // Start of frame: every SOFn except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Nine bytes cover the marker through the width field.
      if (at + 9 > b.size()) return kNeedMore;
      // In a frame header the height comes at +5 and the width at +7, so they are read in that
      // swapped order.
      return Known(Be16(b, at + 7), Be16(b, at + 5));
    }
    if (marker == 0xD9 || marker == 0xDA) return kUnknown;  // end of image or scan data before any frame
    // Restart markers, the start of image and TEM stand alone, with no length field.
    if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
      at += 2;  // markers without a length
      continue;
    }
    const unsigned length = Be16(b, at + 2);
    // A length counts its own two bytes, so one below 2 is malformed.
    if (length < 2) return kUnknown;
    // Example: an APP0 segment of length 16 at offset 2 moves `at` to 2 + 2 + 16 = 20, where the
    // next marker starts.
    at += 2 + length;
  }
}

HeaderSize Bmp(std::string_view b) {
  // The info header's size field sits at 14, after the 14-byte file header; 26 bytes cover the
  // widest read, the 32-bit height at 22.
  if (b.size() < 26) return kNeedMore;
  // The core header keeps width and height as 16-bit fields at 18 and 20.
  if (Le32(b, 14) == 12) return Known(Le16(b, 18), Le16(b, 20));  // the old core header
  const auto height = static_cast<std::int32_t>(Le32(b, 22));     // negative: stored top-down
  // Other headers keep signed 32-bit fields: a negative width stays negative and Known refuses it,
  // while the height's sign only marks row order and is dropped.
  return Known(static_cast<std::int32_t>(Le32(b, 18)), std::labs(static_cast<long>(height)));
}

// Reached only once bytes 8 to 11 read WEBP; the first chunk's tag at 12 picks one of three
// layouts.
HeaderSize WebP(std::string_view b) {
  if (b.size() < 16) return kNeedMore;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 ") {
    if (b.size() < 30) return kNeedMore;
    // A lossy frame must carry this fixed start code before its sizes; anything else is not read.
    if (Byte(b, 23) != 0x9D || Byte(b, 24) != 0x01 || Byte(b, 25) != 0x2A) return kUnknown;
    // The top two bits of each 16-bit field are masked off, leaving 14 bits of size.
    return Known(Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (b.size() < 25) return kNeedMore;
    // The lossless stream must begin with this signature byte; the sizes follow as 14-bit fields,
    // each stored minus one.
    if (Byte(b, 20) != 0x2F) return kUnknown;
    const std::uint32_t bits = Le32(b, 21);
    // Example: with bits = 99 + (49 << 14), the width is 99 + 1 = 100 and the height is 49 + 1 =
    // 50.
    return Known((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") {
    if (b.size() < 30) return kNeedMore;
    // The extended header stores the 24-bit canvas width and height minus one at 24 and 27, so a
    // stored 0 means one pixel.
    return Known(Le24(b, 24) + 1L, Le24(b, 27) + 1L);
  }
  return kUnknown;
}

// True when `head` could still be the start of `magic`, or starts with it.
bool Prefix(std::string_view head, std::string_view magic) {
  // Comparing only the common length makes a short head match any magic it begins; for example
  // "\x89P" matches the PNG magic and takes the PNG branch, which then waits for more.
  const size_t n = std::min(head.size(), magic.size());
  return head.substr(0, n) == magic.substr(0, n);
}

}  // namespace

// Formats are tried in a fixed order, and each branch is chosen by a full or partial signature.
HeaderSize ImageSizeFromHeader(std::string_view b, bool whole) {
  HeaderSize size = kUnknown;
  using namespace std::string_view_literals;
  // With fewer than two bytes no branch can be chosen yet.
  if (b.size() < 2) {
    size = kNeedMore;
  } else if (Prefix(b, "\xFF\xD8"sv)) {
    size = Jpeg(b);
  } else if (Prefix(b, "\x89PNG\r\n\x1A\n"sv)) {
    // A PNG's first chunk must be IHDR, with 32-bit big-endian width and height at 16 and 20; 24
    // bytes cover both.
    size = b.size() < 24 ? kNeedMore : b.substr(12, 4) == "IHDR" ? Known(Be32(b, 16), Be32(b, 20)) : kUnknown;
  } else if (Prefix(b, "GIF87a"sv) || Prefix(b, "GIF89a"sv)) {
    // The GIF logical screen size is two little-endian 16-bit fields at 6 and 8.
    size = b.size() < 10 ? kNeedMore : Known(Le16(b, 6), Le16(b, 8));
  } else if (Prefix(b, "BM"sv)) {
    size = Bmp(b);
  } else if (Prefix(b, "RIFF"sv) && (b.size() < 12 || b.substr(8, 4) == "WEBP")) {
    size = b.size() < 12 ? kNeedMore : WebP(b);
  }
  if (size.state == HeaderSize::kNeedMore && whole) return kUnknown;
  return size;
}

namespace {

// Whether the bytes at `at` are `magic`: kMaybe while they are too few to tell.
enum class Match { kNo, kMaybe, kYes };
// Example: b = "GI" against "GIF87a" gives kMaybe, "GX" gives kNo and "GIF87a..." gives kYes.
Match Signature(std::string_view b, std::string_view magic, size_t at = 0) {
  if (b.size() >= at + magic.size()) return b.substr(at, magic.size()) == magic ? Match::kYes : Match::kNo;
  // Nothing has arrived at `at` yet, so the magic may still follow.
  if (b.size() <= at) return Match::kMaybe;
  const size_t n = b.size() - at;
  return b.substr(at, n) == magic.substr(0, n) ? Match::kMaybe : Match::kNo;
}

bool OneOf(std::string_view brand, std::initializer_list<std::string_view> brands) {
  return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

// AVIF or HEIF from the brands of an ISO media file's first box ("ftyp").
PictureFormat IsoMediaFormat(std::string_view b, size_t box) {
  // The flags gather over every brand, so the order of the brands does not matter.
  bool avif = false, heif = false;
  auto look = [&](std::string_view brand) {
    avif = avif || OneOf(brand, {"avif", "avis"});
    heif = heif || OneOf(brand, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1", "mif2"});
  };
  // The major brand sits at 8; bytes 12 to 15 hold the minor version and are skipped.
  look(b.substr(8, 4));
  // The compatible brands follow in four-byte steps, up to the end of the box or of the bytes
  // present, whichever comes first.
  for (size_t at = 16; at + 4 <= box && at + 4 <= b.size(); at += 4) look(b.substr(at, 4));
  // AVIF is tested first, so a box listing both avif and mif1 counts as AVIF.
  if (avif) return PictureFormat::kAvif;
  return heif ? PictureFormat::kHeif : PictureFormat::kNone;
}

// A format told by its signature; `maybe` when the bytes so far could still
// begin one.
PictureFormat BinaryFormat(std::string_view b, bool& maybe) {
  using namespace std::string_view_literals;
  // `maybe` gathers over every signature tried, so the caller waits for more bytes only while some
  // format could still match.
  maybe = false;
  auto is = [&maybe](Match m) {
    maybe = maybe || m == Match::kMaybe;
    return m == Match::kYes;
  };
  if (is(Signature(b, "\xFF\xD8\xFF"sv))) return PictureFormat::kJpeg;
  if (is(Signature(b, "\x89PNG\r\n\x1A\n"sv))) return PictureFormat::kPng;
  if (is(Signature(b, "GIF87a"sv)) || is(Signature(b, "GIF89a"sv))) return PictureFormat::kGif;
  // A RIFF that is not WEBP falls through to the checks that follow.
  if (is(Signature(b, "RIFF"sv))) {
    if (is(Signature(b, "WEBP"sv, 8))) return PictureFormat::kWebP;
  }
  if (is(Signature(b, "BM"sv))) {
    // Two letters are no signature of their own: the size of the header that
    // follows the file header must be one a BMP has.
    if (b.size() < 18) maybe = true;
    else if (OneOf(b.substr(14, 4), {"\x0C\0\0\0"sv, "\x10\0\0\0"sv, "\x28\0\0\0"sv, "\x34\0\0\0"sv,
                                      "\x38\0\0\0"sv, "\x40\0\0\0"sv, "\x6C\0\0\0"sv, "\x7C\0\0\0"sv}))
      return PictureFormat::kBmp;
  }
  for (std::string_view tiff : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv})
    if (is(Signature(b, tiff))) return PictureFormat::kTiff;
  if (is(Signature(b, "\0\0\1\0"sv))) {
    // An icon directory with at least one entry, whose reserved byte is 0.
    if (b.size() < 10) maybe = true;
    else if (Le16(b, 4) >= 1 && Byte(b, 9) == 0) return PictureFormat::kIco;
  }
  // An ISO media file starts with a 32-bit big-endian box size and then the box type at 4.
  if (is(Signature(b, "ftyp"sv, 4))) {
    const std::uint32_t box = Be32(b, 0);
    // Sizes outside 16 to 4096 are not taken for this format; 16 bytes hold the size, type, major
    // brand and minor version.
    if (box >= 16 && box <= 4096) {
      // At most 256 bytes of brands are read, and all of them must have arrived; for example a box
      // of 32 needs 32 bytes, and one of 1000 needs only 256.
      const size_t look = std::min<size_t>(box, 256);
      if (b.size() < look) maybe = true;
      else if (const PictureFormat iso = IsoMediaFormat(b, look); iso != PictureFormat::kNone) return iso;
    }
  }
  return PictureFormat::kNone;
}

// Each char goes through unsigned char, because tolower is undefined for negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A fixed set, independent of the locale, unlike std::isspace.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A markup answer that is no SVG: a web page or some other XML.
std::string MarkupName(std::string_view markup) {
  // Only the first 4096 bytes are lowered and searched, so a long body costs no more than that.
  const std::string start = Lower(markup.substr(0, 4096));
  return start.find("<html") != std::string::npos || start.find("<!doctype html") != std::string::npos ? "html" : "xml";
}

// Text, or bytes no format here knows.
std::string OtherName(std::string_view b) {
  using namespace std::string_view_literals;
  // These containers are named before the text test runs.
  if (b.substr(0, 4) == "%PDF"sv) return "pdf";
  if (b.substr(0, 4) == "PK\3\4"sv) return "zip";
  if (b.substr(0, 2) == "\x1F\x8B"sv) return "gzip";
  // Text is UTF-8 without control characters (a sequence the cut at 512
  // bytes split counts as whole).
  const std::string_view start = b.substr(0, 512);
  // The loop steps by whole UTF-8 sequences; a control character other than space, or DEL, marks
  // binary data.
  for (size_t i = 0; i < start.size();) {
    const auto u = static_cast<unsigned char>(start[i]);
    if ((u < 0x20 && !IsSpace(start[i])) || u == 0x7F) return "unknown data";
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4, and any
    // other lead byte (a stray continuation byte, say) gives 0; for example 0xC3 >> 5 is 6, so 2
    // bytes.
    const size_t length = u < 0x80 ? 1 : (u >> 5) == 0x6 ? 2 : (u >> 4) == 0xE ? 3 : (u >> 3) == 0x1E ? 4 : 0;
    if (length == 0) return "unknown data";
    for (size_t k = 1; k < length && i + k < start.size(); ++k)
      if ((static_cast<unsigned char>(start[i + k]) & 0xC0) != 0x80) return "unknown data";
    i += length;
  }
  return "text";
}

PictureKind NotPicture(std::string what) { return {PictureKind::kNotPicture, PictureFormat::kNone, std::move(what)}; }
PictureKind NeedMore() { return {PictureKind::kNeedMore, PictureFormat::kNone, {}}; }

// How long a markup answer may run before its first element without being
// taken for a page.
constexpr size_t kMarkupLead = 64 * 1024;

// Markup (starting at its first "<"): an SVG when its first element is `svg`.
PictureKind MarkupKind(std::string_view m, bool whole) {
  // Comments, processing instructions and doctypes are skipped one after another until the first
  // element or text.
  size_t at = 0;
  // With the whole body, or kMarkupLead bytes already seen without an element, it gives up and
  // names the markup; otherwise it waits for more.
  auto more = [&] { return whole || m.size() >= kMarkupLead ? NotPicture(MarkupName(m)) : NeedMore(); };
  for (;;) {
    while (at < m.size() && IsSpace(m[at])) ++at;
    if (at >= m.size()) return more();
    // Text before the first element means the body is no SVG document.
    if (m[at] != '<') return NotPicture(MarkupName(m));
    const std::string_view rest = m.substr(at);
    size_t end = std::string_view::npos;
    if (rest.substr(0, 4) == "<!--") {
      end = rest.find("-->", 4);
      if (end != std::string_view::npos) end += 3;
    } else if (rest.substr(0, 2) == "<?") {
      end = rest.find("?>", 2);
      if (end != std::string_view::npos) end += 2;
    } else if (rest.substr(0, 2) == "<!") {
      // A document type, with or without its own declarations in brackets.
      const size_t close = rest.find('>'), open = rest.find('[');
      if (open != std::string_view::npos && open < close) {
        const size_t bracket = rest.find(']', open);
        // With an internal subset the doctype ends at the first '>' after the closing bracket,
        // because '>' may stand inside the declarations.
        end = bracket == std::string_view::npos ? bracket : rest.find('>', bracket);
      } else {
        end = close;
      }
      if (end != std::string_view::npos) end += 1;
    } else {
      size_t n = 1;
      while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == ':' ||
                                 rest[n] == '_' || rest[n] == '-' || rest[n] == '.'))
        ++n;
      // The name runs to the end of the bytes so far and may still grow.
      if (n == rest.size()) return more();
      std::string name = Lower(rest.substr(1, n - 1));
      // A prefix is dropped, so a root named svg:svg still counts.
      if (const size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
      if (name != "svg") return NotPicture(MarkupName(m));
      // Part of an SVG is never judged; once the bytes so far reach kSvgCheckLimit the SVG is
      // refused rather than waited on.
      if (!whole) return m.size() >= kSvgCheckLimit ? NotPicture("svg too large to check") : NeedMore();
      if (std::string problem = SvgProblem(m); !problem.empty()) return NotPicture(std::move(problem));
      return {PictureKind::kPicture, PictureFormat::kSvg, {}};
    }
    if (end == std::string_view::npos) return more();
    at += end;
  }
}

// The value of an attribute with its character references decoded.
std::string DecodeReferences(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] != '&') {
      out += v[i++];
      continue;
    }
    const size_t semi = v.find(';', i);
    // Without a semicolon, or with one more than 12 characters on, the '&' stays literal text.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += v[i++];
      continue;
    }
    const std::string name = Lower(v.substr(i + 1, semi - i - 1));
    long code = -1;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      char* stop = nullptr;
      const std::string digits = name.substr(hex ? 2 : 1);
      // Example: "&#106;" gives 'j' and "&#x3A;" gives ':'; "&#;" and "&#x;" have no digits and
      // stay literal.
      code = digits.empty() ? -1 : std::strtol(digits.c_str(), &stop, hex ? 16 : 10);
      // Trailing non-digits, as in "&#12ab;", leave the reference literal; a negative number is
      // likewise refused below.
      if (!stop || *stop != '\0') code = -1;
    } else if (name == "amp") code = '&';
    else if (name == "lt") code = '<';
    else if (name == "gt") code = '>';
    else if (name == "quot") code = '"';
    else if (name == "apos") code = '\'';
    if (code < 0) {
      out += v[i++];
      continue;
    }
    // Only the characters that could spell a scheme or a CSS word matter here.
    out += code > 0 && code < 0x80 ? static_cast<char>(code) : '?';
    i = semi + 1;
  }
  return out;
}

// Lower case, without the spaces and control characters a browser skips
// inside a scheme ("java\tscript:").
std::string Squeezed(std::string_view v) {
  // Example: " Java\tScript:" becomes "javascript:".
  std::string out;
  for (char c : v)
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr char kSvgScript[] = "svg with script";
constexpr char kSvgEvent[] = "svg with an event attribute";
constexpr char kSvgExternal[] = "svg with an external reference";

// Expects squeezed text, so case and spacing tricks are already gone.
bool RunsScript(const std::string& squeezed) {
  return squeezed.find("javascript:") != std::string::npos || squeezed.find("vbscript:") != std::string::npos;
}

// A reference that stays inside the document: a fragment ("#shape"), or a
// picture carried in the document itself ("data:image/png;base64,...").
bool LocalReference(std::string_view value) {
  // After squeezing, " #a" still counts as a fragment, and an empty value refers to nothing
  // outside.
  const std::string v = Squeezed(value);
  if (v.empty() || v[0] == '#') return true;
  // The type must be followed by ';' or ',', so "data:image/pngx" is not local, and no listed type
  // covers svg.
  for (std::string_view type : {"data:image/png", "data:image/jpeg", "data:image/jpg", "data:image/gif",
                                "data:image/webp", "data:image/bmp", "data:image/avif"})
    if (v.compare(0, type.size(), type) == 0 && v.size() > type.size() && (v[type.size()] == ';' || v[type.size()] == ','))
      return true;
  return false;
}

// Style text (a style element or attribute, or a presentation attribute):
// nothing fetched from outside, nothing run.
std::string CssProblem(std::string_view css) {
  const std::string v = Squeezed(css);
  if (RunsScript(v) || v.find("expression(") != std::string::npos || v.find("behavior:") != std::string::npos)
    return kSvgScript;
  // A CSS escape could spell any word past the checks below.
  if (v.find('\\') != std::string::npos || v.find("@import") != std::string::npos ||
      v.find("image-set(") != std::string::npos || v.find("image(") != std::string::npos)
    return kSvgExternal;
  // Each url( is checked in turn; its target runs from after an optional opening quote to the next
  // ')', or to the end when there is none.
  for (size_t at = v.find("url("); at != std::string::npos; at = v.find("url(", at + 4)) {
    size_t target = at + 4;
    if (target < v.size() && (v[target] == '"' || v[target] == '\'')) ++target;
    const size_t close = v.find(')', target);
    if (!LocalReference(std::string_view(v).substr(target, close == std::string::npos ? close : close - target)))
      return kSvgExternal;
  }
  // Empty means no problem was found.
  return {};
}

// Bytes above 0x7F count as name characters, so UTF-8 names are read whole.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Scans the whole text once, construct by construct, and returns the first problem found; an empty
// result is only reached at the end of the text.
std::string SvgProblem(std::string_view svg) {
  constexpr char kBroken[] = "broken svg";
  const size_t n = svg.size();
  size_t i = 0;
  while (i < n) {
    i = svg.find('<', i);
    if (i == std::string_view::npos) break;
    const std::string_view rest = svg.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      const size_t end = svg.find("-->", i + 4);
      // A comment, CDATA section, declaration, instruction or tag without its end makes the
      // document broken, here and below.
      if (end == std::string_view::npos) return kBroken;
      i = end + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      const size_t end = svg.find("]]>", i + 9);
      if (end == std::string_view::npos) return kBroken;
      i = end + 3;
      continue;
    }
    if (rest.substr(0, 2) == "<!") {
      const size_t end = svg.find('>', i);
      if (end == std::string_view::npos) return kBroken;
      // Declarations of its own (entities) could bring in anything.
      if (svg.substr(i, end - i).find('[') != std::string_view::npos) return "svg with entity declarations";
      i = end + 1;
      continue;
    }
    if (rest.substr(0, 2) == "<?") {
      const size_t end = svg.find("?>", i + 2);
      if (end == std::string_view::npos) return kBroken;
      // A stylesheet instruction pulls in style from elsewhere, so it counts as an external
      // reference.
      if (Lower(svg.substr(i + 2, end - i - 2)).rfind("xml-stylesheet", 0) == 0) return kSvgExternal;
      i = end + 2;
      continue;
    }
    if (rest.substr(0, 2) == "</") {
      const size_t end = svg.find('>', i);
      if (end == std::string_view::npos) return kBroken;
      i = end + 1;
      continue;
    }
    // A start tag: its element, then its attributes.
    size_t at = i + 1;
    while (at < n && IsNameChar(svg[at])) ++at;
    // A '<' with no name after it is broken.
    if (at == i + 1) return kBroken;
    std::string element = Lower(svg.substr(i + 1, at - i - 1));
    // The prefix is dropped, so svg:script is caught like script.
    if (const size_t colon = element.rfind(':'); colon != std::string::npos) element.erase(0, colon + 1);
    if (element == "script" || element == "handler" || element == "listener") return kSvgScript;
    if (element == "foreignobject" || element == "iframe" || element == "embed" || element == "object")
      return "svg with an embedded page";
    bool selfClosing = false;
    for (;;) {
      while (at < n && IsSpace(svg[at])) ++at;
      if (at >= n) return kBroken;
      if (svg[at] == '>') {
        ++at;
        break;
      }
      if (svg[at] == '/') {
        selfClosing = true;
        ++at;
        continue;
      }
      const size_t nameStart = at;
      while (at < n && IsNameChar(svg[at])) ++at;
      const std::string name = Lower(svg.substr(nameStart, at - nameStart));
      // An attribute name must end at space, '=', '>' or '/'; anything else, such as a quote,
      // counts as broken.
      if (name.empty() || (at < n && !IsSpace(svg[at]) && svg[at] != '=' && svg[at] != '>' && svg[at] != '/'))
        return kBroken;
      while (at < n && IsSpace(svg[at])) ++at;
      std::string_view raw;
      if (at < n && svg[at] == '=') {
        ++at;
        while (at < n && IsSpace(svg[at])) ++at;
        if (at >= n) return kBroken;
        if (svg[at] == '"' || svg[at] == '\'') {
          const size_t close = svg.find(svg[at], at + 1);
          if (close == std::string_view::npos) return kBroken;
          raw = svg.substr(at + 1, close - at - 1);
          at = close + 1;
        } else {
          // An unquoted value runs to the next space or '>'.
          const size_t start = at;
          while (at < n && !IsSpace(svg[at]) && svg[at] != '>') ++at;
          raw = svg.substr(start, at - start);
        }
      }
      if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;  // a namespace's name, never fetched
      const std::string local = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
      // Every attribute whose local name begins with "on" counts as an event handler.
      if (local.rfind("on", 0) == 0) return kSvgEvent;
      // References are decoded first, so "java&#115;cript:" is seen as the scheme it spells.
      const std::string value = DecodeReferences(raw);
      const std::string squeezed = Squeezed(value);
      if (RunsScript(squeezed)) return kSvgScript;
      // With the prefix dropped, xlink:href is checked like href.
      if ((local == "href" || local == "src") && !LocalReference(value)) return kSvgExternal;
      if (local == "attributename") {
        // An animation that sets a link or a handler sets what no check here saw.
        const std::string target = squeezed.substr(squeezed.rfind(':') == std::string::npos ? 0 : squeezed.rfind(':') + 1);
        if (target == "href" || target == "src") return kSvgExternal;
        if (target.rfind("on", 0) == 0) return kSvgEvent;
      }
      // Style attributes, and any value mentioning url( or image, get the CSS check, which also
      // covers presentation attributes.
      if (local == "style" || squeezed.find("url(") != std::string::npos || squeezed.find("image") != std::string::npos) {
        if (std::string problem = CssProblem(value); !problem.empty()) return problem;
      }
    }
    i = at;
    // A style element's body is raw text: end tags of other names are skipped until its own, and
    // the text before it is checked as CSS.
    if (element == "style" && !selfClosing) {
      // Its text up to its end tag is style text.
      size_t close = i;
      for (;;) {
        close = svg.find("</", close);
        if (close == std::string_view::npos) return kBroken;
        size_t nameEnd = close + 2;
        while (nameEnd < n && IsNameChar(svg[nameEnd])) ++nameEnd;
        std::string name = Lower(svg.substr(close + 2, nameEnd - close - 2));
        if (const size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
        if (name == "style") break;
        close = nameEnd;
      }
      if (std::string problem = CssProblem(svg.substr(i, close - i)); !problem.empty()) return problem;
      // Scanning resumes at the end tag, which the main loop then skips.
      i = close;
    }
  }
  return {};
}

// Binary signatures come first; the text sniffing runs only once no signature could still match,
// after an optional UTF-8 byte-order mark and leading space.
PictureKind PictureKindOf(std::string_view b, bool whole) {
  bool maybe = false;
  if (const PictureFormat format = BinaryFormat(b, maybe); format != PictureFormat::kNone)
    return {PictureKind::kPicture, format, {}};
  if (maybe && !whole) return NeedMore();
  // One or two bytes that begin a byte-order mark wait, since the text checks would otherwise see
  // a stray byte.
  if (!whole && b.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, b.size()) == b) return NeedMore();
  size_t first = b.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (first < b.size() && IsSpace(b[first])) ++first;
  if (first == b.size()) {
    if (whole) return NotPicture(b.empty() ? "empty" : "text");
    // Only space so far: wait for up to kMarkupLead bytes for something that tells.
    return b.size() >= kMarkupLead ? NotPicture("text") : NeedMore();
  }
  const char lead = b[first];
  if (lead == '<') return MarkupKind(b.substr(first), whole);
  if (lead == '{' || lead == '[') return NotPicture("json");
  return NotPicture(OtherName(b));
}

std::string PictureFormatExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg: return ".jpg";
    case PictureFormat::kPng: return ".png";
    case PictureFormat::kGif: return ".gif";
    case PictureFormat::kWebP: return ".webp";
    case PictureFormat::kBmp: return ".bmp";
    case PictureFormat::kAvif: return ".avif";
    case PictureFormat::kHeif: return ".heic";
    case PictureFormat::kTiff: return ".tif";
    case PictureFormat::kIco: return ".ico";
    case PictureFormat::kSvg: return ".svg";
    case PictureFormat::kNone: break;
  }
  return {};
}

bool ExtensionNamesFormat(std::string_view extension, PictureFormat format) {
  const std::string ext = Lower(extension);
  switch (format) {
    case PictureFormat::kJpeg: return OneOf(ext, {".jpg", ".jpeg", ".jpe"});
    case PictureFormat::kHeif: return OneOf(ext, {".heic", ".heif"});
    case PictureFormat::kTiff: return OneOf(ext, {".tif", ".tiff"});
    case PictureFormat::kNone: return false;
    // Formats with a single extension compare with PictureFormatExtension.
    default: return ext == PictureFormatExtension(format);
  }
}

}  // namespace rivadov
