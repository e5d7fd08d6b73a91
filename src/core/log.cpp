// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/product.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/log_file.h"
#include "platform/terminal.h"

namespace rivadov {
namespace {

// A log larger than this is emptied before the next line is written: at opening
// and while the program runs alike, so one run cannot grow it without bound.
constexpr std::uint64_t kMaxSize = 0x100000;
// The most text one line holds, in UTF-16 units; a longer text is cut and marked.
constexpr size_t kMaxLineText = 4096;

std::string TimeText() {
  const std::optional<std::tm> local = LocalTime(std::time(nullptr));
  char buf[64];
  if (!local || std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &*local) == 0) return {};
  return buf;
}

bool WriteUtf16(LogFile& file, const std::u16string& wide) {
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  return file.Append(bytes.data(), bytes.size());
}

bool WriteByteOrderMark(LogFile& file) {
  static const char kBom[] = {'\xFF', '\xFE'};
  return file.Append(kBom, sizeof kBom);
}

// The text of one line in UTF-16, cut after kMaxLineText units (never inside a
// surrogate pair) with a mark that gives the whole length. Only the start of a
// huge text is converted.
std::u16string LineText(const std::string& text) {
  // Every unit comes from at least one byte and every character from at most
  // four, so this many bytes hold more units than a line keeps.
  const size_t take = std::min(text.size(), 4 * kMaxLineText + 4);
  std::u16string wide = Utf8ToUtf16(std::string_view(text).substr(0, take));
  if (take == text.size() && wide.size() <= kMaxLineText) return wide;
  size_t keep = std::min(wide.size(), kMaxLineText);
  if (keep == kMaxLineText && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  return wide + Utf8ToUtf16(" [... cut: " + std::to_string(text.size()) + " bytes in all]");
}

// Without a file log there is nowhere else to say why, so standard error hears it once.
void SayNoFileLog(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "%s: no log file: %s %s\n", ProgramShortName(), ToTerminal(path).c_str(), why.c_str());
}

}  // namespace

std::string DefaultLogPath(const std::string& programFolder) { return programFolder + product::kKeyName + ".txt"; }

ProgramLog::~ProgramLog() { Close(); }

// Caller holds the lock. The size rule of opening, before every line: a file
// larger than kMaxSize is emptied and starts again with its byte order mark.
// (Another copy of the program may share the file, so its size is asked anew.)
void ProgramLog::KeepBelowMaxSizeLocked() {
  if (file_.Size() > kMaxSize && file_.Truncate()) WriteByteOrderMark(file_);
}

// Caller holds the lock. Writes "time|text\r\n".
bool ProgramLog::WriteLineLocked(const std::string& text) {
  if (!file_.IsOpen()) return false;
  KeepBelowMaxSizeLocked();
  return WriteUtf16(file_, Utf8ToUtf16(TimeText() + "|") + LineText(text) + u"\r\n");
}

void ProgramLog::CloseLocked() {
  if (!file_.IsOpen()) return;
  WriteLineLocked("exit");
  file_.Close();
}

bool ProgramLog::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  path_ = Utf8ToUtf16(path);
  // Only a regular file is a log (see LogFile): at a link, a FIFO or anything
  // else there is no file log.
  bool created = false;
  std::string refusal;
  if (!file_.Open(path, &created, &refusal)) {
    if (!refusal.empty()) SayNoFileLog(path, refusal);
    return false;
  }
  const bool emptied = file_.Size() > kMaxSize && file_.Truncate();
  if (created || emptied) WriteByteOrderMark(file_);
  return WriteLineLocked(std::string("init ") + product::kDisplayName + " " + product::Version() + ", built " +
                         product::BuildDate());
}

bool ProgramLog::Write(const std::string& text) {
  std::lock_guard lock(mutex_);
  return WriteLineLocked(text);
}

void ProgramLog::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

std::string ProgramLog::Path() const {
  std::lock_guard lock(mutex_);
  return Utf16ToUtf8(path_);
}

bool ProgramLog::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.IsOpen();
}

}  // namespace rivadov
