// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log.h"
#include "core/product.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

class LogTest : public test::EngineTest {
 protected:
  std::string LogPath() const { return Home() + "zizezidaz.txt"; }

  // The log file decoded from UTF-16LE (without the byte order mark) to UTF-8 lines.
  std::vector<std::string> Lines() const {
    std::string bytes = test::ReadFileBytes(LogPath());
    size_t start = bytes.compare(0, 2, "\xFF\xFE") == 0 ? 2 : 0;
    std::u16string wide;
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::string text = Utf16ToUtf8(wide);
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t eol; (eol = text.find("\r\n", pos)) != std::string::npos; pos = eol + 2) lines.push_back(text.substr(pos, eol - pos));
    EXPECT_EQ(pos, text.size()) << "the file ends inside a line";
    return lines;
  }
};

// The program's own version and build day; what scripts are told ("2019", 1009) is not its version.
const std::regex kFirstLine(std::string(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|init Rivadov )") + product::Version() +
                            ", built " + product::BuildDate());
const std::regex kExitLine(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|exit)");

TEST_F(LogTest, FirstStartWritesByteOrderMarkFirstLineAndExitLine) {
  EXPECT_EQ(DefaultLogPath(engine_->ProgramFolder()), LogPath());
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_EQ(engine_->Log().Path(), DefaultLogPath(engine_->ProgramFolder()));
  EXPECT_TRUE(engine_->WriteLog("hello"));
  engine_->Log().Close();
  std::string bytes = test::ReadFileBytes(LogPath());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], kFirstLine)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|hello)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], kExitLine)) << lines[2];
}

TEST_F(LogTest, ChineseTextIsConvertedFromTheCodePage) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_TRUE(engine_->WriteLog("用户输入: 相册"));
  engine_->Log().Close();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("|用户输入: 相册"), std::string::npos) << lines[1];
}

TEST_F(LogTest, OpeningEmptiesOnlyALogLargerThanOneMebibyte) {
  struct Case {
    size_t size;
    bool emptied;
  } cases[] = {{1048577, true}, {1048576, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string old(c.size, 'A');
    test::WriteFileBytes(LogPath(), old);
    ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
    // Read while open: the exit line would find the appended file past 1 MiB.
    std::string bytes = test::ReadFileBytes(LogPath());
    engine_->Log().Close();
    if (c.emptied) {
      EXPECT_LT(bytes.size(), 1000u);
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    } else {
      ASSERT_GT(bytes.size(), c.size);
      EXPECT_EQ(bytes.substr(0, c.size), old);  // appended to, no byte order mark added
      EXPECT_NE(bytes.substr(c.size, 2), "\xFF\xFE");
    }
  }
}

TEST_F(LogTest, ExistingLogIsAppendedWithoutASecondByteOrderMark) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  engine_->Log().Close();
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  engine_->Log().Close();
  std::string bytes = test::ReadFileBytes(LogPath());
  EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos);
  EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(LogTest, WriteAfterCloseFailsAndLeavesTheFileAlone) {
  EXPECT_FALSE(engine_->WriteLog("before open"));
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  engine_->Log().Close();
  const std::string before = test::ReadFileBytes(LogPath());
  EXPECT_FALSE(engine_->WriteLog("after close"));
  engine_->Log().Close();  // closing twice does nothing
  EXPECT_EQ(test::ReadFileBytes(LogPath()), before);
  EXPECT_FALSE(engine_->Log().IsOpen());
}

TEST_F(LogTest, UnopenablePathLeavesTheLogClosed) {
  EXPECT_FALSE(engine_->Log().Open(Home() + "no/such/folder/log.txt"));
  EXPECT_FALSE(engine_->Log().IsOpen());
  EXPECT_FALSE(engine_->WriteLog("x"));
}

