// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The site script authors' guide (doc/scripting.md) follows the program: its
// function reference names every function a script state gets and nothing
// else, and its walk-through works as written.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <regex>
#include <set>

#include "engine/host_globals.h"
#include "script/star_module.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"

namespace rivadov {
namespace {

// The guide is read from the source tree that RIVADOV_SOURCE_DIR names, so every test here checks
// the file a script author reads.
const std::string kGuide = std::string(RIVADOV_SOURCE_DIR) + "/doc/scripting.md";

// The names the reference's headings give: every `name(...)` or `name` in a
// "####" heading of the section "## Function reference".
std::set<std::string> GuideFunctionNames(const std::string& guide) {
  std::set<std::string> names;
  // The newlines on both sides make only a whole heading line match, not the same words in running
  // text. Without the section the set is empty, and every registered name then fails the first
  // loop of the test below.
  const size_t start = guide.find("\n## Function reference\n");
  if (start == std::string::npos) return names;
  // The space after "##" keeps "###" and "####" headings from ending the section. With no later
  // "## " heading, end is npos and substr takes the rest of the guide.
  const size_t end = guide.find("\n## ", start + 1);
  const std::string section = guide.substr(start, end - start);
  const std::regex heading(R"(\n#### ([^\n]*))");
  // Only the leading name of a code span is kept: dots count as part of it, and the first other
  // character ends it. So `star.gethtml(url)` gives "star.gethtml".
  const std::regex code("`([A-Za-z_][A-Za-z0-9_.]*)[^`]*`");
  for (std::sregex_iterator h(section.begin(), section.end(), heading), hend; h != hend; ++h) {
    const std::string line = (*h)[1];
    // Each code span in a heading adds its own name, so "`star.exec(x)`, `star.run`" adds two.
    for (std::sregex_iterator c(line.begin(), line.end(), code), cend; c != cend; ++c) names.insert((*c)[1]);
  }
  return names;
}

// The one table of registered functions: the module star and the host's globals.
std::set<std::string> RegisteredFunctionNames() {
  std::set<std::string> names;
  // Both tables end at the entry whose name is null. Module functions get the "star." prefix
  // because that is how the guide's headings write them.
  for (const luaL_Reg* reg = StarFunctions(); reg->name; ++reg) names.insert(std::string("star.") + reg->name);
  for (const luaL_Reg* reg = HostGlobalFunctions(); reg->name; ++reg) names.insert(reg->name);
  return names;
}

TEST(ScriptingGuide, TheReferenceNamesEveryRegisteredFunctionAndNoOther) {
  const std::set<std::string> guide = GuideFunctionNames(test::ReadFileBytes(kGuide));
  const std::set<std::string> registered = RegisteredFunctionNames();
  // The floor keeps a table that came back nearly empty from passing against a guide that lists as
  // few names.
  ASSERT_GE(registered.size(), 50u);
  for (const std::string& name : registered) EXPECT_TRUE(guide.count(name)) << name << " is not in the guide";
  for (const std::string& name : guide) EXPECT_TRUE(registered.count(name)) << name << " is in the guide, not in the program";
}

// The sample has a misspelled name, which is still read (the comparison, not the reader, catches
// it), and a heading after "## After", which must not be read.
TEST(ScriptingGuide, TheReferenceReaderSeesAMissingOrAnInventedName) {
  const std::string section =
      "\n## Function reference\n\n#### `star.gethtml(url)`\n\n#### `star.exec(x)`, `star.run`\n\n"
      "#### `star.gethtlm(url)`\n\n## After\n\n#### `notInTheSection()`\n";
  EXPECT_EQ(GuideFunctionNames(section), (std::set<std::string>{"star.gethtml", "star.exec", "star.run", "star.gethtlm"}));
}

// Every catalogue line the guide shows says the script is UTF-8, as a new
// script should be.
TEST(ScriptingGuide, EveryCatalogueLineItShowsIsAUtf8Script) {
  const std::string guide = test::ReadFileBytes(kGuide);
  // The match runs from `<script name="` to the first ">" on the same line, so both a self-closing
  // tag and an open tag count.
  const std::regex entry(R"(<script name="[^"]*"[^\n]*>)");
  int lines = 0;
  for (std::sregex_iterator e(guide.begin(), guide.end(), entry), end; e != end; ++e, ++lines)
    EXPECT_NE(e->str().find(" encoding=\"utf-8\""), std::string::npos) << e->str();
  // At least three lines are required, so a guide that has lost its examples cannot pass with no
  // lines checked.
  EXPECT_GE(lines, 3);
}

// A fenced block that follows "<!-- walk-through: NAME -->".
std::string WalkThroughBlock(const std::string& guide, const std::string& name) {
  // The marker includes the opening fence, so the fence must come right after the marker line.
  const std::string marker = "<!-- walk-through: " + name + " -->\n```";
  const size_t at = guide.find(marker);
  if (at == std::string::npos) return {};
  // This skips the rest of the fence line, such as a language word after the backticks, so that
  // word is not part of the block.
  const size_t start = guide.find('\n', at + marker.size()) + 1;
  const size_t end = guide.find("\n```", start);
  // The +1 keeps the line break of the block's last line, as a file written from the block would
  // have it.
  return guide.substr(start, end - start + 1);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

class ScriptingGuideWalkThrough : public test::CliTest {};

// The walk-through's pages, script, commands and output, as the guide gives them.
TEST_F(ScriptingGuideWalkThrough, WorksAsWritten) {
  test::BypassProxiesForLoopback();
  const std::string guide = test::ReadFileBytes(kGuide);
  auto server = std::make_unique<test::TestHttpServer>();
  for (const char* page : {"index.html", "spring.html", "summer.html"}) {
    const std::string body = WalkThroughBlock(guide, page);
    ASSERT_FALSE(body.empty()) << page;
    // The body is captured by value, so the handler still has it after the loop's local variable
    // is gone.
    server->Server().Get(std::string("/tinyshop/") + page, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html");
    });
  }
  server->Start();
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  const std::string input = "http://" + host + "/tinyshop/index.html";

  // This run must succeed before script.xml is read below, since that read expects the file to
  // exist.
  ASSERT_EQ(Run({"scripts"}).status, 0);
  const std::string script = Home() + "script/tinyshop.txt";
  test::WriteFileBytes(script, WalkThroughBlock(guide, "tinyshop.txt"));
  // The catalogue line the guide puts first.
  const std::string entry = WalkThroughBlock(guide, "script.xml");
  ASSERT_NE(entry.find("name=\"tinyshop\""), std::string::npos) << entry;
  ASSERT_NE(entry.find("encoding=\"utf-8\""), std::string::npos) << entry;
  const std::string catalogue = test::ReadFileBytes(Home() + "script/script.xml");
  // The guide's entry goes in front of the existing catalogue, matching the order the guide shows.
  test::WriteFileBytes(Home() + "script/script.xml", entry + catalogue);

  Outcome check = Run({"script", "check", script});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, script + ": 0 errors, 0 warnings\n");

  Outcome list = Run({"list", input, "--pictures"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Only the host differs between the guide's output block and this run's output.
  EXPECT_EQ(list.out, Replace(WalkThroughBlock(guide, "output"), "127.0.0.1:8000", host));

  ASSERT_EQ(Run({"script", "record", "tinyshop", input, "front-page"}).status, 0);
  // Stopping the server makes the test run below depend on the recording alone.
  server.reset();
  Outcome pass = Run({"script", "test", "tinyshop"});
  EXPECT_EQ(pass.status, 0) << pass.out;
  EXPECT_NE(pass.out.find("ok      tinyshop/front-page\n"), std::string::npos) << pass.out;

  const std::string spring = Home() + "script/tests/tinyshop/front-page/recording/0002.txt";
  // Changing one picture name in the second recorded answer makes the next run differ from the
  // recording, so it must fail.
  test::WriteFileBytes(spring, Replace(test::ReadFileBytes(spring), "spring-2.jpg", "spring-3.jpg"));
  Outcome fail = Run({"script", "test", "tinyshop"});
  EXPECT_EQ(fail.status, 1);
  const size_t shown = guide.find("\nFAILED  tinyshop/front-page\n");
  ASSERT_NE(shown, std::string::npos);
  // The expected text runs from the FAILED line, without its leading newline, through the line
  // before the closing fence, and includes that line's break. A find is used rather than an
  // equality check, so other output around it is allowed.
  const std::string expected = guide.substr(shown + 1, guide.find("\n```", shown) - shown);
  EXPECT_NE(fail.out.find(Replace(expected, "127.0.0.1:8000", host)), std::string::npos) << fail.out << "\n" << expected;
}

}  // namespace
}  // namespace rivadov
