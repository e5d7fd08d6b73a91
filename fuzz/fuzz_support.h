// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz harnesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rivadov::fuzz {

// A folder made once per process (native path ending with "/"), removed at exit.
const std::string& ScratchFolder();

// Replaces the file at `path` with these bytes; aborts when it cannot.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Ends the run as a crash would, naming the property that did not hold, so that
// libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace rivadov::fuzz

// Checks a property of the parser's result.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::rivadov::fuzz::Fail(#condition); \
  } while (0)
