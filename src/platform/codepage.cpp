// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace rivadov {
namespace {

// Converts text between UTF-8, UTF-16, GBK and any encoding iconv names, putting "?" where a
// character cannot be converted, or U+FFFD when UTF-8 is only made valid. The UTF-8 and UTF-16
// work is done by hand. GBK and other encodings go through Converter, which wraps one iconv
// handle; its Run grows the output buffer and skips a bad input unit by a length the caller gives.
// Each thread keeps its own pair of GBK converters, opened on first use and reused, while
// ConvertEncoding opens a new converter for each call. Text that is all ASCII is returned as it
// is, before iconv is touched.
std::string Normalise(const std::string& name) {
  std::string out;
  for (char c : name) {
    // Dropping separators and upper-casing lets "utf-8", "UTF_8" and "UTF8" compare equal, which
    // ConvertEncoding uses to spot the same encoding on both sides and a UTF-8 source.
    if (c == '-' || c == '_' || c == ' ') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// One converter handle; iconv handles are not shared between threads.
class Converter {
 public:
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { Close(); }

  // Any earlier handle is closed first, so a second Open does not leave one behind.
  bool Open(const char* to, const char* from) {
    Close();
    handle_ = iconv_open(to, from);
    return handle_ != reinterpret_cast<iconv_t>(-1);
  }
  void Close() {
    // The closed marker is never passed to iconv_close, so Close may run twice, as Open and the
    // destructor both call it.
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    handle_ = reinterpret_cast<iconv_t>(-1);
  }
  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts input; on an unconvertible or malformed unit, writes `replacement`
  // and skips `skip(input, offset)` bytes.
  template <typename SkipFn>
  std::string Run(std::string_view input, std::string_view replacement, SkipFn skip, size_t capacity) {
    // The buffer starts at the capacity plus slack and doubles on E2BIG; after every iconv call,
    // used is worked out again from the room iconv left.
    std::string out;
    out.resize(capacity + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t used = 0;
    // Clears the shift state so a reused thread-local handle starts each text fresh.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
      size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      used = out.size() - outLeft;
      // A result other than -1 means iconv consumed all the input.
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: one replacement, skip the bad unit.
      if (out.size() - used < replacement.size() + 8) out.resize(out.size() * 2 + replacement.size());
      // iconv does not write the replacement itself, so it is copied in by hand into room made
      // sure of just before.
      std::memcpy(out.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      size_t offset = input.size() - inLeft;
      // At least one byte is skipped so the loop always moves on, and never more than remain: with
      // 5 bytes left, a skip of 3 takes 3 and a skip of 0 takes 1.
      size_t n = std::min(inLeft, std::max<size_t>(1, skip(input, offset)));
      in += n;
      inLeft -= n;
      // Reset again so nothing half read from the bad unit carries into the rest.
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    for (;;) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
      // Null input asks iconv for any closing shift sequence; the loop grows the buffer until that
      // fits.
      size_t rc = iconv(handle_, nullptr, nullptr, &outPtr, &outLeft);
      used = out.size() - outLeft;
      if (rc == static_cast<size_t>(-1) && errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      break;
    }
    out.resize(used);
    return out;
  }

 private:
  // (iconv_t)-1 marks no handle, the same value iconv_open returns on failure.
  iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

// The GBK converters of this thread, opened on first use.
struct GbkConverters {
  // Either Open may fail when iconv lacks GBK; callers check IsOpen and fall back to "?".
  GbkConverters() {
    toUtf8.Open("UTF-8", "GBK");
    fromUtf8.Open("GBK", "UTF-8");
  }
  Converter toUtf8;    // GBK -> UTF-8
  Converter fromUtf8;  // UTF-8 -> GBK
};

GbkConverters& Gbk() {
  // thread_local gives each thread its own handles, which close when the thread ends.
  thread_local GbkConverters converters;
  return converters;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// 0x80 and 0xFF lie outside this range and stand as single bytes.
bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

std::size_t CharLength(std::string_view text, std::size_t pos, TextEncoding encoding) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return 1;
  // A lead byte counts as 2 only when a non-NUL byte follows it; at the end of the text or before
  // a NUL it is 1.
  if (encoding == TextEncoding::kGbk)
    return (IsGbkLeadByte(c) && pos + 1 < text.size() && text[pos + 1] != '\0') ? 2 : 1;
  // The lead byte gives the length and the loop counts the continuation bytes actually there: E4
  // B8 at the end of the text gives n=3 but returns 2.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  size_t i = 1;
  while (i < n && pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 has bytes.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    size_t n = 0;
    char32_t cp = 0, min = 0;
    // The lead byte fixes the length, its payload bits and the least code point that length may
    // carry, so overlong forms fail below; a byte matching none leaves n at 0.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (t & 0x3F);
    }
    // A fault gives one "?" and moves on a single byte, so the next bytes are tried as new starts:
    // C3 41 gives "?" then "A".
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      out += u'?';
      ++i;
      continue;
    }
    // U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate joins the low one after it into one code point, and ++i consumes the second
    // unit.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      out += '?';
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Length of the UTF-8 sequence at offset when it is well formed, else 0.
static size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // Only the shape is checked here; IsValidUtf8 checks the code point's range.
  size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    // The code point is rebuilt to reject shapes that are well formed yet invalid: C0 80 gives 0,
    // below the least value 0x80.
    char32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view s) {
  // Valid text is returned whole, without the byte-by-byte pass.
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(s, i);
    // A sequence is kept only when all of it is valid; otherwise its lead byte alone is replaced.
    // ED A0 80 encodes a surrogate, so it becomes three U+FFFD, since each continuation byte then
    // fails on its own.
    if (n != 0 && IsValidUtf8(s.substr(i, n))) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for the one byte
      ++i;
    }
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  GbkConverters& gc = Gbk();
  // Without a handle, each byte becomes "?".
  if (!gc.toUtf8.IsOpen()) return std::string(gbk.size(), '?');
  // A two-byte GBK character becomes three UTF-8 bytes, hence half as much again: 4 bytes give a
  // capacity of 6.
  return gc.toUtf8.Run(gbk, "?", [](std::string_view, size_t) { return size_t{1}; }, gbk.size() * 3 / 2);
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  GbkConverters& gc = Gbk();
  if (!gc.fromUtf8.IsOpen()) return std::string(utf8.size(), '?');
  // A well-formed character GBK lacks is skipped whole; a malformed byte alone.
  auto skip = [](std::string_view in, size_t offset) -> size_t {
    size_t n = Utf8SequenceLength(in, offset);
    return n ? n : 1;
  };
  // A bad UTF-8 byte is skipped alone, so each gives its own "?".
  return gc.fromUtf8.Run(utf8, "?", skip, utf8.size());
}

std::string ToScriptEncoding(std::string_view utf8, TextEncoding encoding) {
  return encoding == TextEncoding::kGbk ? Utf8ToGbk(utf8) : std::string(utf8);
}

std::string FromScriptEncoding(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::kGbk ? GbkToUtf8(text) : std::string(text);
}

std::string GbkAddressToUtf8(std::string_view address) {
  const size_t query = address.find('?');
  // With no "?", substr takes the whole address.
  std::string out = GbkToUtf8(address.substr(0, query));
  if (query == std::string_view::npos) return out;
  static const char kHex[] = "0123456789ABCDEF";
  // Query bytes are not converted: each byte above 0x7F is written as its own hex code, so 0xC4
  // gives "%C4".
  for (char ch : address.substr(query)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

std::string ConvertEncoding(std::string_view input, const char* from, const char* to) {
  // When iconv cannot open the pair, the input is returned unchanged.
  if (IsAscii(input) || Normalise(from) == Normalise(to)) return std::string(input);
  Converter conv;
  if (!conv.Open(to, from)) return std::string(input);
  // A UTF-8 character the target cannot hold is one "?", not one per byte.
  const bool fromUtf8 = Normalise(from) == "UTF8";
  return conv.Run(
      input, "?",
      [fromUtf8](std::string_view text, size_t pos) { return fromUtf8 ? CharLength(text, pos) : size_t{1}; },
      input.size() * 2);
}

}  // namespace rivadov
