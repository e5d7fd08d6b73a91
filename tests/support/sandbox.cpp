// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sandbox.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/cookie_jar.h"
#include "platform/files.h"

namespace rivadov::test {

// mkdtemp replaces the XXXXXX in place and creates the folder, so each object gets a fresh one;
// the trailing "/" lets callers append file names.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rivadov-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  path_ = std::string(made ? made : pattern.c_str()) + "/";
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void SandboxTest::SetUp() {
  ::setenv("RIVADOV_HOME", home_.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
  // The person's pictures folder, as xdg-user-dirs names it, is the sandbox's too.
  std::string pictures = pictures_.Path();
  // The trailing "/" is dropped, so the written value is the bare folder path.
  pictures.pop_back();
  // The file goes into the folder that XDG_CONFIG_HOME now names, next to the sandbox's other
  // settings.
  WriteFileBytes(config_.Path() + "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures + "\"\n");
  web::UseCookieJarFile(home_.Path() + web::kCookieJarFileName);
}

// Nothing needs undoing: the three folders go with the fixture's TempFolder members.
void SandboxTest::TearDown() {}

// The predicate is tried before any sleep, so one that already holds returns at once; otherwise it
// is polled every 5 ms until the deadline passes.
bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ReadFileBytes(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& nativePath, const std::string& bytes) {
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  // The file is opened in binary and truncated, so it holds exactly these bytes.
  out << bytes;
}

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

std::string ReadLogText(const ProgramLog& log) { return ReadLogFileText(log.Path()); }

std::string ReadLogFileText(const std::string& nativePath) {
  std::string bytes = ReadFileBytes(nativePath);
  // A leading FF FE byte order mark is skipped. Each following pair of bytes is one UTF-16 unit,
  // low byte first, so 0x41 0x00 gives "A". An odd last byte is dropped.
  size_t start = bytes.compare(0, 2, "\xFF\xFE") == 0 ? 2 : 0;
  std::u16string wide;
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return Utf16ToUtf8(wide);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // The previous value, if any, is saved for the destructor.
  if (const char* old = ::getenv(name)) old_ = old;
  value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

// The saved value is restored, or the variable is removed when it was unset before. name_ is the
// caller's pointer, which must stay valid until then.
ScopedEnvironment::~ScopedEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

}  // namespace rivadov::test
