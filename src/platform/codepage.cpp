// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace rivadov {
namespace {

enum class CharWidth { kSingle, kDoubleByte, kUtf8 };

struct CodePage {
  std::string name;
  CharWidth width = CharWidth::kSingle;
  unsigned char leadLow = 0, leadHigh = 0;    // primary lead byte range
  unsigned char lead2Low = 0, lead2High = 0;  // second range (Shift_JIS)
  unsigned generation = 0;
};

std::string Normalise(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

CodePage Describe(const std::string& name, unsigned generation) {
  CodePage cp;
  cp.name = name;
  cp.generation = generation;
  const std::string n = Normalise(name);
  if (n == "UTF8") {
    cp.width = CharWidth::kUtf8;
  } else if (n == "GBK" || n == "CP936" || n == "GB2312" || n == "EUCCN" || n == "GB18030" ||
             n == "BIG5" || n == "CP950" || n == "BIG5HKSCS" || n == "EUCKR" || n == "CP949" ||
             n == "UHC" || n == "EUCTW") {
    cp.width = CharWidth::kDoubleByte;
    cp.leadLow = 0x81;
    cp.leadHigh = 0xFE;
  } else if (n == "SHIFTJIS" || n == "SJIS" || n == "CP932" || n == "MSKANJI" || n == "WINDOWS31J") {
    cp.width = CharWidth::kDoubleByte;
    cp.leadLow = 0x81;
    cp.leadHigh = 0x9F;
    cp.lead2Low = 0xE0;
    cp.lead2High = 0xFC;
  }
  return cp;
}

std::shared_mutex g_cpMutex;
CodePage* g_cp = nullptr;
unsigned g_generation = 0;

// Makes the current record. Every record made stays listed here and is never
// freed: another thread may still read one it took before a change.
CodePage* NewCurrentLocked(const std::string& iconvName) {
  static std::vector<CodePage*>* made = new std::vector<CodePage*>;
  made->push_back(new CodePage(Describe(iconvName, ++g_generation)));
  return made->back();
}

const CodePage& Current() {
  {
    std::shared_lock lock(g_cpMutex);
    if (g_cp) return *g_cp;
  }
  std::unique_lock lock(g_cpMutex);
  if (!g_cp) {
    const char* env = std::getenv("RIVADOV_CODEPAGE");
    g_cp = NewCurrentLocked(env && *env ? env : "GBK");
  }
  return *g_cp;
}

// One converter handle; iconv handles are not shared between threads.
class Converter {
 public:
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { Close(); }

  bool Open(const char* to, const char* from) {
    Close();
    handle_ = iconv_open(to, from);
    return handle_ != reinterpret_cast<iconv_t>(-1);
  }
  void Close() {
    if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    handle_ = reinterpret_cast<iconv_t>(-1);
  }
  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts input; on an unconvertible or malformed unit, writes `replacement`
  // and skips `skip(input, offset)` bytes.
  template <typename SkipFn>
  std::string Run(std::string_view input, std::string_view replacement, SkipFn skip, size_t capacity) {
    std::string out;
    out.resize(capacity + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t used = 0;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
      size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      used = out.size() - outLeft;
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: one replacement, skip the bad unit.
      if (out.size() - used < replacement.size() + 8) out.resize(out.size() * 2 + replacement.size());
      std::memcpy(out.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      size_t offset = input.size() - inLeft;
      size_t n = std::min(inLeft, std::max<size_t>(1, skip(input, offset)));
      in += n;
      inLeft -= n;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    for (;;) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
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
  iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

struct ThreadConverters {
  unsigned generation = 0;
  Converter toUtf16;    // ANSI -> UTF-16LE
  Converter fromUtf16;  // UTF-16LE -> ANSI
  Converter toUtf8;     // ANSI -> UTF-8
  Converter fromUtf8;   // UTF-8 -> ANSI
};

ThreadConverters& Converters(const CodePage& cp) {
  thread_local ThreadConverters tc;
  if (tc.generation != cp.generation) {
    tc.toUtf16.Open("UTF-16LE", cp.name.c_str());
    tc.fromUtf16.Open(cp.name.c_str(), "UTF-16LE");
    tc.toUtf8.Open("UTF-8", cp.name.c_str());
    tc.fromUtf8.Open(cp.name.c_str(), "UTF-8");
    tc.generation = cp.generation;
  }
  return tc;
}

std::u16string BytesToU16(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string U16ToBytes(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string AnsiCodePageName() { return Current().name; }

void SetAnsiCodePage(const std::string& iconvName) {
  std::unique_lock lock(g_cpMutex);
  g_cp = NewCurrentLocked(iconvName);
}

bool IsAnsiLeadByte(unsigned char byte) {
  const CodePage& cp = Current();
  if (cp.width != CharWidth::kDoubleByte) return false;
  return (byte >= cp.leadLow && byte <= cp.leadHigh) || (cp.lead2Low && byte >= cp.lead2Low && byte <= cp.lead2High);
}

std::size_t AnsiCharLength(std::string_view text, std::size_t pos) {
  const CodePage& cp = Current();
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return 1;
  if (cp.width == CharWidth::kDoubleByte) {
    bool lead = (c >= cp.leadLow && c <= cp.leadHigh) || (cp.lead2Low && c >= cp.lead2Low && c <= cp.lead2High);
    return (lead && pos + 1 < text.size() && text[pos + 1] != '\0') ? 2 : 1;
  }
  if (cp.width == CharWidth::kUtf8) {
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t i = 1;
    while (i < n && pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80) ++i;
    return i;
  }
  return 1;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  if (IsAscii(ansi)) return std::u16string(ansi.begin(), ansi.end());
  const CodePage& cp = Current();
  ThreadConverters& tc = Converters(cp);
  if (!tc.toUtf16.IsOpen()) return std::u16string(ansi.size(), u'?');
  static const char kQuestion[] = {'?', '\0'};
  std::string bytes = tc.toUtf16.Run(ansi, std::string_view(kQuestion, 2),
                                     [](std::string_view, size_t) { return size_t{1}; }, ansi.size() * 2);
  return BytesToU16(bytes);
}

std::string Utf16ToAnsi(std::u16string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  if (ascii) return std::string(text.begin(), text.end());
  const CodePage& cp = Current();
  ThreadConverters& tc = Converters(cp);
  if (!tc.fromUtf16.IsOpen()) return std::string(text.size(), '?');
  // Skip one whole character: a valid surrogate pair is four bytes, anything else two.
  auto skip = [](std::string_view in, size_t offset) -> size_t {
    if (offset + 4 <= in.size()) {
      unsigned hi = static_cast<unsigned char>(in[offset]) | (static_cast<unsigned char>(in[offset + 1]) << 8);
      unsigned lo = static_cast<unsigned char>(in[offset + 2]) | (static_cast<unsigned char>(in[offset + 3]) << 8);
      if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) return 4;
    }
    return 2;
  };
  return tc.fromUtf16.Run(U16ToBytes(text), "?", skip, text.size() * 2);
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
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
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (t & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      out += u'?';
      ++i;
      continue;
    }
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
    char32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    i += n;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  const CodePage& cp = Current();
  ThreadConverters& tc = Converters(cp);
  if (!tc.toUtf8.IsOpen()) return Utf16ToUtf8(AnsiToUtf16(ansi));
  return tc.toUtf8.Run(ansi, "?", [](std::string_view, size_t) { return size_t{1}; }, ansi.size() * 3 / 2);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  const CodePage& cp = Current();
  ThreadConverters& tc = Converters(cp);
  if (!tc.fromUtf8.IsOpen()) return Utf16ToAnsi(Utf8ToUtf16(utf8));
  // A well-formed character the code page lacks is skipped whole; a malformed byte alone.
  auto skip = [](std::string_view in, size_t offset) -> size_t {
    size_t n = Utf8SequenceLength(in, offset);
    return n ? n : 1;
  };
  return tc.fromUtf8.Run(utf8, "?", skip, utf8.size());
}

std::string ConvertEncoding(std::string_view input, const char* from, const char* to) {
  if (IsAscii(input) || Normalise(from) == Normalise(to)) return std::string(input);
  Converter conv;
  if (!conv.Open(to, from)) return std::string(input);
  return conv.Run(input, "?", [](std::string_view, size_t) { return size_t{1}; }, input.size() * 2);
}

}  // namespace rivadov
