// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the bash completion follow the program: every command and
// option of --help is in the page, and the completion offers them with the
// setting keys.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/product.h"
#include "cli/cli_app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "support/cli_fixture.h"

namespace rivadov {
namespace {

const std::string kSourceDir = RIVADOV_SOURCE_DIR;

// The page's text as a reader sees it: "\-" is "-", font changes and "\c" gone.
std::string ManualPageText(const std::string& path) {
  std::string text = test::ReadFileBytes(path);
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\c)"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  const std::regex option(R"((^|[\s\[|,])(--[a-z][a-z-]*|-h)\b)");
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) options.insert((*it)[2]);
  return options;
}

std::string ProgramHelp() { return test::RunCliInProcess({"--help"}).out; }

TEST(CliManualPage, NamesEveryCommandOptionAndSettingKey) {
  const std::string page = ManualPageText(kSourceDir + "/doc/rivadov-cli.1");
  ASSERT_FALSE(page.empty());
  const std::string programHelp = ProgramHelp();
  ASSERT_FALSE(programHelp.empty());
  const size_t commandsAt = page.find("\n.SH COMMANDS\n");
  ASSERT_NE(commandsAt, std::string::npos);
  const std::string commands = page.substr(commandsAt, page.find("\n.SH ", commandsAt + 1) - commandsAt);
  for (const std::string& option : OptionsIn(programHelp)) EXPECT_NE(page.find(option), std::string::npos) << option;
  for (const auto& command : cli::AllCommands()) {
    // An entry of its own: a tagged paragraph whose tag starts with the name.
    const std::regex entry("\n\\.TP\n\\.B[IR]? \"?" + command->Name() + "[ \"\n]");
    EXPECT_TRUE(std::regex_search(commands, entry)) << "no entry for " << command->Name();
    EXPECT_NE(programHelp.find(command->Name()), std::string::npos) << command->Name();
    for (const std::string& option : OptionsIn(command->Help()))
      EXPECT_NE(page.find(option), std::string::npos) << command->Name() << " " << option;
  }
  for (const Settings::KeyInfo& key : Settings::Keys())
    EXPECT_NE(page.find(".BR " + key.key + " "), std::string::npos) << key.key;
}

// Both manual pages as built, and --version, give the program's own version and
// build day (not what scripts are told, not a fixed date).
TEST(CliManualPage, TheVersionAndBuildDayAreTheProgramsEverywhere) {
  const test::CliOutcome run = test::RunCliInProcess({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("rivadov-cli ") + product::Version() + " (built " + product::BuildDate() + ")\n");
  for (const char* page : {"rivadov.1", "rivadov-cli.1"}) {
    const std::string text = test::ReadFileBytes(std::string(RIVADOV_BUILD_DIR) + "/dist/man/" + page);
    const size_t header = text.find("\n.TH ");
    ASSERT_NE(header, std::string::npos) << page;
    const std::string line = text.substr(header + 1, text.find('\n', header + 1) - header - 1);
    EXPECT_NE(line.find(std::string("\"") + product::BuildDate() + "\" \"Rivadov " + product::Version() + "\""),
              std::string::npos)
        << line;
  }
}

// Sources the completion in bash and completes the words given; one line per
// candidate.
std::vector<std::string> Complete(const std::vector<std::string>& words) {
  std::string script = "source '" + kSourceDir + "/dist/rivadov-cli.bash-completion' || exit 3\nCOMP_WORDS=(";
  for (const std::string& word : words) script += " '" + word + "'";
  script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n_rivadov_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  test::TempFolder folder;
  test::WriteFileBytes(folder.Path() + "complete.sh", script);
  std::vector<std::string> lines;
  FILE* pipe = ::popen(("bash --norc --noprofile '" + folder.Path() + "complete.sh'").c_str(), "r");
  if (!pipe) return lines;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  EXPECT_EQ(::pclose(pipe), 0);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

TEST(CliCompletion, OffersEveryCommandAndItsOptions) {
  std::vector<std::string> commands;
  for (const auto& command : cli::AllCommands()) commands.push_back(command->Name());
  EXPECT_EQ(Complete({"rivadov-cli", ""}), Sorted(commands));
  // After the global options (and "=" split off by bash) the command is found.
  EXPECT_EQ(Complete({"rivadov-cli", "--home", "=", "/tmp", "--set", "savepath", "=", "/tmp", "dow"}),
            std::vector<std::string>{"download"});

  std::set<std::string> global = OptionsIn(ProgramHelp());
  global.erase("-h");
  EXPECT_EQ(Complete({"rivadov-cli", "--"}), std::vector<std::string>(global.begin(), global.end()));
  for (const auto& command : cli::AllCommands()) {
    // A command's help may name the global options too; they go before the command.
    std::set<std::string> options;
    for (const std::string& option : OptionsIn(command->Help()))
      if (!global.count(option)) options.insert(option);
    options.insert("--help");
    EXPECT_EQ(Complete({"rivadov-cli", command->Name(), "x", "--"}), std::vector<std::string>(options.begin(), options.end()))
        << command->Name();
  }
}

TEST(CliCompletion, OffersTheSettingKeysForSetAndSettings) {
  std::vector<std::string> keys, assignments;
  for (const Settings::KeyInfo& key : Settings::Keys()) {
    keys.push_back(key.key);
    assignments.push_back(key.key + "=");
  }
  EXPECT_EQ(Complete({"rivadov-cli", "--set", ""}), Sorted(assignments));
  EXPECT_EQ(Complete({"rivadov-cli", "settings", ""}), Sorted(keys));
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> expected;
  } cases[] = {
      {{"rivadov-cli", "--set", "minw"}, {"minwidth="}},
      {{"rivadov-cli", "settings", "savepath", "min"}, {"minheight", "minwidth"}},
      {{"rivadov-cli", "settings", "savepath", "=", ""}, {}},  // a value: nothing offered
      {{"rivadov-cli", "list", "--max-albums", ""}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(c.words), c.expected) << c.words.back();
}

}  // namespace
}  // namespace rivadov
