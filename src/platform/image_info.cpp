// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image_info.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

using SizeReader = int (*)(const char* nativePath, int* width, int* height);

struct ReaderModule {
  SizeReader read = nullptr;
  std::string problem;  // why it could not be loaded
};

// Installed, the module is in the library folder beside bin/; a program run
// from the build tree (or a test) takes the one the build made. An installed
// program never looks in the build tree.
std::string ModulePath() {
  const std::string exe = ExecutableFolder();
  if (!exe.empty() && !InstalledDataFolder(exe).empty()) return NativePath(exe) + "../" RIVADOV_IMAGE_MODULE_INSTALLED;
  return RIVADOV_IMAGE_MODULE_BUILT;
}

const ReaderModule& Module() {
  static ReaderModule module;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string path = ModulePath();
    // Kept loaded for the life of the program.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      module.problem = why ? why : path + ": cannot be loaded";
      return;
    }
    module.read = reinterpret_cast<SizeReader>(::dlsym(handle, "rivadov_read_image_size"));
    if (!module.read) module.problem = path + ": not the picture size reader";
  });
  return module;
}

}  // namespace

std::optional<std::pair<int, int>> ReadImageSize(const std::string& ansiPath) {
  if (ansiPath.empty() || !FileExists(ansiPath)) return std::nullopt;
  const ReaderModule& module = Module();
  if (!module.read) return std::nullopt;
  int width = 0, height = 0;
  if (module.read(NativePath(ansiPath).c_str(), &width, &height) != 1 || width <= 0 || height <= 0) return std::nullopt;
  return std::make_pair(width, height);
}

std::string ImageReaderProblem() { return Module().problem; }

}  // namespace rivadov
