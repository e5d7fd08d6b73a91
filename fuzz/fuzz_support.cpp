// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace rivadov::fuzz {

// Built once, on the first call. The string is allocated and never freed, so it is still valid
// when the exit handler calls ScratchFolder again. mkdtemp fills in the pattern in place; failure
// aborts through Fail.
const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "rivadov-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
    auto* path = new std::string(pattern + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return path;
  }();
  return *folder;
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  // trunc drops any earlier content, so a shorter input leaves no old bytes behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write the input file");
}

// abort makes the run end as a crash would.
void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: property failed: %s\n", what);
  std::abort();
}

}  // namespace rivadov::fuzz
