// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli run in-process (commands with captured streams) and as a process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/cli_fixture.h"

namespace rivadov::cli {
namespace {

class CliTest : public test::CliTest {
 protected:
  // Writes the source bytes to Home() + name and returns that same path; the name is appended with
  // no separator, so Home() is taken to end in one, as Home() + "missing.txt" below also assumes.
  std::string Script(const std::string& name, const std::string& source) {
    test::WriteFileBytes(Home() + name, source);
    return Home() + name;
  }
};

TEST_F(CliTest, HelpForTheProgramAndForACommand) {
  Outcome all = Run({"--help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("run-script"), std::string::npos);
  EXPECT_NE(all.out.find("--home DIR"), std::string::npos);
  Outcome one = Run({"run-script", "--help"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("run-script FILE [INPUT [PARAMS]]"), std::string::npos);
}

// Each call breaks the argument grammar in a different way: no command, an unknown command, an
// unknown option before the command, --home with no value, run-script with no FILE, and a fourth
// word after FILE, INPUT and PARAMS.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"no-such-command"}).status, 2);
  EXPECT_EQ(Run({"--bogus", "run-script", "x"}).status, 2);
  EXPECT_EQ(Run({"--home"}).status, 2);
  EXPECT_EQ(Run({"run-script"}).status, 2);
  EXPECT_EQ(Run({"run-script", "a", "b", "c", "d"}).status, 2);
}

TEST_F(CliTest, RunScriptPrintsMatchOrNoMatch) {
  const std::string file = Script("site.txt", "function onMatch(input, params) return input:find('shop') and params == 'p' end");
  Outcome yes = Run({"run-script", file, "http://shop/1", "p"});
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(yes.out, "match\n");
  // Here both conditions fail: the input has no 'shop' and PARAMS is left out, so params is not
  // 'p'.
  Outcome no = Run({"run-script", file, "http://other/1"});
  EXPECT_EQ(no.status, 0);
  EXPECT_EQ(no.out, "no match\n");
  // With FILE alone the script is only loaded, so onMatch is never asked and nothing is printed,
  // yet the status is still 0.
  Outcome loadOnly = Run({"run-script", file});
  EXPECT_EQ(loadOnly.status, 0);
  EXPECT_EQ(loadOnly.out, "");
}

TEST_F(CliTest, BrokenScriptsExitWithOneAndReportInTheTerminalEncoding) {
  // A script that cannot be opened fails the command with status 1, but the verdict line is still
  // printed as "no match".
  Outcome missing = Run({"run-script", Home() + "missing.txt", "x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Script error: cannot open"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "no match\n");

  // A script without encoding="utf-8" is GBK; the terminal shows UTF-8.
  Outcome raises = Run({"run-script", Script("raise.txt", test::Gbk("error('中文 broke', 0)"))});
  EXPECT_EQ(raises.status, 1);
  EXPECT_NE(raises.err.find("Script error: 中文 broke"), std::string::npos) << raises.err;
}

TEST_F(CliTest, ScriptErrorBoxQuotesTheInputAndGoesToTheLog) {
  const std::string file = Script("bad.txt", "function onMatch() error('bad match', 0) end");
  // An error raised inside onMatch does not fail the command: the status stays 0, the input counts
  // as no match, and the error goes to stderr and to the log file in the home folder.
  Outcome r = Run({"run-script", file, "http://in/put"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "no match\n");
  EXPECT_NE(r.err.find("[script error] bad match\n\nUser Input: http://in/put"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(Home() + "zizezidaz.txt"));
}

TEST_F(CliTest, BoxesArePromptsOnATerminal) {
  const std::string file = Script("ask.txt", "function onMatch() return star.msgbox('Go on?', 'Q', 4) == 6 end");
  // The third argument says whether stdin is a terminal; when it is, the typed "y" or "n" decides
  // what the box returns.
  EXPECT_EQ(Run({"run-script", file, "x"}, "y\n", true).out, "match\n");
  EXPECT_EQ(Run({"run-script", file, "x"}, "n\n", true).out, "no match\n");
  // Without a terminal the default button answers.
  EXPECT_EQ(Run({"run-script", file, "x"}, "n\n", false).out, "match\n");
}

TEST_F(CliTest, HomeOptionChoosesWhereTheLogGoes) {
  test::TempFolder other;
  const std::string file = Script("s.txt", "");
  EXPECT_EQ(Run({"--home", other.Path(), "run-script", file}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(other.Path() + "zizezidaz.txt"));
  // The "--home=DIR" form is accepted too, and missing parent folders are created before the log
  // is written.
  EXPECT_EQ(Run({"--home=" + other.Path() + "nested/deeper", "run-script", file}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(other.Path() + "nested/deeper/zizezidaz.txt"));
}

// The real executable: arguments, streams and exit status through main().
TEST_F(CliTest, ExecutableRunsTheBundledExample) {
  const std::string example = std::string(RIVADOV_SOURCE_DIR) + "/scripts/example.txt";
  // The paths are single-quoted for the shell, and stderr is dropped so that only the printed
  // verdict is captured.
  const std::string command = std::string(RIVADOV_CLI_PATH) + " --home '" + Home() + "' run-script '" + example +
                              "' 'example:spring-album' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // "no match\n" also contains "match\n", so the check below is needed to rule it out.
  EXPECT_NE(out.find("match\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("no match"), std::string::npos) << out;
}

// A script that starts a listing at its top level: the listing's worker waits
// until the script has left the state, and the command waits for the listing
// before it ends (its window port goes away with it).
TEST_F(CliTest, RunScriptWaitsForTheJobsItsScriptStarted) {
  // Also creates the script folder that the files below are written into.
  ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums(i) AddOneAlbum('', 'Album1') print('listed ' .. i) end");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
  const std::string file = Script("starter.txt",
                                  "input('shop:x') StartGetAlbum()\n"
                                  "local t = {} for i = 1, 200000 do t[i % 64] = tostring(i) end\n"
                                  "started = 1");
  // The run is repeated because an ordering fault between the script, the worker and the command's
  // end may show only on some runs.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Outcome r = Run({"run-script", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // This line comes from the listing's own onGetAlbums, so finding it proves the command waited
    // for the listing before it ended.
    EXPECT_NE(r.err.find("listed shop:x"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace rivadov::cli
