// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// File operations on paths. Paths are UTF-8, the bytes the file system takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivadov {

constexpr char kPathSeparator = '/';

bool PathExists(const std::string& path);
bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);
// A folder (a link to one counts) owned by the user running the program.
bool IsOwnFolder(const std::string& path);
// Whether the path is the user's home folder itself ($HOME, or the one the
// password database names), links resolved.
bool IsHomeFolder(const std::string& path);

// Creates one folder level; true when it exists afterwards.
bool CreateFolder(const std::string& path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateFolders(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string& contents);
// Reads a regular file (not a link, FIFO or device: those fail at once, without
// waiting for a writer). A file longer than `maxBytes` gives only its last
// bytes that start at an even offset (at most `maxBytes`), so UTF-16 text stays aligned.
bool ReadRegularFileTail(const std::string& path, std::uint64_t maxBytes, std::string& contents);
// Reads `name` (a plain name, no separator) of `folder` when it is a
// regular file of at most `maxBytes` bytes whose real place is inside the
// folder: a link to another file of the folder is followed, a link out of it
// is not; a FIFO or a device is refused at once, without waiting for a writer.
// False with `why` ("a link out of its folder", "not a regular file",
// "larger than N bytes", or the system's reason) otherwise; `contents` is
// then empty.
bool ReadFileOfFolder(const std::string& folder, const std::string& name, std::uint64_t maxBytes,
                      std::string& contents, std::string* why = nullptr);
// Writes to a temporary name in the same folder and renames it over the target,
// so the target is never left half-written. The file gets `mode` as the umask
// leaves it; a private mode (nothing for group and others, such as 0600) is
// kept exactly, whatever the umask. On failure errno tells why.
inline constexpr unsigned kPrivateFileMode = 0600;
bool WriteFileAtomic(const std::string& path, std::string_view contents, unsigned mode = 0666);
bool RemoveFile(const std::string& path);
// Moves the file `from` to `to`, where nothing may be yet (a file there is never
// replaced): renamed when both are on one file system, else copied into a new
// file of mode 0600 and the original removed. `to` ends with mode 0600 either
// way. False with errno when it could not be moved (EEXIST: something is at
// `to`); a copy that fails leaves `from` as it was and nothing at `to`, and a
// copy whose original cannot be removed is still a move made.
bool MovePrivateFile(const std::string& from, const std::string& to);
// Gives the file `from` the name `to` (same file system) only when no file
// has that name: false with errno EEXIST when one has, and nothing is
// replaced even when another program makes one at the same moment
// (renameat2 RENAME_NOREPLACE, or a hard link and the removal of `from` where
// the file system has no such rename).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Whether the file open as `fd` (readable) holds exactly the bytes of the
// regular file `path`. False when either cannot be read.
bool SameFileContents(int fd, const std::string& path);
// The same for two paths.
bool SameFileContents(const std::string& a, const std::string& b);
// Removes a folder only when it is empty; true when it is gone.
bool RemoveEmptyFolder(const std::string& folder);
// Whether a file can be made and written in the folder now (a byte is written
// to a file that is removed again): false with the system's reason (errno) for
// a read-only, full or forbidden folder.
bool CanWriteIn(const std::string& folder, int* error);
// Makes a file of the user's private data (history, log, settings) readable and
// writable by its owner only (0600), and a folder of such data (the browser
// profile) usable by its owner only (0700), whatever the umask made them. True
// when the path has that mode afterwards.
bool MakeFilePrivate(const std::string& path);
bool MakeFolderPrivate(const std::string& path);
// Creates an empty private file when none exists (a database opened next keeps
// the mode for its own side files), and makes an existing one private.
bool EnsurePrivateFile(const std::string& path);
std::optional<std::uint64_t> FileSize(const std::string& path);
// Why a file of the person's own data in the program folder (the run journal,
// the download history, the cookie jar, the log, the settings) must not be
// used: empty when nothing is at `path`, or when it is a regular file of
// the user running the program, with no other name (hard link), that group and
// others cannot write. Otherwise the reason and what to do about it, for a
// message that names the file ("it is a symbolic link; remove it, and the
// program makes a new one"). Nothing is opened and no link is followed, so a
// FIFO or a device there cannot hold the caller up.
std::string OwnFileRefusal(const std::string& path);
// The language pack key of a reason OwnFileRefusal gave, whole or only up to its
// "; " (the reason without the advice); null for any other text.
const char* OwnFileRefusalKey(std::string_view refusal);
// What changes when a file is written or replaced (its change time, size and
// file number, as text); nullopt when it does not exist.
std::optional<std::string> FileChangeStamp(const std::string& path);
// The size of a regular file, opened without waiting (a FIFO or a device is
// refused at once, so a pipe cannot hold the caller up); nothing for anything
// else or a file that cannot be opened.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);
// Writes `bytes` into the file, after its end (`append`) or in place of what it
// held, creating it (0644 as the umask leaves it) when missing. Not atomic: for
// files a script keeps for itself.
bool WriteFileInPlace(const std::string& path, std::string_view bytes, bool append);

// The absolute path of `path` with every link, "." and ".." resolved, in
// the file system's own bytes (so that two such paths compare exactly); nothing when the path does not exist, or,
// with `regularFileOnly`, is not a regular file.
std::optional<std::string> RealFilePath(const std::string& path, bool regularFileOnly = false);
// The names of a folder's entries, without "." and "..", in the order the
// file system gives them; empty when the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Adds the separator when the path does not end with one (either kind).
std::string WithTrailingSeparator(std::string path);
// "/..." on POSIX, or a drive colon ("C:") anywhere a rule tests for one.
bool IsAbsolutePath(std::string_view path);

}  // namespace rivadov
