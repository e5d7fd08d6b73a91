// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rivadov::test {

// Mounts a tmpfs of a fixed size at a fresh temporary folder for tests and tears it down on
// destruction; a failed step leaves Mounted false with the reason in Problem, and Fill writes
// 4096-byte blocks into one file until a write fails.
SmallDisk::SmallDisk(std::size_t bytes, bool readOnly) {
  std::string pattern = (std::filesystem::temp_directory_path() / "rivadov-disk-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    problem_ = std::strerror(errno);
    return;
  }
  // Set before mounting, so the destructor still removes the folder when the mount fails.
  path_ = pattern + "/";
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC | (readOnly ? MS_RDONLY : 0);
  if (::mount("tmpfs", pattern.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    problem_ = std::string("mount: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // A lazy detach succeeds even while files inside are still open, and it must come before the
  // folder is removed.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

void SmallDisk::Fill() {
  std::ofstream out(path_ + ".filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

}  // namespace rivadov::test
