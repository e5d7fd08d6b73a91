// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/unique.h"

namespace rivadov {


// stat follows links, so a link whose target is missing counts as not existing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  // stat follows links, so the owner tested is that of the link's target, compared with the
  // effective user.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid();
}

bool IsHomeFolder(const std::string& path) {
  const std::optional<std::string> real = RealFilePath(path);
  if (!real) return false;
  std::vector<std::string> homes;
  if (const char* home = std::getenv("HOME"); home && *home) homes.emplace_back(home);
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir)
    homes.emplace_back(user->pw_dir);
  // Both sides are resolved paths. A home that cannot be resolved gives nullopt, which never
  // equals the engaged `real`.
  for (const std::string& home : homes)
    if (RealFilePath(home) == real) return true;
  return false;
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  // The umask reduces the 0755. EEXIST counts as success only when the thing already there is a
  // folder, not a file.
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && DirectoryExists(path);
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  // The scan starts at 1, so an absolute path never yields an empty prefix. "/a/b" tries "/a" at i
  // = 2 and "/a/b" at i = 4, the string's end.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == kPathSeparator) {
      std::string part = path.substr(0, i);
      if (!DirectoryExists(part) && !CreateFolder(part)) return false;
    }
  }
  return DirectoryExists(path);
}

// The result is cleared first. After a read error `contents` keeps what was read before it, and
// false is returned.
bool ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The size only reserves memory. Reading goes on to end of file, so a file that grew meanwhile
  // is read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) contents.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    contents.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool ReadRegularFileTail(const std::string& path, std::uint64_t maxBytes, std::string& contents) {
  contents.clear();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOFOLLOW makes a link as the
  // last component fail.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // The start is rounded up to an even offset. Size 10 with maxBytes 5 gives (6) & ~1 = 6,
    // reading 4 bytes. Size 11 gives 7 & ~1 = 6, reading 5.
    const std::uint64_t offset = size > maxBytes ? (size - maxBytes + 1) & ~std::uint64_t{1} : 0;
    contents.resize(static_cast<size_t>(size - offset));
    size_t got = 0;
    while (got < contents.size()) {
      const ssize_t n = ::pread(fd, contents.data() + got, contents.size() - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      // A read of 0 means the file ended before its stat size.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    contents.resize(got);  // a file that shrank meanwhile gives what was there
  }
  ::close(fd);
  // A failed read returns empty text rather than part of the file.
  if (!ok) contents.clear();
  return ok;
}

bool ReadFileOfFolder(const std::string& folder, const std::string& name, std::uint64_t maxBytes,
                      std::string& contents, std::string* why) {
  contents.clear();
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  // A name that is only "." or "..", or that holds a separator, could reach outside the folder.
  if (name.empty() || name == "." || name == ".." || name.find(kPathSeparator) != std::string::npos)
    return fail("not a plain file name");
  const std::optional<std::string> realFolder = RealFilePath(folder);
  if (!realFolder) return fail(std::string("its folder: ") + std::strerror(errno));
  std::string path = WithTrailingSeparator(*realFolder) + name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) {
    // Followed only to a file of the folder itself (or of a folder below it).
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return fail(std::string("a broken link: ") + std::strerror(errno));
    const std::string inside = WithTrailingSeparator(*realFolder);
    // The folder path ends with a separator, so "/data/pics" does not accept "/data/pics2/x". A
    // link to the folder itself fails this test too.
    if (std::string_view(resolved).substr(0, inside.size()) != inside) return fail("a link out of its folder");
    path = resolved;
  }
  // No link is followed here: one put in place since the check fails.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno == ELOOP ? "a link" : std::strerror(errno));
  bool ok = ::fstat(fd, &st) == 0;
  std::string reason = ok ? std::string() : std::strerror(errno);
  if (ok && !S_ISREG(st.st_mode)) {
    ok = false;
    reason = "not a regular file";
  }
  // The size is checked before any read, so a file that is too large is refused without reading
  // it.
  if (ok && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ok = false;
    reason = "larger than " + std::to_string(maxBytes) + " bytes";
  }
  if (ok) {
    contents.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        reason = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      // This check keeps the limit even when a file grows after fstat.
      if (contents.size() + static_cast<size_t>(n) > maxBytes) {  // it grew meanwhile
        ok = false;
        reason = "larger than " + std::to_string(maxBytes) + " bytes";
        break;
      }
      contents.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (ok) return true;
  contents.clear();
  // shrink_to_fit also gives back the memory reserved from the stat size.
  contents.shrink_to_fit();
  return fail(reason);
}

