// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A recording kept in a plain folder that a person can read and edit:
//
//   index.txt         one block per answer, in the order they came
//   0001.txt, ...     the answers' texts, one file each
//   0001-request.txt  a request body (sendhttpdata), when there was one
//
// index.txt (ASCII; "#" starts a comment line):
//
//   codepage GBK
//
//   answer 1
//   fetch gethtml
//   method GET
//   address http://shop.example/albums?page=1
//   body 0001.txt utf-8
//   result ok 200
//   cookie sid=42; Path=/
//
// Values stand as they are, except that a backslash, bytes below 0x20, 0x7F and
// bytes of 0x80 or more are written \\, \t, \n, \r or \xHH. A file is "utf-8"
// (the text as UTF-8, converted to the script's encoding when read) or "raw"
// (the bytes the script got, in the script's encoding, which the first line
// names: GBK or UTF-8). Further
// lines: "request FILE ENCODING" (the request body), "set-cookie VALUE"
// (sendhttpdata's second result), one "cookie VALUE" per Set-Cookie header.
// A block without "body" answered an empty text; "result failed" marks a
// failed fetch.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "script/fetch_recording.h"

namespace rivadov {

inline constexpr char kRecordingIndexName[] = "index.txt";

// One block of index.txt.
struct RecordingIndexEntry {
  FetchKind kind = FetchKind::kPage;
  std::string method, address;
  std::string requestFile, requestEncoding;  // empty when the request had no body
  std::string bodyFile, bodyEncoding;        // empty when the answer was empty
  bool ok = false;
  long status = 0;
  std::string setCookie;
  std::vector<std::string> cookies;
};

struct RecordingIndex {
  std::string codepage;  // the code page of the raw files
  std::vector<RecordingIndexEntry> entries;
};

std::string FormatRecordingIndex(const RecordingIndex& index);
// False with `error` ("line N: ...") for a block without its fetch or address,
// an unknown fetch, or a file name that is not a plain name inside the folder.
// Unknown lines are left alone.
bool ParseRecordingIndex(const std::string& text, RecordingIndex& index, std::string& error);
// A file name the index may name: letters, digits, ".", "-" and "_", not
// starting with a dot.
bool IsRecordingFileName(const std::string& name);

class FolderAnswerStore : public AnswerStore {
 public:
  // `folder` is an path, with or without the separator at its end.
  explicit FolderAnswerStore(const std::string& folder);

  // Starts a new recording: makes the folder (with its parents) and removes
  // the index and the files that an earlier recording there named (nothing
  // else). False with Error() when that fails.
  bool Begin();

  bool Add(const FetchRequest& request, const FetchAnswer& answer) override;
  bool Load(std::vector<RecordedAnswer>& answers, std::string& error) override;
  std::string Error() const override;

  const std::string& Folder() const { return folder_; }

 private:
  bool WriteText(const std::string& name, const std::string& text, TextEncoding script, std::string& encoding);

  std::string folder_;
  mutable std::mutex mutex_;
  RecordingIndex index_;
  std::string error_;
};

}  // namespace rivadov
