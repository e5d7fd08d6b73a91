// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A small file system of the test's own (tmpfs), for what a full or read-only
// disk does to the program. Mounting needs root (as CI runs the tests); a test
// that gets none says so and skips.
#pragma once

#include <cstddef>
#include <string>

namespace rivadov::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` at a new temporary folder, read-only if asked.
  explicit SmallDisk(std::size_t bytes, bool readOnly = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& Problem() const { return problem_; }
  // The mount point (native path ending with "/").
  const std::string& Path() const { return path_; }
  // Fills what is left of it, so the next write fails for lack of space.
  void Fill();

 private:
  std::string path_;
  std::string problem_;
  bool mounted_ = false;
};

}  // namespace rivadov::test

// Skips the test when the small disk could not be mounted (not root).
#define RIVADOV_REQUIRE_SMALL_DISK(disk)                                                  \
  do {                                                                                    \
    if (!(disk).Mounted()) GTEST_SKIP() << "no small disk to test with: " << (disk).Problem(); \
  } while (0)
