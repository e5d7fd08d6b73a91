// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "platform/codepage.h"
#include "platform/run_claims.h"
#include "platform/unique.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using test::TempFolder;

// A rename that never replaces: a name another file has stays that file's
// (EEXIST), a free one is taken; contents compare byte for byte.
TEST(Files, RenameNoReplaceNeverReplacesAndContentsCompare) {
  TempFolder dir;
  const std::string a = dir.Path() + "a", b = dir.Path() + "b", c = dir.Path() + "c";
  test::WriteFileBytes(a, "new bytes");
  test::WriteFileBytes(b, "older bytes");
  errno = 0;
  EXPECT_FALSE(RenameNoReplace(a, b));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::ReadFileBytes(b), "older bytes");
  EXPECT_EQ(test::ReadFileBytes(a), "new bytes");
  EXPECT_FALSE(SameFileContents(a, b));
  test::WriteFileBytes(c, "new bytes");
  EXPECT_TRUE(SameFileContents(a, c));
  EXPECT_FALSE(SameFileContents(a, dir.Path() + "missing"));
  ASSERT_TRUE(RemoveFile(c));
  EXPECT_TRUE(RenameNoReplace(a, c));
  EXPECT_FALSE(PathExists(a));
  EXPECT_EQ(test::ReadFileBytes(c), "new bytes");
}

TEST(Files, PathsReachTheFileSystemAsTheyAre) {
  TempFolder dir;
  // The folder name holds GBK bytes inside the program; on disk it is UTF-8.
  const std::string folder = dir.Path() + "相册";
  ASSERT_TRUE(CreateFolder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "相册"));
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_FALSE(FileExists(folder));

  const std::string file = folder + "/" "图片.txt";
  ASSERT_TRUE(WriteFileAtomic(file, "bytes"));
  EXPECT_EQ(test::ReadFileBytes(dir.Path() + "相册/图片.txt"), "bytes");
  EXPECT_EQ(FileSize(file), std::optional<std::uint64_t>(5));
  std::string back;
  EXPECT_TRUE(ReadWholeFile(file, back));
  EXPECT_EQ(back, "bytes");
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(PathExists(file));
}

TEST(Files, ReadRegularFileTailReadsOnlyARegularFileAndAtMostItsEnd) {
  TempFolder dir;
  const std::string file = dir.Path() + "log.txt";
  ASSERT_TRUE(WriteFileAtomic(file, "0123456789"));
  const struct {
    std::uint64_t max;
    const char* contents;
  } cases[] = {{100, "0123456789"}, {10, "0123456789"}, {4, "6789"}, {3, "89"}, {0, ""}};
  for (const auto& c : cases) {
    std::string got = "left over";
    EXPECT_TRUE(ReadRegularFileTail(file, c.max, got)) << c.max;
    EXPECT_EQ(got, c.contents) << c.max;  // from an even offset: 3 gives the last 2
  }
  std::string got;
  // A FIFO would keep a reader waiting for a writer for ever; it fails at once.
  const std::string fifo = dir.Path() + "log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadRegularFileTail(fifo, 100, got));
  const std::string link = dir.Path() + "log.link";
  std::filesystem::create_symlink(file, link);
  EXPECT_FALSE(ReadRegularFileTail(link, 100, got));
  EXPECT_FALSE(ReadRegularFileTail(dir.Path(), 100, got));
  EXPECT_FALSE(ReadRegularFileTail(dir.Path() + "missing", 100, got));
  EXPECT_TRUE(got.empty());
}

