// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/chunk_cache.h"

namespace rivadov {

// A hit needs the same chunk name and byte-for-byte the same source. It moves the entry to the
// front of ages_ as the most recently used.
std::optional<std::string> ChunkCache::Find(const std::string& chunkName, const std::string& source) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(chunkName);
  if (it == entries_.end() || it->second.source != source) return std::nullopt;
  ages_.splice(ages_.begin(), ages_, it->second.age);
  return it->second.compiled;
}

void ChunkCache::Store(const std::string& chunkName, const std::string& source, std::string compiled) {
  std::lock_guard lock(mutex_);
  const std::size_t size = source.size() + compiled.size();
  // A pair larger than the whole budget is not kept at all, so the cache is not emptied for it.
  if (size > maxBytes_) return;
  auto it = entries_.find(chunkName);
  if (it != entries_.end()) {
    bytes_ -= it->second.source.size() + it->second.compiled.size();
    ages_.erase(it->second.age);
    entries_.erase(it);
  }
  // Evicts from the back of ages_, the least recently used, until the new pair fits. With
  // maxBytes_ 100, bytes_ 90 and a new pair of 30, entries go until bytes_ is 70 or less.
  while (bytes_ + size > maxBytes_ && !ages_.empty()) {
    auto oldest = entries_.find(ages_.back());
    bytes_ -= oldest->second.source.size() + oldest->second.compiled.size();
    entries_.erase(oldest);
    ages_.pop_back();
  }
  ages_.push_front(chunkName);
  entries_.emplace(chunkName, Entry{source, std::move(compiled), ages_.begin()});
  bytes_ += size;
}

void ChunkCache::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  ages_.clear();
  bytes_ = 0;
}

}  // namespace rivadov
