// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli script record NAME INPUT CASE [--params TEXT]
// rivadov-cli script test [NAME...]
// rivadov-cli script check FILE
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "core/net_routines.h"
#include "core/text_helpers.h"
#include "cli/commands.h"
#include "cli/listing_arguments.h"
#include "cli/listing_output.h"
#include "cli/script_run.h"
#include "engine/engine.h"
#include "engine/host_globals.h"
#include "engine/listing_job.h"
#include "engine/picture_listing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "script/answer_folder.h"
#include "script/script_check.h"

namespace rivadov::cli {
namespace {

// How a fixture writes the script folder, so that it holds on any machine.
const char kScriptFolderMark[] = "{script folder}/";

// Shared by the usage errors of each action and by Help, which adds the details after it.
const char kUsage[] =
    "Usage: rivadov-cli script record NAME INPUT CASE [--params TEXT]\n"
    "       rivadov-cli script test [NAME...]\n"
    "       rivadov-cli script check FILE\n";

// A name that is one folder or file of the script folder.
bool IsPlainName(const std::string& name) {
  // Rejects empty names, names starting with a dot (so "." and ".." too) and any slash or
  // backslash. NAME and CASE joined onto the tests folder therefore stay one level below it.
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Lists the folders directly inside `folder`, sorted by name so tests run in the same order each
// time. A missing or unreadable folder gives an empty list instead of an error, because the error
// code is filled and never checked.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The language pack chosen while one test case runs, and the one before it
// chosen again afterwards.
class LanguageForCase {
 public:
  // Nothing changes for an empty name or for the language already chosen. changed_ records whether
  // SelectLanguage succeeded, so the destructor only switches back what this object switched.
  LanguageForCase(Engine& engine, const std::string& name) : engine_(engine), before_(engine.Config().Language()) {
    if (!name.empty() && name != before_) changed_ = engine_.Lang().SelectLanguage(name);
  }
  ~LanguageForCase() {
    if (changed_) engine_.Lang().SelectLanguage(before_);
  }
  LanguageForCase(const LanguageForCase&) = delete;
  LanguageForCase& operator=(const LanguageForCase&) = delete;

 private:
  Engine& engine_;
  std::string before_;
  bool changed_ = false;
};

// The script folder text is joined without adding a separator, as the script path in Record is, so
// it must end in one: a folder "/s/" gives "/s/tests/".
std::string TestsFolder(Engine& engine) { return engine.Config().scriptFolder.Get() + "tests" + kPathSeparator; }

// Returns the text up to the first newline, dropping one trailing carriage return left by CRLF
// files. For example "abc\r\ndef" gives "abc"; text without a newline comes back whole.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Keeps the user's input history as it was: a script's own runs are not the
// user's inputs.
class KeepInputHistory {
 public:
  // Copies the history items when made. The destructor puts them back and saves them to the user
  // store, whatever the listing added meanwhile.
  explicit KeepInputHistory(Engine& engine) : engine_(engine), items_(engine.Inputs().Items()) {}
  ~KeepInputHistory() {
    engine_.Inputs().RestoreItems(items_);
    engine_.Inputs().SaveInputHistory(engine_.Config().UserStore());
  }

 private:
  Engine& engine_;
  std::vector<std::string> items_;
};

// Lists `input` with the script `name` alone and asks for every album's
// pictures: what a fixture holds, with the script folder written as the mark.
bool ListWithPictures(const std::string& name, const std::string& input, const std::string& params, CliContext& ctx,
                      std::vector<AlbumLine>& lines) {
  // Runs the same listing the list command uses, limited to one script through onlyScript.
  ListingArguments listing;
  listing.input = input;
  listing.params = params;
  listing.maxAlbums = "0";  // a fixture does not depend on the maxalbum setting
  listing.onlyScript = name;
  if (!RunListing(listing, ctx)) return false;
  Engine& engine = *ctx.engine;
  // Asks every album in the current album snapshot for its pictures. It then writes the mark in
  // place of the real script folder path, so a fixture recorded on one machine compares on
  // another.
  lines = AlbumLines(ListAlbumPictures(engine, engine.Albums().Snapshot()));
  ReplaceFolderText(lines, engine.Config().scriptFolder.Get(), kScriptFolderMark);
  return true;
}

// Checks the arguments, lists INPUT from the network with recording on, then writes the case's
// files. Nothing is written when the listing or the recording fails.
int Record(const std::vector<std::string>& args, CliContext& ctx) {
  std::vector<std::string> positional;
  std::string params;
  for (size_t i = 0; i < args.size(); ++i) {
    // "--params TEXT" takes the next argument and "--params=TEXT" the rest of this one; a later
    // --params replaces an earlier one. A "--" is dropped wherever it stands, and every other
    // argument is positional.
    if (args[i] == "--params" && i + 1 < args.size()) params = FromTerminal(args[++i]);
    else if (args[i].rfind("--params=", 0) == 0) params = FromTerminal(args[i].substr(9));
    else if (args[i] != "--") positional.push_back(args[i]);
  }
  if (positional.size() != 3) {
    ctx.err << "rivadov-cli script record: NAME, INPUT and CASE are needed\n" << kUsage;
    return kExitUsage;
  }
  // Each argument is converted from the terminal's encoding; only INPUT is trimmed.
  const std::string name = FromTerminal(positional[0]);
  const std::string input = TrimText(FromTerminal(positional[1]));
  const std::string caseName = FromTerminal(positional[2]);
  if (!IsPlainName(name) || !IsPlainName(caseName)) {
    ctx.err << "rivadov-cli script record: NAME and CASE are plain names (no folders)\n";
    return kExitUsage;
  }
  // IsBatchInput marks input that the listing treats as a list file; a case records exactly one
  // address or account.
  if (input.empty() || IsBatchInput(input)) {
    ctx.err << "rivadov-cli script record: INPUT is an address or an account, not a list file\n";
    return kExitUsage;
  }
  Engine& engine = *ctx.engine;
  Settings& config = engine.Config();
  const std::string script = config.scriptFolder.Get() + name + ".txt";
  if (!FileExists(script)) {
    ctx.err << "rivadov-cli script record: there is no script " << ToTerminal(script) << "\n";
    return kExitFailed;
  }
  // The case folder is the tests folder plus "NAME/CASE/", and the answers go in its "recording"
  // subfolder.
  const std::string folder = TestsFolder(engine) + name + kPathSeparator + caseName + kPathSeparator;
  ScriptRunOptions options;
  options.recordFolder = folder + "recording";
  std::vector<AlbumLine> lines;
  int answers = 0;
  {
    // The enclosing block ends the scope before the files are written. Destructors run in reverse
    // order, so the scope resets the host's network and trace first and then the input history is
    // restored. The early returns inside the block run both destructors too.
    KeepInputHistory history(engine);
    ScriptRunScope scope(engine.Scripts(), ctx, "script record");
    if (!scope.Begin(options)) return kExitFailed;
    if (!ListWithPictures(name, input, params, ctx, lines) || !scope.Finish()) return kExitFailed;
    // Read inside the block because the count lives on the scope.
    answers = scope.Recorded();
  }
  // input.txt is written first, and expected.json only if that succeeded. The expected output is
  // the JSON of the album lines, with the mark already standing for the script folder.
  bool written = WriteFileAtomic(folder + "input.txt", input + "\n") &&
                 WriteFileAtomic(folder + "expected.json", ListingJson(lines, true));
  // The language the case was recorded in: a script's own texts (getlangid) follow it.
  written = WriteFileAtomic(folder + "language.txt", engine.Config().Language() + "\n") && written;
  // Without --params, any params.txt left by an earlier recording of the same case is removed, so
  // a test does not replay with old parameters.
  if (params.empty()) RemoveFile(folder + "params.txt");
  else written = WriteFileAtomic(folder + "params.txt", params + "\n") && written;
  if (!written) {
    ctx.err << "rivadov-cli script record: cannot write the test case in " << ToTerminal(folder) << "\n";
    return kExitFailed;
  }
  // Counts the pictures over all albums for the summary line.
  size_t pictures = 0;
  for (const AlbumLine& album : lines) pictures += album.pictures.size();
  ctx.out << "recorded " << ToTerminal(name + "/" + caseName) << ": " << lines.size() << " albums, " << pictures
          << " pictures, " << answers << " answers, in " << ToTerminal(folder) << "\n";
  return kExitOk;
}

// Runs one case; prints its line (and what went wrong). True when it passed.
bool RunCase(const std::string& name, const std::string& caseName, CliContext& ctx) {
  Engine& engine = *ctx.engine;
  const std::string folder = TestsFolder(engine) + name + kPathSeparator + caseName + kPathSeparator;
  const std::string title = ToTerminal(name + "/" + caseName);
  std::vector<std::string> problems;
  std::string inputText, expectedText, paramsText, error, why;
  std::vector<AlbumLine> expected, actual;
  // A case may come from anyone, as a recording does: its files are read as
  // the recording's are (regular files of its folder, at most the page cap).
  auto read = [&folder, &why](const char* file, std::string& text) {
    // `why` is shared by every read and holds the reason for the latest failing one, which the
    // problem text right after it quotes.
    return ReadFileOfFolder(folder, file, kMaxPageBytes, text, &why);
  };
  // Each check runs only while the earlier ones passed, so a case reports at most one of these
  // problems. Only the first line of input.txt counts, and a blank one is "no input".
  if (!read("input.txt", inputText))
    problems.push_back("no input (input.txt: " + why + ")");
  else if (TrimText(FirstLine(inputText)).empty())
    problems.push_back("no input (input.txt)");
  else if (!read("expected.json", expectedText))
    problems.push_back("no expected output (expected.json: " + why + ")");
  else if (!ParseListingJson(expectedText, expected, error))
    problems.push_back("expected.json: " + error);
  // The case runs only when it has both an input and a parsed expected output.
  if (problems.empty()) {
    // params.txt is optional: when it is missing the parameters stay empty. Only its first line is
    // used, untrimmed.
    if (read("params.txt", paramsText)) paramsText = FirstLine(paramsText);
    // The case runs in the language it was recorded in, whatever the one chosen now.
    std::string languageText;
    std::optional<LanguageForCase> language;
    // Without language.txt the language stays as it is now chosen. The optional lets a
    // LanguageForCase exist only when the file is there.
    if (read("language.txt", languageText)) language.emplace(engine, TrimText(FirstLine(languageText)));
    ScriptRunOptions options;
    options.replayFolder = folder + "recording";
    // Declared after the language and before the scope, so at the end of the block the scope ends
    // first, then the history is restored, then the language is switched back.
    KeepInputHistory history(engine);
    // Begin is called below with false, which gives the replay no cookie sink, so cookies in the
    // recorded answers are not stored.
    ScriptRunScope scope(engine.Scripts(), ctx, "script test");
    // The recording's cookies stay out of the user's jar.
    if (!scope.Begin(options, false)) {
      problems.push_back("the recording cannot be read");
    } else if (!ListWithPictures(name, TrimText(FirstLine(inputText)), paramsText, ctx,
                                 actual)) {
      problems.push_back("the listing did not start");
    } else {
      // The differences replace the still-empty problem list. Fetches the replay had no answer for
      // are added after them. They are read from the scope directly instead of through Finish, so
      // they print under this case's line and not on standard error.
      problems = ListingDifferences(expected, actual);
      for (const FetchRequest& missing : scope.Missing())
        problems.push_back("not in the recording: " + DescribeFetch(missing));
    }
  }
  // Both tags are 8 characters and problem lines are indented by 8 spaces, so titles and details
  // line up. The flush shows each case as soon as it ends.
  ctx.out << (problems.empty() ? "ok      " : "FAILED  ") << title << "\n";
  for (const std::string& problem : problems) ctx.out << "        " << ToTerminalEscaped(problem) << "\n";
  ctx.out.flush();
  return problems.empty();
}

// Runs the cases of the named scripts, or of every script when none is named, and counts each case
// as passed or failed.
int Test(const std::vector<std::string>& args, CliContext& ctx) {
  std::vector<std::string> names;
  for (const std::string& arg : args)
    if (arg != "--") names.push_back(FromTerminal(arg));
  const bool all = names.empty();
  const std::string testsFolder = TestsFolder(*ctx.engine);
  // All subfolders of the tests folder are taken only when nothing was named.
  if (all) names = SubFolders(testsFolder);
  int passed = 0, failed = 0;
  for (const std::string& name : names) {
    // A name that is not plain is never looked up. Like a script without case folders, it counts
    // as one failure.
    const std::vector<std::string> cases = IsPlainName(name) ? SubFolders(testsFolder + name) : std::vector<std::string>();
    if (cases.empty()) {
      ctx.out << "FAILED  " << ToTerminal(name) << ": no test cases in " << ToTerminal(testsFolder + name)
              << "\n";
      ++failed;
      continue;
    }
    // The case's result picks which counter is raised.
    for (const std::string& caseName : cases) ++(RunCase(name, caseName, ctx) ? passed : failed);
  }
  // With no tests at all this line says so; the summary then reads "0 passed, 0 failed" and the
  // status is 0.
  if (all && names.empty()) ctx.out << "no script tests in " << ToTerminal(testsFolder) << "\n";
  ctx.out << passed << " passed, " << failed << " failed\n";
  return failed ? kExitFailed : kExitOk;
}

// Checks one script file against a fresh script state without running it, adds a catalogue warning
// when needed, and prints each finding.
int Check(const std::vector<std::string>& args, CliContext& ctx) {
  std::vector<std::string> positional;
  for (const std::string& arg : args)
    if (arg != "--") positional.push_back(arg);
  if (positional.size() != 1) {
    ctx.err << "rivadov-cli script check: one FILE is needed\n" << kUsage;
    return kExitUsage;
  }
  const std::string path = FromTerminal(positional[0]);
  // What exists: a fresh state with everything the program gives a script.
  Engine& engine = *ctx.engine;
  // A reference host with the program's globals registered. Its failure callback ignores
  // everything, since only its state is used.
  ScriptHost reference(engine, &engine, RegisterHostGlobals, [](ScriptFailure, const std::string&) {});
  std::vector<ScriptFinding> findings;
  // OpenSiteScript with no script gives a state holding only what the program provides.
  // CheckScriptFile uses that state to know which functions exist.
  if (!reference.OpenSiteScript(std::nullopt) || !reference.State()) {
    ctx.err << "rivadov-cli script check: no script state can be made\n";
    return kExitFailed;
  }
  // In the catalogue: script.xml of the script folder names it, and it is that folder's file.
  Settings& config = engine.Config();
  // Loads the catalogue so the entries read below are the script folder's current ones.
  config.catalogue.Load(config.scriptFolder.Get());
  const std::filesystem::path file(path);
  std::error_code ec;
  // The file counts as in the script folder when its absolute parent is the same folder as the
  // setting; an error from either call leaves this false.
  const bool inFolder = std::filesystem::equivalent(std::filesystem::absolute(file, ec).parent_path(),
                                                    config.scriptFolder.Get(), ec);
  bool listed = false;
  TextEncoding encoding = TextEncoding::kGbk;  // as the listing reads it
  const std::string stem = file.stem().string();
  // Only a .txt file of the script folder whose stem a catalogue entry names is listed. That entry
  // also decides between GBK and UTF-8, as in ScriptFileEncoding.
  if (inFolder && file.extension() == ".txt")
    for (const ScriptEntry& entry : config.catalogue.Snapshot())
      if (entry.name == stem) {
        listed = true;
        if (entry.IsUtf8()) encoding = TextEncoding::kUtf8;
      }
  findings = CheckScriptFile(path, reference.State(), encoding);
  if (!listed)
    findings.insert(findings.begin(), {false, 0, "not in the catalogue (script.xml in " + config.scriptFolder.Get() +
                                                      "): the listing does not try it"});

  int errors = 0, warnings = 0;
  for (const ScriptFinding& f : findings) {
    ++(f.error ? errors : warnings);
    // Each finding prints as "path:LINE: error: text", or without "LINE:" when its line is 0.
    ctx.out << ToTerminal(path) << ":" << (f.line > 0 ? std::to_string(f.line) + ":" : std::string()) << " "
            << (f.error ? "error: " : "warning: ") << ToTerminal(f.text) << "\n";
  }
  ctx.out << ToTerminal(path) << ": " << errors << (errors == 1 ? " error, " : " errors, ") << warnings
          << (warnings == 1 ? " warning\n" : " warnings\n");
  // Warnings alone leave the status at 0.
  return errors ? kExitFailed : kExitOk;
}

class ScriptCommand : public Command {
 public:
  std::string Name() const override { return "script"; }
  std::string Summary() const override { return "record, test and check site scripts (for script authors)"; }
  std::string Help() const override {
    return std::string(kUsage) +
           "\n"
           "Tools for the authors of site scripts (see the guide scripting.md).\n"
           "\n"
           "  record NAME INPUT CASE   list INPUT with the script NAME alone (script/NAME.txt),\n"
           "                           from the network, with every album's pictures, and keep\n"
           "                           it as the test case script/tests/NAME/CASE/: the\n"
           "                           recording of every answer the script's fetches got\n"
           "                           (recording/), the input (input.txt, and params.txt\n"
           "                           with --params TEXT), the language chosen\n"
           "                           (language.txt: a script's own texts follow it) and\n"
           "                           the expected output: the albums and their pictures\n"
           "                           as \"list\" prints them in JSON (expected.json)\n"
           "  test [NAME...]           run every case of these scripts (all when none is\n"
           "                           named) from its recording, without the network, and\n"
           "                           compare with its expected output: one line per case,\n"
           "                           and for a failed one the albums and pictures added,\n"
           "                           missing or changed, and the fetches not recorded\n"
           "  check FILE               check a script without running it: syntax errors,\n"
           "                           missing onMatch or onGetAlbums, calls of functions that\n"
           "                           do not exist (star.gethtlm), and as warnings a missing\n"
           "                           onGetPhotos or name_cn, a file the catalogue does not\n"
           "                           name, text that is not valid in the script's encoding\n"
           "\n"
           "A fixture writes the script folder as \"{script folder}/\". Neither record nor\n"
           "test changes the input history; test leaves the cookie jar alone.\n"
           "\n"
           "Exit status: 0; 1 when a test case failed, a check found an error, or a\n"
           "recording could not be made; 2 for usage errors.\n";
  }

  // The first argument picks the action, and the rest go to it unchanged. With no arguments the
  // help is printed and the status is 2.
  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    if (args.empty()) {
      ctx.err << Help();
      return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "record") return Record(rest, ctx);
    if (args[0] == "test") return Test(rest, ctx);
    if (args[0] == "check") return Check(rest, ctx);
    ctx.err << "rivadov-cli script: unknown action " << args[0] << " (record, test or check)\n" << kUsage;
    return kExitUsage;
  }
};

}  // namespace

std::unique_ptr<Command> MakeScriptCommand() { return std::make_unique<ScriptCommand>(); }

}  // namespace rivadov::cli
