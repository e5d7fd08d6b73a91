// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/answer_folder.h"

#include <cstdio>
#include <cstdlib>

#include "core/net_routines.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace rivadov {
namespace {

// The comment block that FormatRecordingIndex puts at the top of every index; ParseRecordingIndex
// skips it because each of its lines starts with '#'.
const char kIndexHeader[] =
    "# Rivadov recording: the answers the site scripts' fetches got, in the order\n"
    "# they came. A replay answers a fetch with the first unused block of the same\n"
    "# fetch, method, address and request body (the last one again once all are\n"
    "# used). Values: \\\\, \\t, \\n, \\r and \\xHH stand for bytes. Files: \"utf-8\"\n"
    "# text, or \"raw\" bytes in the code page below. Edit the files to change an\n"
    "# answer; see the site script authors' guide (scripting.md).\n";

// Writes a value so that it fits on one index line of printable ASCII. A backslash becomes \\, and
// tab, newline and carriage return become \t, \n and \r. Any other byte below 0x20 or from 0x7F up
// becomes \xHH with two upper-case hex digits. For example, the bytes 'a', TAB, 0xC3 become
// a\t\xC3.
std::string Escape(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The value of one hex digit of either case, or -1 when `c` is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escapes back to bytes; an escape that is not one stays as written.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end of the value has nothing after it and is kept as written.
    if (value[i] != '\\' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[i + 1];
    if (next == '\\') out += '\\', ++i;
    else if (next == 't') out += '\t', ++i;
    else if (next == 'n') out += '\n', ++i;
    else if (next == 'r') out += '\r', ++i;
    else if (next == 'x' && i + 3 < value.size() && HexDigit(value[i + 2]) >= 0 && HexDigit(value[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
      i += 3;
    } else {
      // An unknown escape keeps its backslash, and the next pass of the loop copies the character
      // after it as a plain byte, so \q stays \q.
      out += '\\';
    }
  }
  return out;
}

// The only file encodings the index accepts. Load converts "utf-8" files and hands "raw" ones over
// unchanged.
bool KnownEncoding(const std::string& encoding) { return encoding == "utf-8" || encoding == "raw"; }

// A recording is read only from regular files of its own folder, each no
// longer than a page fetch may be: a FIFO there cannot hold the reader up, a
// link cannot hand it a file from elsewhere, a huge file cannot fill the
// memory.
bool ReadRecordingFile(const std::string& folder, const std::string& name, std::string& out, std::string* why) {
  return ReadFileOfFolder(folder, name, kMaxPageBytes, out, why);
}

}  // namespace

bool IsRecordingFileName(const std::string& name) {
  // No leading dot, so '.', '..' and hidden names are refused. With the character set below, which
  // holds no separator, a name can only name a file directly inside the folder.
  if (name.empty() || name[0] == '.' || name.size() > 200) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

// Answers are numbered from 1 in their order; the number is only for a reader, as
// ParseRecordingIndex ignores what follows "answer". Request, body and set-cookie lines are
// written only when they have a value, and an absent line parses back as empty.
std::string FormatRecordingIndex(const RecordingIndex& index) {
  std::string text = kIndexHeader;
  text += "codepage " + Escape(index.codepage) + "\n";
  int number = 0;
  for (const RecordingIndexEntry& e : index.entries) {
    text += "\nanswer " + std::to_string(++number) + "\n";
    text += std::string("fetch ") + FetchKindName(e.kind) + "\n";
    text += "method " + Escape(e.method) + "\n";
    text += "address " + Escape(e.address) + "\n";
    if (!e.requestFile.empty()) text += "request " + e.requestFile + " " + e.requestEncoding + "\n";
    if (!e.bodyFile.empty()) text += "body " + e.bodyFile + " " + e.bodyEncoding + "\n";
    // The status is written for both "ok" and "failed", as in "result failed 404".
    text += std::string("result ") + (e.ok ? "ok" : "failed") + " " + std::to_string(e.status) + "\n";
    if (!e.setCookie.empty()) text += "set-cookie " + Escape(e.setCookie) + "\n";
    for (const std::string& cookie : e.cookies) text += "cookie " + Escape(cookie) + "\n";
  }
  return text;
}

// Reads line by line, keeping a pointer to the block opened by the last "answer" line; `finish`
// checks that block when the next one opens and at the end of the text. `index` is reset first. On
// failure it keeps the blocks read up to the faulty line, which Begin uses to find old files.
bool ParseRecordingIndex(const std::string& text, RecordingIndex& index, std::string& error) {
  index = RecordingIndex();
  RecordingIndexEntry* entry = nullptr;
  bool hasFetch = false, hasAddress = false;
  int entryLine = 0;
  // The error names the line of the "answer" that opened the incomplete block, not the line where
  // the block ends.
  auto finish = [&]() {
    if (entry && (!hasFetch || !hasAddress)) {
      error = "line " + std::to_string(entryLine) + ": the answer names no " + (hasFetch ? "address" : "fetch");
      return false;
    }
    return true;
  };
  size_t pos = 0;
  int lineNumber = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() : eol + 1;
    ++lineNumber;
    // A line ending in CRLF reads the same as one ending in LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The key is everything up to the first space and the value is all after it, so values may
    // contain spaces. A line without a space has an empty value.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // The code page line may stand anywhere, even between blocks; the last such line wins.
    if (key == "codepage") {
      index.codepage = Unescape(value);
      continue;
    }
    if (key == "answer") {
      if (!finish()) return false;
      index.entries.emplace_back();
      entry = &index.entries.back();
      // Each block must name its own fetch and address, so the flags from the block before are
      // reset.
      hasFetch = hasAddress = false;
      entryLine = lineNumber;
      continue;
    }
    if (!entry) continue;  // before the first answer: nothing this reader knows
    if (key == "fetch") {
      auto kind = FetchKindFromName(value);
      if (!kind) {
        error = where + "unknown fetch \"" + value + "\"";
        return false;
      }
      entry->kind = *kind;
      hasFetch = true;
    } else if (key == "method") {
      entry->method = Unescape(value);
    } else if (key == "address") {
      entry->address = Unescape(value);
      hasAddress = true;
    } else if (key == "request" || key == "body") {
      const size_t gap = value.find(' ');
      const std::string file = value.substr(0, gap);
      // Without a second word the file is taken as raw: "body 0002.txt" reads like "body 0002.txt
      // raw".
      const std::string encoding = gap == std::string::npos ? "raw" : value.substr(gap + 1);
      if (!IsRecordingFileName(file)) {
        error = where + "\"" + file + "\" is not a file name of the recording's folder";
        return false;
      }
      if (!KnownEncoding(encoding)) {
        error = where + "unknown encoding \"" + encoding + "\" (utf-8 or raw)";
        return false;
      }
      (key == "request" ? entry->requestFile : entry->bodyFile) = file;
      (key == "request" ? entry->requestEncoding : entry->bodyEncoding) = encoding;
    } else if (key == "result") {
      // ok is true only when the value starts with "ok"; the status is the number after the first
      // space. So "failed 404" gives false and 404, and a bare "ok" gives status 0.
      entry->ok = value.rfind("ok", 0) == 0;
      const size_t gap = value.find(' ');
      entry->status = gap == std::string::npos ? 0 : std::strtol(value.c_str() + gap + 1, nullptr, 10);
    } else if (key == "set-cookie") {
      entry->setCookie = Unescape(value);
    } else if (key == "cookie") {
      // Cookie lines add up in their order, while every other key keeps only its last line in the
      // block.
      entry->cookies.push_back(Unescape(value));
    }
  }
  return finish();
}

// Every path below is made by appending a bare file name to folder_.
FolderAnswerStore::FolderAnswerStore(const std::string& folder) : folder_(WithTrailingSeparator(folder)) {}

// Resets the in-memory index under the lock. It then deletes the body and request files that the
// recording already in the folder names, and overwrites that index with one that has no answers.
bool FolderAnswerStore::Begin() {
  std::lock_guard lock(mutex_);
  index_ = RecordingIndex();
  index_.codepage = "GBK";  // until an answer says the script's encoding
  if (!DirectoryExists(folder_) && !CreateFolders(folder_)) {
    error_ = "cannot make the folder " + folder_;
    return false;
  }
  const std::string indexPath = folder_ + kRecordingIndexName;
  std::string text;
  if (ReadRecordingFile(folder_, kRecordingIndexName, text, nullptr)) {
    RecordingIndex old;
    std::string ignored;
    ParseRecordingIndex(text, old, ignored);  // what it names up to a fault
    // Only names that passed IsRecordingFileName while parsing reach RemoveFile, so the removal
    // stays inside the folder.
    for (const RecordingIndexEntry& e : old.entries) {
      if (!e.bodyFile.empty()) RemoveFile(folder_ + e.bodyFile);
      if (!e.requestFile.empty()) RemoveFile(folder_ + e.requestFile);
    }
  }
  // The answers hold the session cookies the site set: for the person alone.
  if (!WriteFileAtomic(indexPath, FormatRecordingIndex(index_), kPrivateFileMode)) {
    error_ = "cannot write " + indexPath;
    return false;
  }
  return true;
}

// Stores one text of a fetch and reports in `encoding` how it was stored. The text is converted
// from the script's encoding to UTF-8 and back; only when that gives exactly `text` is the UTF-8
// form written. Otherwise the original bytes are written raw, so Load returns the same bytes in
// either case.
bool FolderAnswerStore::WriteText(const std::string& name, const std::string& text, TextEncoding script,
                                  std::string& encoding) {
  // As UTF-8 where that gives the same text back, so that an editor shows it.
  std::string utf8 = FromScriptEncoding(text, script);
  const bool asUtf8 = ToScriptEncoding(utf8, script) == text;
  encoding = asUtf8 ? "utf-8" : "raw";
  if (WriteFileAtomic(folder_ + name, asUtf8 ? utf8 : text, kPrivateFileMode)) return true;
  error_ = "cannot write " + folder_ + name;
  return false;
}

bool FolderAnswerStore::Add(const FetchRequest& request, const FetchAnswer& answer) {
  std::lock_guard lock(mutex_);
  RecordingIndexEntry e;
  e.kind = request.kind;
  e.method = request.method;
  e.address = request.address;
  e.ok = answer.ok;
  e.status = answer.status;
  e.setCookie = answer.setCookie;
  e.cookies = answer.cookiesSet;
  // The first answer fixes the recording's code page from its request's encoding. Later answers
  // are written with that code page, whatever their own request says.
  if (index_.entries.empty()) index_.codepage = request.encoding == TextEncoding::kUtf8 ? "UTF-8" : "GBK";
  const TextEncoding script = index_.codepage == "UTF-8" ? TextEncoding::kUtf8 : TextEncoding::kGbk;
  char stem[32];
  // Files are named after the answer's number, zero-padded to four digits: the third answer writes
  // 0003.txt and 0003-request.txt. From answer 10000 on the number has more digits, which still
  // fits in `stem`.
  std::snprintf(stem, sizeof stem, "%04zu", index_.entries.size() + 1);
  if (!request.body.empty()) {
    e.requestFile = std::string(stem) + "-request.txt";
    // When a file cannot be written, the answer is not added and the index stays as it was; error_
    // names the file.
    if (!WriteText(e.requestFile, request.body, script, e.requestEncoding)) return false;
  }
  if (!answer.body.empty()) {
    e.bodyFile = std::string(stem) + ".txt";
    if (!WriteText(e.bodyFile, answer.body, script, e.bodyEncoding)) return false;
  }
  // The whole index is rewritten after each answer, so after each successful Add the file on disk
  // lists every answer added so far.
  index_.entries.push_back(std::move(e));
  if (!WriteFileAtomic(folder_ + kRecordingIndexName, FormatRecordingIndex(index_), kPrivateFileMode)) {
    // Takes the entry back so that index_ matches the index last written. The next answer then
    // gets the same number and file names again.
    index_.entries.pop_back();
    error_ = "cannot write " + folder_ + kRecordingIndexName;
    return false;
  }
  return true;
}

// Reads the index and every file it names back into requests and answers, in the index's order. It
// works from folder_ alone, so it can load a recording that this store never wrote.
bool FolderAnswerStore::Load(std::vector<RecordedAnswer>& answers, std::string& error) {
  answers.clear();
  const std::string indexPath = folder_ + kRecordingIndexName;
  std::string text, why;
  if (!ReadRecordingFile(folder_, kRecordingIndexName, text, &why)) {
    error = "no recording in " + folder_ + " (" + kRecordingIndexName + ": " + why + ")";
    return false;
  }
  RecordingIndex index;
  if (!ParseRecordingIndex(text, index, error)) {
    error = indexPath + ": " + error;
    return false;
  }
  // The texts are in the encoding of the script that got them (GBK unless named).
  std::string codepage = index.codepage;
  // The code page is compared without regard to case, and only UTF-8 or UTF8 selects UTF-8. Any
  // other name, an empty one included, means GBK.
  for (char& c : codepage)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const TextEncoding script = codepage == "UTF-8" || codepage == "UTF8" ? TextEncoding::kUtf8 : TextEncoding::kGbk;
  auto readText = [&](const std::string& file, const std::string& encoding, std::string& out) {
    std::string bytes;
    if (!ReadRecordingFile(folder_, file, bytes, &why)) {
      error = "the recording's file " + folder_ + file + " cannot be read (" + why + ")";
      return false;
    }
    // "utf-8" files are converted back to the script's encoding. The only other encoding the
    // parser lets through is "raw", which is handed over byte for byte.
    if (encoding == "utf-8") out = ToScriptEncoding(bytes, script);
    else out = std::move(bytes);
    return true;
  };
  for (const RecordingIndexEntry& e : index.entries) {
    RecordedAnswer recorded;
    recorded.request.kind = e.kind;
    // A block without a method line replays as a GET.
    recorded.request.method = e.method.empty() ? "GET" : e.method;
    recorded.request.address = e.address;
    if ((!e.requestFile.empty() && !readText(e.requestFile, e.requestEncoding, recorded.request.body)) ||
        (!e.bodyFile.empty() && !readText(e.bodyFile, e.bodyEncoding, recorded.answer.body))) {
      // One unreadable file fails the whole load, and no answers are handed back.
      answers.clear();
      return false;
    }
    recorded.answer.ok = e.ok;
    recorded.answer.status = e.status;
    recorded.answer.setCookie = e.setCookie;
    recorded.answer.cookiesSet = e.cookies;
    answers.push_back(std::move(recorded));
  }
  return true;
}

// Takes the lock, because Begin and Add set error_ while holding it.
std::string FolderAnswerStore::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace rivadov
