#include "ui/browser_loader.h"

#include <dlfcn.h>

#include <utility>

#include "platform/files.h"
#include "platform/program_folder.h"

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
    const std::string path = BrowserModulePath();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      m.problem = why ? why : path + ": cannot be loaded";
      return m;
    }
    m.make = reinterpret_cast<MakeLoginBrowserFunction>(::dlsym(handle, kMakeLoginBrowserSymbol));
    if (!m.make) m.problem = path + ": not the browser module";
    return m;
  }();
  return module;
}

}  // namespace

std::string BrowserModulePath() {
  const std::string exe = ExecutableFolder();
  if (!exe.empty() && !InstalledDataFolder(exe).empty()) return NativePath(exe) + "../" RIVADOV_BROWSER_MODULE_INSTALLED;
  return RIVADOV_BROWSER_MODULE_BUILT;
}

void SetLoginBrowserFactory(LoginBrowserFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<LoginBrowser> MakeLoginBrowser(const QString& profileFolder, std::string* problem) {
  if (Factory()) return Factory()(profileFolder);
  const Module& module = LoadedModule();
  if (!module.make) {
    if (problem) *problem = module.problem;
    return nullptr;
  }
  return std::unique_ptr<LoginBrowser>(module.make(profileFolder));
}

}  // namespace rivadov