// Only a regular file is a log. A FIFO named like the log would block the first
// write past its buffer (with the log's lock held), and a symbolic link would
// have its target emptied or created, as would a hard link (a second name of
// another file); a file of another user or one others may change is not the
// person's log either. Each leaves the log closed, with one line on standard
// error that says why.
TEST_F(LogTest, OnlyARegularFileIsOpenedAsTheLog) {
  const std::string elsewhere = Home() + "elsewhere.txt";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(LogPath().c_str(), 0644), 0); }},
      {"link to a large file",
       [&] {
         test::WriteFileBytes(elsewhere, std::string(1048577, 'A'));
         std::filesystem::create_symlink(elsewhere, LogPath());
       }},
      {"link to nothing", [&] { std::filesystem::create_symlink(elsewhere, LogPath()); }},
      // A second name of a large file: opening would empty the file.
      {"hard link to a large file",
       [&] {
         test::WriteFileBytes(elsewhere, std::string(1048577, 'A'));
         std::filesystem::create_hard_link(elsewhere, LogPath());
       }},
      {"a large file others may change",
       [&] {
         test::WriteFileBytes(LogPath(), std::string(1048577, 'B'));
         ASSERT_EQ(::chmod(LogPath().c_str(), 0666), 0);
       }},
      {"a large file of another user",
       [&] {
         test::WriteFileBytes(LogPath(), std::string(1048577, 'C'));
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(LogPath().c_str(), 4242, 4242), 0);
         } else {
           ASSERT_EQ(::chmod(LogPath().c_str(), 0620), 0);  // at least refused as changeable by others
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogPath());
    std::filesystem::remove(elsewhere);
    c.make();
    const std::string before = test::ReadFileBytes(elsewhere);
    // A regular file at the log's name that is refused keeps its bytes.
    const bool regular = std::filesystem::symlink_status(LogPath()).type() == std::filesystem::file_type::regular;
    const std::string logBefore = regular ? test::ReadFileBytes(LogPath()) : std::string();
    testing::internal::CaptureStderr();
    const bool opened = engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder()));
    if (opened) {
      engine_->Log().Close();  // a FIFO opened as the log must not be written to: nobody reads it
    } else {
      EXPECT_FALSE(engine_->Log().IsOpen());
      for (int i = 0; i < 100; ++i) EXPECT_FALSE(engine_->WriteLog(std::string(1000, 'x')));  // 200 KB: more than a FIFO holds
      engine_->Log().Close();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_NE(said.find(LogPath()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(test::ReadFileBytes(elsewhere), before);
    EXPECT_EQ(std::filesystem::exists(elsewhere), !before.empty());
    if (regular) {
      EXPECT_TRUE(test::ReadFileBytes(LogPath()) == logBefore) << "the refused file was changed";
    }
  }
}

// One line holds at most 4096 characters of text; a longer text is cut there
// and the cut is marked with the whole length.
TEST_F(LogTest, AHugeTextIsCutAndMarked) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_TRUE(engine_->WriteLog(std::string(10000000, 'N')));
  EXPECT_TRUE(engine_->WriteLog(std::string(4096, 'F')));  // fits exactly
  EXPECT_TRUE(engine_->WriteLog("相册" + std::string(5000, 'C')));
  engine_->Log().Close();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|N{4096} \[\.\.\. cut: 10000000 bytes in all\])")))
      << lines[1].substr(0, 100) << "..." << lines[1].substr(lines[1].size() > 100 ? lines[1].size() - 100 : 0);
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|F{4096})")));
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|相册C{4094} \[\.\.\. cut: 5006 bytes in all\])")))
      << lines[3].substr(0, 100);
}

// The size rule holds during a run too: before a line is written, a log larger
// than 1 MiB is emptied and starts again with its byte order mark.
TEST_F(LogTest, ALogThatPassesOneMebibyteWhileRunningIsEmptied) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  std::uintmax_t largest = 0;
  for (int i = 0; i < 3000; ++i) {  // about 6 MB of lines
    ASSERT_TRUE(engine_->WriteLog("line " + std::to_string(i) + " " + std::string(1000, 'x')));
    largest = std::max(largest, std::filesystem::file_size(LogPath()));
  }
  engine_->Log().Close();
  EXPECT_LE(largest, 1048576u + 2 + 2 * 1100);  // at most one line past the limit
  EXPECT_EQ(test::ReadFileBytes(LogPath()).substr(0, 2), "\xFF\xFE");
  auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("|line "), std::string::npos) << lines[0].substr(0, 40);  // a fresh file
  EXPECT_NE(lines[lines.size() - 2].find("|line 2999 "), std::string::npos);
  EXPECT_TRUE(std::regex_match(lines.back(), kExitLine));
}

const std::regex kWorkerLine(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\|worker (\d) line (\d+) [a-z]+)");

// Eight threads write at once; every line must arrive whole. The amounts keep
// the file below 1 MiB, so no line is emptied away.
TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < 800; ++i) engine_->WriteLog("worker " + std::to_string(t) + " line " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz");
    });
  }
  for (auto& w : workers) w.join();
  engine_->Log().Close();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 6402u);
  int perWorker[8] = {};
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kWorkerLine)) << lines[i];
    ++perWorker[std::stoi(m[1])];
  }
  for (int count : perWorker) EXPECT_EQ(count, 800);
}

// Close and reopen (as the settings page does) while eight threads write: no
// crash, every line whole, and every write that reported success is in the file.
// The amounts keep the file below 1 MiB, so no reopening empties it.
TEST_F(LogTest, CloseAndReopenWhileThreadsWrite) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  std::atomic<int> written{0};
  std::atomic<int> running{8};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i)
        if (engine_->WriteLog("worker " + std::to_string(t) + " line " + std::to_string(i) + " abc")) ++written;
      --running;
    });
  }
  int reopenings = 0;
  while (running > 0 && reopenings < 200) {
    engine_->Log().Close();
    ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
    ++reopenings;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  for (auto& w : workers) w.join();
  engine_->Log().Close();
  int workerLines = 0, firstLines = 0, exitLines = 0;
  for (const auto& line : Lines()) {
    if (std::regex_match(line, kWorkerLine)) ++workerLines;
    else if (std::regex_match(line, kFirstLine)) ++firstLines;
    else if (std::regex_match(line, kExitLine)) ++exitLines;
    else ADD_FAILURE() << "broken line: " << line;
  }
  EXPECT_GT(reopenings, 0);
  EXPECT_EQ(workerLines, written.load());
  EXPECT_EQ(firstLines, reopenings + 1);
  EXPECT_EQ(exitLines, reopenings + 1);
}

// The settings page closes the log, deletes the file and opens it again.
TEST_F(LogTest, ReopenedAfterDeletionStartsAFreshFile) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  engine_->WriteLog("before");
  engine_->Log().Close();
  std::filesystem::remove(LogPath());
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  engine_->WriteLog("after");
  engine_->Log().Close();
  EXPECT_EQ(test::ReadFileBytes(LogPath()).substr(0, 2), "\xFF\xFE");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], kFirstLine));
  EXPECT_NE(lines[1].find("|after"), std::string::npos);
}

}  // namespace
}  // namespace rivadov
