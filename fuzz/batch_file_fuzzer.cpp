// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// List files (a text file of inputs, one a line, named as the listing's input):
// any bytes are read without fault into trimmed lines of more than four bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text_helpers.h"
#include "engine/listing_job.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = rivadov::fuzz::ScratchFolder() + "list.txt";
  rivadov::fuzz::WriteWholeFile(path, data, size);
  FUZZ_CHECK(rivadov::IsBatchInput(path));
  for (const std::string& line : rivadov::ReadBatchLines(path)) {
    FUZZ_CHECK(line.size() > 4);
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(rivadov::TrimText(line) == line);
    rivadov::IsBatchInput(line);
    rivadov::BatchFilePath(line);
  }
  return 0;
}
