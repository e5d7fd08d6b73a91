#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"

namespace rivadov {
namespace {

std::mutex g_mutex;
std::optional<std::string> g_folder;

std::string FromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return AnsiPath(path.substr(0, slash + 1));
}

std::string ResolveProgramFolder(const std::optional<std::string>& homeOption) {
  std::string folder;
  if (homeOption && !homeOption->empty()) {
    folder = *homeOption;
  } else if (std::string env = FromEnvironment("RIVADOV_HOME"); !env.empty()) {
    folder = AnsiPath(env);
  } else {
    std::string exe = ExecutableFolder();
    if (!exe.empty() && ::access(NativePath(exe).c_str(), W_OK) == 0) {
      folder = exe;
    } else {
      std::string data = FromEnvironment("XDG_DATA_HOME");
      if (data.empty()) data = FromEnvironment("HOME") + "/.local/share";
      folder = AnsiPath(data) + "/Rivadov";
    }
  }
  folder = WithTrailingSeparator(folder);
  CreateFolders(folder.substr(0, folder.size() - 1));
  return folder;
}

bool ProgramFolderUsable(const std::string& ansiFolder, std::string* why) {
  std::string native = NativePath(ansiFolder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();  // a file named with a slash is ENOTDIR
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = "it is not a folder";
    return false;
  }
  // Effective rights, as the files will be made with them (root passes, except
  // on a read-only file system).
  if (::faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  return true;
}

std::string ProgramFolder() {
  std::lock_guard lock(g_mutex);
  if (!g_folder) g_folder = ResolveProgramFolder(std::nullopt);
  return *g_folder;
}

void SetProgramFolder(const std::string& ansiFolder) {
  std::lock_guard lock(g_mutex);
  g_folder = WithTrailingSeparator(ansiFolder);
}

}  // namespace rivadov
