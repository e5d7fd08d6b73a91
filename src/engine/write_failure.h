// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "core/language_packs.h"
#include "core/text_format.h"
#include "platform/files.h"

namespace rivadov {

// The first place of a run where a file could not be written: the folder and
// the system's reason. The run stops there; any thread may record it.
class WriteFailure {
 public:
  // `path`: a folder (ending with the separator) or a file in one.
  void Record(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    const size_t slash = path.rfind(kPathSeparator);
    folder_ = slash == std::string::npos ? path : path.substr(0, slash + 1);
    error_ = error != 0 ? error : EIO;
    failed_ = true;
  }
  bool Failed() const { return failed_; }
  // "Cannot write to the folder F: reason" in the language of the packs.
  std::string Text(const LanguagePacks& lang) const {
    std::lock_guard lock(mutex_);
    const std::string format = lang.ScreenText(
        "tip_folder_not_writable", "The pictures cannot be written to the folder %s: %s. The download stopped.");
    return FormatText(format, {folder_, std::strerror(error_)});
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> failed_{false};
  std::string folder_;
  int error_ = 0;
};

}  // namespace rivadov
