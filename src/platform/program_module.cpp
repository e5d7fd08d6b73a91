// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/program_folder.h"

namespace rivadov {
namespace {

// Owned by root or by us, and writable by no one else: neither others, nor a
// group other than our own.
bool Trusted(const struct stat& st) {
  // The owner must be root or the effective user; a file of any other owner is refused whatever
  // its mode bits.
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  if (st.st_mode & S_IWOTH) return false;
  // Group write is allowed only when the group is root's (gid 0) or the effective group; world
  // write was already refused above.
  if ((st.st_mode & S_IWGRP) && st.st_gid != 0 && st.st_gid != ::getegid()) return false;
  return true;
}

}  // namespace

bool IsTrustedModuleFile(const std::string& nativePath, std::string* problem) {
  struct stat st {};
  // stat follows symbolic links, so the checks apply to the file a link names, and anything but a
  // regular file counts as missing.
  if (::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (problem) *problem = nativePath + ": no such module";
    return false;
  }
  if (!Trusted(st)) {
    if (problem) *problem = nativePath + ": not loaded, another user may change it";
    return false;
  }
  const size_t slash = nativePath.rfind('/');
  // The folder keeps its trailing slash ("/opt/x/lib/m.so" gives "/opt/x/lib/"), and a bare file
  // name checks the current folder.
  const std::string folder = slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash + 1);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !Trusted(st)) {
    if (problem) *problem = nativePath + ": not loaded, another user may change its folder";
    return false;
  }
  return true;
}

void* OpenProgramModule(const std::string& fileName, std::string* problem) {
  const std::string exe = ExecutableFolder();
  if (exe.empty()) {
    if (problem) *problem = fileName + ": the program's own folder is unknown";
    return nullptr;
  }
  std::string path = exe;
  if (!InstalledDataFolder(exe).empty()) path += "../" RIVADOV_MODULE_DIR "/";
  path += fileName;
  if (!IsTrustedModuleFile(path, problem)) return nullptr;
  // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
  // module's symbols from resolving modules loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && problem) {
    const char* why = ::dlerror();
    *problem = why ? why : path + ": cannot be loaded";
  }
  return handle;
}

void* ProgramModuleSymbol(void* handle, const char* name) { return handle ? ::dlsym(handle, name) : nullptr; }

}  // namespace rivadov
