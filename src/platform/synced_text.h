// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A text that one thread writes while others read it.
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace rivadov {

class SyncedText {
 public:
  SyncedText() = default;
  explicit SyncedText(std::string v) : value_(std::move(v)) {}
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(std::string v) {
    std::lock_guard lock(mutex_);
    value_ = std::move(v);
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

}  // namespace rivadov
