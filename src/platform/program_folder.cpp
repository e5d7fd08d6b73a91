// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_folder.h"

#include <fcntl.h>
#include <pwd.h>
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

std::string FromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  // Unset and set-but-empty both give the empty string, and callers treat both as absent.
  return v ? std::string(v) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// $NAME, else `fallback` under the home folder (a relative $NAME is ignored, as
// the base directory rules say), ending with "/".
std::string BaseFolder(const char* name, const char* fallback) {
  std::string folder = FromEnvironment(name);
  // A relative or empty value falls back: XDG_DATA_HOME=data with HOME=/home/u gives
  // "/home/u/.local/share/".
  if (folder.empty() || folder[0] != '/') {
    std::string home = FromEnvironment("HOME");
    if (home.empty()) {
      const passwd* user = ::getpwuid(::getuid());
      // With neither HOME nor a password entry, home is empty and the fallback becomes
      // "/.local/share/".
      home = user && user->pw_dir ? user->pw_dir : "";
    }
    folder = WithoutTrailingSlashes(home) + fallback;
  }
  return WithoutTrailingSlashes(folder) + "/";
}

std::string UserDataFolder() { return BaseFolder("XDG_DATA_HOME", "/.local/share"); }

std::string HomeFolder() {
  std::string home = FromEnvironment("HOME");
  if (home.empty()) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : "";
  }
  return WithoutTrailingSlashes(home);
}

// The value of XDG_PICTURES_DIR in the text of a user-dirs.dirs file, as
// xdg-user-dir reads it: a line `XDG_PICTURES_DIR="$HOME/Pictures"` or with an
// absolute path; the last such line wins. Empty when no line names one.
std::string PicturesDirFromUserDirs(const std::string& text, const std::string& home) {
  std::string found;
  size_t start = 0;
  // `<=` lets a last line without a newline be read; a text ending in a newline yields one extra
  // empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    line = line.substr(i);
    static const std::string kKey = "XDG_PICTURES_DIR=";
    // The key must open the line after leading blanks, with no blanks around '='.
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(kKey.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // Backslash escapes of the shell's double quotes.
    std::string unescaped;
    for (size_t k = 0; k < value.size(); ++k) {
      // A backslash is dropped and the next character kept: `\"` gives a quote; a backslash at the
      // very end stays.
      if (value[k] == '\\' && k + 1 < value.size()) ++k;
      unescaped += value[k];
    }
    // "$HOME" counts only as a whole prefix: "$HOME/Bilder" with /home/u gives "/home/u/Bilder",
    // while "$HOMEX" is neither replaced nor absolute, so it is ignored.
    if (unescaped.compare(0, 5, "$HOME") == 0 && (unescaped.size() == 5 || unescaped[5] == '/')) {
      if (home.empty()) continue;
      // Each later valid line overwrites `found`, so the last one wins.
      found = home + unescaped.substr(5);
    } else if (!unescaped.empty() && unescaped[0] == '/') {
      found = unescaped;
    }
  }
  return found;
}

}  // namespace

std::string UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string DefaultPictureFolder() {
  const std::string home = HomeFolder();
  std::string text;
  std::string pictures;
  // A missing or unreadable file leaves `pictures` empty, so the fallback below applies.
  if (ReadWholeFile(UserConfigFolder() + "user-dirs.dirs", text)) pictures = PicturesDirFromUserDirs(text, home);
  if (pictures.empty()) pictures = home + "/Pictures";
  // "/home/u/Pictures/" becomes "/home/u/Pictures/Rivadov/".
  return WithoutTrailingSlashes(pictures) + "/Rivadov/";
}

bool ProgramFolderNamed(const std::optional<std::string>& homeOption) {
  // An empty --home counts as not given.
  return (homeOption && !homeOption->empty()) || !FromEnvironment("RIVADOV_HOME").empty();
}

std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  // readlink does not add a terminating null, so only its returned length is used.
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // The trailing slash is kept: "/usr/bin/rivadov" gives "/usr/bin/".
  return path.substr(0, slash + 1);
}

std::string InstalledDataFolder(const std::string& exeFolder) {
  std::string bin = exeFolder;
  while (!bin.empty() && bin.back() == kPathSeparator) bin.pop_back();
  const size_t slash = bin.rfind(kPathSeparator);
  // The last component must be exactly "bin": "/usr/bin/" gives "/usr/share/rivadov/" when that
  // folder exists.
  if (slash == std::string::npos || bin.substr(slash + 1) != "bin") return {};
  const std::string data = bin.substr(0, slash + 1) + "share" + kPathSeparator + "rivadov" + kPathSeparator;
  return DirectoryExists(data) ? data : std::string();
}

std::string ResolveProgramFolder(const std::optional<std::string>& homeOption) {
  return ResolveProgramFolderFor(homeOption, ExecutableFolder());
}

std::string ResolveProgramFolderFor(const std::optional<std::string>& homeOption, const std::string& exe) {
  std::string folder;
  if (homeOption && !homeOption->empty()) {
    folder = *homeOption;
  } else if (std::string env = FromEnvironment("RIVADOV_HOME"); !env.empty()) {
    folder = env;
  } else {
    // access checks the real user's rights; the executable's folder is used only when it is
    // non-empty, not an installed bin/ folder, and writable.
    if (!exe.empty() && InstalledDataFolder(exe).empty() && ::access(exe.c_str(), W_OK) == 0) {
      folder = exe;
    } else {
      folder = UserDataFolder() + "Rivadov";
    }
  }
  folder = WithTrailingSeparator(folder);
  // The trailing separator is dropped before creating; a failure to create is not reported here.
  CreateFolders(folder.substr(0, folder.size() - 1));
  return folder;
}

bool ProgramFolderUsable(const std::string& folder, std::string* why) {
  std::string native = folder;
  while (native.size() > 1 && native.back() == '/') native.pop_back();  // a file named with a slash is ENOTDIR
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    // The system's text for the stat failure, "No such file or directory" for a missing folder.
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

}  // namespace rivadov
