// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Test fixtures: every test gets its own program folder and settings folder, so
// no test touches the developer's own files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace rivadov {
class ProgramLog;
}

namespace rivadov::test {

// A temporary folder removed with everything in it when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Native (UTF-8) path ending with "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Points RIVADOV_HOME and XDG_CONFIG_HOME at fresh temporary folders (the
// program folder and the settings of the engines a test makes) and keeps the
// process's cookie jar in the program folder.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The program folder (native path ending with "/").
  const std::string& Home() const { return home_.Path(); }
  // The default picture folder of the engines a test makes: "Rivadov/" in the
  // pictures folder that the sandbox's user-dirs.dirs names (not made).
  std::string DefaultPictures() const { return pictures_.Path() + "Rivadov/"; }

 private:
  TempFolder home_;
  TempFolder config_;
  TempFolder pictures_;
};

// Polls `predicate` until it holds or the time-out passes.
bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whole file as bytes (native path); empty when unreadable.
std::string ReadFileBytes(const std::string& nativePath);
void WriteFileBytes(const std::string& nativePath, const std::string& bytes);

// The file of a log (UTF-16LE) as UTF-8 text, without its byte order mark.
std::string ReadLogText(const ProgramLog& log);
// The same for a log file by its native path.
std::string ReadLogFileText(const std::string& nativePath);

// The GBK bytes of a text: a GBK site script, the legacy settings file.
std::string Gbk(const std::string& utf8);

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace rivadov::test