// A file of a folder that someone else may have made (a recording): only a
// regular file of the folder itself, within the cap; a link to a file of the
// folder is followed, one out of it is not, and nothing waits for a writer.
TEST(Files, ReadFileOfFolderReadsOnlyARegularFileInsideWithinTheCap) {
  TempFolder outside, dir;
  const std::string folder = dir.Path() + "rec/";
  std::filesystem::create_directories(folder + "sub");
  test::WriteFileBytes(outside.Path() + "secret", "the person's own");
  test::WriteFileBytes(folder + "a.txt", "0123456789");
  test::WriteFileBytes(folder + "sub/b.txt", "below");
  std::filesystem::create_symlink("a.txt", folder + "same.txt");
  std::filesystem::create_symlink(folder + "sub/b.txt", folder + "below.txt");
  std::filesystem::create_symlink(outside.Path() + "secret", folder + "out.txt");
  std::filesystem::create_symlink("../rec/" + std::filesystem::relative(outside.Path() + "secret", folder).string(),
                                  folder + "climb.txt");
  std::filesystem::create_symlink("/dev/zero", folder + "zero.txt");
  std::filesystem::create_symlink(folder, folder + "self");
  std::filesystem::create_symlink(folder + "missing", folder + "dangling.txt");
  ASSERT_EQ(::mkfifo((folder + "pipe.txt").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::uint64_t cap;
    const char* contents;  // nullptr: refused
    const char* why;
  } cases[] = {
      {"a.txt", 10, "0123456789", ""},
      {"a.txt", 9, nullptr, "larger than 9 bytes"},
      {"same.txt", 100, "0123456789", ""},
      {"below.txt", 100, "below", ""},
      {"out.txt", 100, nullptr, "a link out of its folder"},
      {"climb.txt", 100, nullptr, "a link out of its folder"},
      {"zero.txt", 100, nullptr, "a link out of its folder"},
      {"self", 100, nullptr, "a link out of its folder"},
      {"dangling.txt", 100, nullptr, "a broken link"},
      {"pipe.txt", 100, nullptr, "not a regular file"},
      {"sub", 100, nullptr, "not a regular file"},
      {"missing.txt", 100, nullptr, "No such file"},
      {"sub/b.txt", 100, nullptr, "not a plain file name"},
      {"..", 100, nullptr, "not a plain file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = "left over", why;
    EXPECT_EQ(ReadFileOfFolder(folder, c.name, c.cap, got, &why), c.contents != nullptr);
    EXPECT_EQ(got, c.contents ? c.contents : "");
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string path = dir.Path() + "data.txt";
  ASSERT_TRUE(WriteFileAtomic(path, std::string(10000, 'x')));
  ASSERT_TRUE(WriteFileAtomic(path, "short", 0600));
  EXPECT_EQ(test::ReadFileBytes(path), "short");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1);
  // A folder that does not exist cannot be written to.
  EXPECT_FALSE(WriteFileAtomic(dir.Path() + "missing/data.txt", "x"));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A plain file takes what the umask leaves (a picture a user shares keeps the
// user's wish); a private one is the owner's only whatever the umask.
TEST(Files, AtomicWritesFollowTheUmaskAndPrivateOnesStayPrivate) {
  TempFolder dir;
  const std::string path = dir.Path() + "f";
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    Umask scope(mask);
    ASSERT_TRUE(WriteFileAtomic(path, "x"));
    EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    ASSERT_TRUE(WriteFileAtomic(path, "x", kPrivateFileMode));
    EXPECT_EQ(ModeOf(path), 0600u) << std::oct << mask;
  }
  Umask open(0);
  const std::string made = dir.Path() + "made";
  ASSERT_TRUE(EnsurePrivateFile(made));
  EXPECT_EQ(ModeOf(made), 0600u);
  ::chmod(made.c_str(), 0644);
  ASSERT_TRUE(EnsurePrivateFile(made));
  EXPECT_EQ(ModeOf(made), 0600u);
  std::filesystem::create_directory(dir.Path() + "profile");
  ::chmod((dir.Path() + "profile").c_str(), 0777);
  ASSERT_TRUE(MakeFolderPrivate(dir.Path() + "profile"));
  EXPECT_EQ(ModeOf(dir.Path() + "profile"), 0700u);
  // A link is never followed: its target keeps its mode.
  std::filesystem::create_symlink(path, dir.Path() + "link");
  ::chmod(path.c_str(), 0644);
  EXPECT_FALSE(MakeFilePrivate(dir.Path() + "link"));
  EXPECT_EQ(ModeOf(path), 0644u);
}

// A move renames on one file system, and copies into a private file and
// removes the original across two; it never replaces what is already there.
TEST(Files, MovePrivateFileRenamesOrCopiesAndNeverReplaces) {
  TempFolder dir;
  const std::string from = dir.Path() + "łukasz/Été.conf", to = dir.Path() + "淺水灣/rivadov.conf";
  std::filesystem::create_directories(dir.Path() + "łukasz");
  std::filesystem::create_directories(dir.Path() + "淺水灣");
  test::WriteFileBytes(from, "[main]\nminwidth=7\n");
  ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(::stat(from.c_str(), &before), 0);
  ASSERT_TRUE(MovePrivateFile(from, to));
  struct stat after {};
  ASSERT_EQ(::stat(to.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(test::ReadFileBytes(to), "[main]\nminwidth=7\n");

  // Something at the target stays as it is, and so does the file to move.
  test::WriteFileBytes(from, "other");
  errno = 0;
  EXPECT_FALSE(MovePrivateFile(from, to));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::ReadFileBytes(from), "other");
  EXPECT_EQ(test::ReadFileBytes(to), "[main]\nminwidth=7\n");
  std::filesystem::remove(to);
  std::filesystem::create_symlink(dir.Path() + "nowhere", to);
  EXPECT_FALSE(MovePrivateFile(from, to));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "nowhere"));
  EXPECT_EQ(test::ReadFileBytes(from), "other");

  // Across file systems (/dev/shm is a memory file system here): a copy.
  struct stat shm {}, here {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  char pattern[] = "/dev/shm/rivadov-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string far = std::string(pattern) + "/rivadov.conf";
  const mode_t old = ::umask(0);
  const bool moved = MovePrivateFile(from, far);
  ::umask(old);
  EXPECT_TRUE(moved);
  struct stat copied {};
  EXPECT_EQ(::stat(far.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 0777, 0600u);
  EXPECT_EQ(test::ReadFileBytes(far), "other");
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pattern), {}), 1);  // no temporary file left
  std::filesystem::remove_all(pattern);
}

TEST(Files, CreatesNestedFoldersAndReadsMissingFilesAsFailures) {
  TempFolder dir;
  EXPECT_TRUE(CreateFolders(dir.Path() + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir.Path() + "a/b/c"));
  std::string contents = "old";
  EXPECT_FALSE(ReadWholeFile(dir.Path() + "none", contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_FALSE(FileSize(dir.Path() + "none").has_value());
}

// A number one process claims is refused to another, which learns the
// claimant's process number; the claim goes when the claimant ends, however
// it ends. A process re-claims its own numbers freely.
TEST(RunClaims, AClaimIsOneProcesssUntilItEnds) {
  TempFolder dir;
  const std::string file = dir.Path() + "claims";
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    const bool mine = !ClaimNumber(file, 7).has_value();
    const char said = mine ? 'y' : 'n';
    if (::write(ready[1], &said, 1) != 1) ::_exit(2);
    char end;
    while (::read(hold[0], &end, 1) > 0) {
    }
    ::_exit(0);  // killed or ended: either way the claim goes with it
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char said = 0;
  ASSERT_EQ(::read(ready[0], &said, 1), 1);
  EXPECT_EQ(said, 'y');
  EXPECT_EQ(ClaimNumber(file, 7), std::optional<long>(child));
  EXPECT_EQ(ClaimNumber(file, 8), std::nullopt);  // another number is free
  EXPECT_EQ(ClaimNumber(file, 8), std::nullopt);  // and ours again
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(ClaimNumber(file, 7), std::nullopt);
  ReleaseNumber(file, 7);
  ReleaseNumber(file, 8);
  ::close(ready[0]);
  // A lock file that is not the person's own keeps no claims (and claims nothing).
  const std::string link = dir.Path() + "link";
  std::filesystem::create_symlink(dir.Path() + "nothing", link);
  EXPECT_EQ(ClaimNumber(link, 1), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "nothing"));
}

TEST(Files, PathRules) {
  EXPECT_EQ(WithTrailingSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(WithTrailingSeparator("/a/b/"), "/a/b/");
  EXPECT_TRUE(IsAbsolutePath("/tmp/x"));
  EXPECT_TRUE(IsAbsolutePath("C:\\x"));
  EXPECT_FALSE(IsAbsolutePath("x/y.txt"));
}

TEST(UniqueText, IsABracedUpperCaseUuidAndNeverRepeats) {
  const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string u = NewUniqueText();
    EXPECT_TRUE(std::regex_match(u, form)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(TempFile, IsAUniqueEmptyFile) {
  std::string a = CreateTempFile(), b = CreateTempFile();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  EXPECT_EQ(FileSize(a), std::optional<std::uint64_t>(0));
  RemoveFile(a);
  RemoveFile(b);
}

}  // namespace
}  // namespace rivadov
