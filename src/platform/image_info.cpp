// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image_info.h"

#include <mutex>

#include "platform/files.h"
#include "platform/program_module.h"

namespace rivadov {
namespace {

using SizeReader = int (*)(const char* nativePath, int* width, int* height);

// Loads a separate module holding the picture-size reader on first use, and calls it for each file
// asked about. Module keeps the function pointer and any load problem in function-local statics
// filled under std::call_once, so concurrent first calls load it once and later calls only read.
// ReadImageSize turns an answer of 1 with a positive size into a pair, and anything else into
// nullopt.
struct ReaderModule {
  SizeReader read = nullptr;
  std::string problem;  // why it could not be loaded
};

const ReaderModule& Module() {
  static ReaderModule module;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = OpenProgramModule(RIVADOV_IMAGE_MODULE_FILE, &module.problem);
    if (!handle) return;
    module.read = reinterpret_cast<SizeReader>(ProgramModuleSymbol(handle, "rivadov_read_image_size"));
    if (!module.read) module.problem = std::string(RIVADOV_IMAGE_MODULE_FILE) + ": not the picture size reader";
  });
  return module;
}

}  // namespace

std::optional<std::pair<int, int>> ReadImageSize(const std::string& path) {
  if (path.empty() || !FileExists(path)) return std::nullopt;
  const ReaderModule& module = Module();
  if (!module.read) return std::nullopt;
  int width = 0, height = 0;
  if (module.read(path.c_str(), &width, &height) != 1 || width <= 0 || height <= 0) return std::nullopt;
  return std::make_pair(width, height);
}

std::string ImageReaderProblem() { return Module().problem; }

}  // namespace rivadov