bool WriteFileAtomic(const std::string& path, std::string_view contents, unsigned mode) {
  const std::string target = path;
  // The temporary file sits next to the target, so the rename stays on one file system. O_EXCL
  // then makes sure the name is a new file.
  std::string temp = target + ".tmp" + NewUniqueText();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // A private file stays private (and readable by its owner) whatever the umask.
  if ((mode & 077) == 0) ::fchmod(fd, mode);
  const char* p = contents.data();
  size_t left = contents.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // fsync runs before the rename, so the target's name never points at contents that were not yet
  // on disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  // close runs even after a failure, so the descriptor is always released.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    // unlink may overwrite errno, so it is saved across that call.
    int saved = errno;  // the caller may report why the write failed
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These errors mean the flag or the call is not supported, and the code falls through to
  // linking. Any other error, such as EEXIST, is returned.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
#endif
  // A file system without the flag: a second name that cannot replace
  // anything, then the first name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

namespace {

// Reads up to `size` bytes at `offset`; the count read, or -1.
ssize_t ReadAt(int fd, char* buffer, size_t size, off_t offset) {
  // Loops until `size` bytes are read or the file ends. The result is short only at end of file.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool SameContentsOfDescriptors(int a, int b) {
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  // Different sizes answer without reading anything.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  constexpr size_t kChunk = 64 * 1024;
  std::string one(kChunk, '\0'), two(kChunk, '\0');
  for (off_t offset = 0; offset < sa.st_size;) {
    const ssize_t n = ReadAt(a, one.data(), kChunk, offset);
    const ssize_t m = ReadAt(b, two.data(), kChunk, offset);
    // n <= 0 covers a read error and a file shorter than its stat size.
    if (n <= 0 || n != m || std::memcmp(one.data(), two.data(), static_cast<size_t>(n)) != 0) return false;
    offset += n;
  }
  return true;
}

}  // namespace

bool SameFileContents(int fd, const std::string& path) {
  // Opened without waiting: a FIFO under the name is no picture.
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (other < 0) return false;
  const bool same = SameContentsOfDescriptors(fd, other);
  ::close(other);
  return same;
}

bool SameFileContents(const std::string& a, const std::string& b) {
  // Opened with the same flags as the other path, so a link or FIFO under `a` is also refused.
  const int fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool same = SameFileContents(fd, b);
  ::close(fd);
  return same;
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool MovePrivateFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) {
    // ENOENT gives an empty path an errno, as callers read errno on false.
    errno = ENOENT;
    return false;
  }
  const std::string& source = from;
  const std::string& target = to;
  if (RenameNoReplace(source, target)) {
    ::chmod(target.c_str(), 0600);
    return true;
  }
  // EXDEV means another file system, and EPERM a link refused where hard links are not allowed.
  // Other errors, such as EEXIST, end the move.
  if (errno != EXDEV && errno != EPERM) return false;
  // Another file system (or one without hard links): a private copy, written
  // whole before it takes its name, so that nothing half-written is left there.
  std::string contents;
  if (!ReadWholeFile(from, contents)) return false;
  const std::string temp = target + ".tmp" + NewUniqueText();
  if (!WriteFileAtomic(temp, contents, 0600)) return false;
  // The copy is linked rather than renamed to the target, so an existing target makes link fail
  // with EEXIST and is never replaced.
  if (::link(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  }
  ::unlink(temp.c_str());
  ::unlink(source.c_str());
  return true;
}

namespace {

bool MakePrivate(const std::string& path, mode_t mode) {
  struct stat st {};
  const std::string native = path;
  // lstat is used, and a link is refused rather than having its target's mode changed.
  if (path.empty() || ::lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  // The 07777 mask takes in the setuid, setgid and sticky bits, so only exactly `mode` skips the
  // chmod.
  if ((st.st_mode & 07777) == mode) return true;
  return ::chmod(native.c_str(), mode) == 0;
}

}  // namespace

bool RemoveEmptyFolder(const std::string& folder) {
  std::string native = folder;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return !native.empty() && ::rmdir(native.c_str()) == 0;  // fails, and keeps the folder, when anything is in it
}

bool CanWriteIn(const std::string& folderPath, int* error) {
  // An empty folder means the current directory.
  const std::string folder = folderPath.empty() ? std::string(".") : folderPath;
  // Unnamed where the file system allows it, so nothing shows even for a moment.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  std::string temp;
  // These errors mean O_TMPFILE is unsupported, so a named probe file with a unique name is used
  // instead.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    temp = WithTrailingSeparator(folder) + ".rivadov-" + NewUniqueText() + ".probe";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  bool ok = true;
  ssize_t n;
  // The write is retried when a signal interrupts it.
  do n = ::write(fd, "x", 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) ok = false;
  // errno is saved before close, which could change it.
  const int saved = errno;
  ::close(fd);
  if (!temp.empty()) ::unlink(temp.c_str());
  // EIO is reported when the write failed without setting errno.
  if (!ok && error) *error = saved != 0 ? saved : EIO;
  return ok;
}

bool MakeFilePrivate(const std::string& path) { return MakePrivate(path, 0600); }
bool MakeFolderPrivate(const std::string& path) { return MakePrivate(path, 0700); }

bool EnsurePrivateFile(const std::string& path) {
  if (path.empty()) return false;
  // Without O_TRUNC an existing file is opened but not emptied. O_NOFOLLOW and O_NONBLOCK keep a
  // link or FIFO from being opened or waited on, and MakeFilePrivate then refuses a link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd >= 0) ::close(fd);
  return MakeFilePrivate(path);
}

namespace {
// Each reason OwnFileRefusal gives, with the key of its words in the language packs.
constexpr struct {
  const char* key;
  const char* text;
} kOwnFileRefusals[] = {
    {"refusal_symbolic_link", "it is a symbolic link; remove it, and the program makes a new one"},
    {"refusal_not_regular_file", "it is not a regular file; remove it, and the program makes a new one"},
    {"refusal_other_owner", "it belongs to another user; remove it, and the program makes a new one"},
    {"refusal_hard_link",
     "it has another name (a hard link) that this program would write through; remove this name, and the "
     "program makes a new file"},
    {"refusal_others_can_change",
     "other users can change it; make it yours alone (chmod go-w) or remove it, and the program makes a new one"},
};
}  // namespace

std::string OwnFileRefusal(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
  // The reason indexes kOwnFileRefusals, so the table's order must match the checks below. The
  // checks run in order and the first that fits wins: link, not regular, another owner, hard link,
  // writable by group or others.
  size_t reason = 0;
  if (S_ISLNK(st.st_mode)) reason = 0;
  else if (!S_ISREG(st.st_mode)) reason = 1;
  else if (st.st_uid != ::geteuid()) reason = 2;
  else if (st.st_nlink > 1) reason = 3;
  else if ((st.st_mode & 022) != 0) reason = 4;
  else return {};
  return kOwnFileRefusals[reason].text;
}

const char* OwnFileRefusalKey(std::string_view refusal) {
  for (const auto& row : kOwnFileRefusals) {
    const std::string_view text = row.text;
    // The short form matches the text up to "; ", such as "it is a symbolic link".
    if (refusal == text || refusal == text.substr(0, text.find("; "))) return row.key;
  }
  return nullptr;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> FileChangeStamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The stamp holds the modification and change times in nanoseconds, the size and the inode. A
  // file replaced by a rename has a new inode and so a new stamp.
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Non-blocking, so that a named pipe cannot hold the caller up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::uint64_t> size;
  // stat runs on the open descriptor, so the answer is about the very file that was opened.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
  ::close(fd);
  return size;
}

bool WriteFileInPlace(const std::string& path, std::string_view bytes, bool append) {
  // There is no O_TRUNC or O_APPEND here. Truncation or a seek to the end happens after the open,
  // before writing starts.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = append ? ::lseek(fd, 0, SEEK_END) >= 0 : ::ftruncate(fd, 0) == 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

std::optional<std::string> RealFilePath(const std::string& path, bool regularFileOnly) {
  char resolved[PATH_MAX];
  // realpath writes into a buffer of PATH_MAX bytes and fails for a path that does not exist.
  if (path.empty() || !::realpath(path.c_str(), resolved)) return std::nullopt;
  if (regularFileOnly) {
    struct stat st {};
    // stat runs on the resolved path, which no longer holds links.
    if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  }
  return std::string(resolved);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Only the "." and ".." entries are skipped. Hidden files are kept.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string WithTrailingSeparator(std::string path) {
  // Either '/' or '\\' counts as a separator already present, but only '/' is added.
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += kPathSeparator;
  return path;
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return true;
  // Any colon anywhere counts as absolute, as in "C:" or "C:\\x".
  return path.find(':') != std::string_view::npos;
}

}  // namespace rivadov
