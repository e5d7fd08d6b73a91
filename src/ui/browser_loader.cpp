// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser_loader.h"

#include <utility>

#include "platform/program_module.h"

#if defined(RIVADOV_SANITIZED)
// Chromium inside Qt WebEngine frees some of its objects through a base of
// another size (sized delete), which AddressSanitizer reports as a type
// mismatch although the library is neither ours nor instrumented. Programs that
// may load the browser turn that one check off; every other check stays. (The
// sanitizer reads this when the program starts, so it lives in the program,
// not in the module.)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace rivadov {
namespace {

LoginBrowserFactory& Factory() {
  static LoginBrowserFactory factory;
  return factory;
}

struct Module {
  MakeLoginBrowserFunction make = nullptr;
  std::string problem;
};

const Module& LoadedModule() {
  // Loaded once and kept for the life of the program (WebEngine cannot be
  // unloaded once it ran).
  static const Module module = [] {
    Module m;
    // Only from beside the program, or its installed library folder, and only
    // a file no other user can have changed.
    void* handle = OpenProgramModule(RIVADOV_BROWSER_MODULE_FILE, &m.problem);
    if (!handle) return m;
    m.make = reinterpret_cast<MakeLoginBrowserFunction>(ProgramModuleSymbol(handle, kMakeLoginBrowserSymbol));
    if (!m.make) m.problem = std::string(RIVADOV_BROWSER_MODULE_FILE) + ": not the browser module";
    return m;
  }();
  return module;
}

}  // namespace

void SetLoginBrowserFactory(LoginBrowserFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<LoginBrowser> MakeLoginBrowser(Engine& engine, const QString& profileFolder, std::string* problem) {
  if (Factory()) return Factory()(engine, profileFolder);
  const Module& module = LoadedModule();
  if (!module.make) {
    if (problem) *problem = module.problem;
    return nullptr;
  }
  return std::unique_ptr<LoginBrowser>(module.make(engine, profileFolder));
}

}  // namespace rivadov
