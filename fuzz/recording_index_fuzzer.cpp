// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The index of a recording (index.txt of --record and of a script's test
// cases, which people edit): any bytes are read without fault, a file it names
// never leads out of the recording's folder, and what was read is written and
// read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "script/answer_folder.h"

using rivadov::RecordingIndex;
using rivadov::RecordingIndexEntry;

namespace {

bool SameEntry(const RecordingIndexEntry& a, const RecordingIndexEntry& b) {
  return a.kind == b.kind && a.method == b.method && a.address == b.address && a.requestFile == b.requestFile &&
         a.requestEncoding == b.requestEncoding && a.bodyFile == b.bodyFile && a.bodyEncoding == b.bodyEncoding &&
         a.ok == b.ok && a.status == b.status && a.setCookie == b.setCookie && a.cookies == b.cookies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordingIndex index;
  std::string error;
  if (!rivadov::ParseRecordingIndex(text, index, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  for (const RecordingIndexEntry& e : index.entries) {
    FUZZ_CHECK(e.bodyFile.empty() || rivadov::IsRecordingFileName(e.bodyFile));
    FUZZ_CHECK(e.requestFile.empty() || rivadov::IsRecordingFileName(e.requestFile));
    FUZZ_CHECK(e.bodyFile.find('/') == std::string::npos && e.bodyFile.rfind("..", 0) != 0);
  }
  RecordingIndex again;
  FUZZ_CHECK(rivadov::ParseRecordingIndex(rivadov::FormatRecordingIndex(index), again, error));
  FUZZ_CHECK(again.codepage == index.codepage);
  FUZZ_CHECK(again.entries.size() == index.entries.size());
  for (size_t i = 0; i < index.entries.size() && i < again.entries.size(); ++i)
    FUZZ_CHECK(SameEntry(index.entries[i], again.entries[i]));
  return 0;
}
