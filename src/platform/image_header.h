// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Picture sizes from the first bytes of a picture, as they arrive: enough to
// refuse a picture below a minimum size before the rest of it is fetched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rivadov {

struct HeaderSize {
  enum State {
    kNeedMore,  // the bytes so far do not tell yet
    kUnknown,   // not a format read here, or a header that does not tell
    kKnown,
  };
  State state = kUnknown;
  int width = 0;
  int height = 0;
};

// Width and height from the header of a JPEG, PNG, GIF, BMP or WebP picture
// (`whole`: `head` is the whole file, so kNeedMore becomes kUnknown). The sizes
// are the stored ones, as the picture readers give them without rotation.
HeaderSize ImageSizeFromHeader(std::string_view head, bool whole);

// The picture formats the program stores.
enum class PictureFormat { kNone, kJpeg, kPng, kGif, kWebP, kBmp, kAvif, kHeif, kTiff, kIco, kSvg };

// What the first bytes of an answer are, as they arrive.
struct PictureKind {
  enum State {
    kNeedMore,    // the bytes so far do not tell yet
    kPicture,     // a picture of `format`
    kNotPicture,  // something else, named in `what`
  };
  State state = kNeedMore;
  PictureFormat format = PictureFormat::kNone;
  // With kNotPicture: what the bytes are, in a few words ("html", "json",
  // "text", "empty", "svg with script", "unknown data").
  std::string what;
};

// The most of an SVG that is read to judge it: an SVG is a picture only when
// the whole of it has been seen (a script may stand anywhere in it), so a
// longer one is refused.
inline constexpr std::size_t kSvgCheckLimit = 8u << 20;

// The format of a body from its first bytes (`whole`: `head` is the whole
// body). The signatures of JPEG, PNG, GIF, WebP, BMP, AVIF/HEIF, TIFF and ICO
// tell at once; an SVG (markup whose first element is `svg`) only once it is
// whole, and only when it holds no script, event attribute, embedded page or
// reference to anything outside itself (SvgProblem).
PictureKind PictureKindOf(std::string_view head, bool whole);

// Why a whole SVG document cannot be stored as a picture ("svg with script",
// "svg with an event attribute", "svg with an external reference", ...); empty
// when it is harmless to open: nothing in it runs or fetches anything.
std::string SvgProblem(std::string_view svg);

// The usual extension of a format, with its dot (".jpg", ".png", ".heic");
// empty for kNone.
std::string PictureFormatExtension(PictureFormat format);

// True when `extension` (with its dot, any case) names the format: ".JPG",
// ".jpeg" and ".jpe" name JPEG, ".tif" and ".tiff" TIFF, ".heic" and ".heif"
// HEIF.
bool ExtensionNamesFormat(std::string_view extension, PictureFormat format);

}  // namespace rivadov
