// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled site scripts, kept so that trying the same unchanged file again (the
// listing walk tries every catalogue entry for every input) skips the parser.
// Each script host keeps one for the states it builds.
//
// An entry is reused only when the file's bytes are exactly the bytes it was
// compiled from; the compiled form keeps the chunk name and line information, so
// error texts are the same as from source.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace rivadov {

class ChunkCache {
 public:
  explicit ChunkCache(std::size_t maxBytes = 32u << 20) : maxBytes_(maxBytes) {}

  // The compiled form of `source` loaded under `chunkName`, when cached.
  std::optional<std::string> Find(const std::string& chunkName, const std::string& source);
  void Store(const std::string& chunkName, const std::string& source, std::string compiled);
  void Clear();

 private:
  struct Entry {
    std::string source;
    std::string compiled;
    std::list<std::string>::iterator age;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> ages_;  // most recently used first
  std::size_t bytes_ = 0;
  std::size_t maxBytes_;
};

}  // namespace rivadov
