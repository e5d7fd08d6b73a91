// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loaded_modules.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace rivadov::test {

void KeepLoadedModulesUntilExit() {
  // The names first: dlopen cannot be called while the list is walked.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  // Opened again without loading anything, and marked never to be unloaded;
  // the handles are kept on purpose.
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace rivadov::test
