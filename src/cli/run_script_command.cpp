// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli run-script FILE [INPUT [PARAMS]]
#include <algorithm>
#include <ostream>

#include "core/settings.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing_arguments.h"
#include "cli/script_run.h"
#include "engine/engine.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

// The run-script command: loads one site script, asks its onMatch about INPUT when given, then
// waits for the jobs the script started.
class RunScriptCommand : public Command {
 public:
  std::string Name() const override { return "run-script"; }
  std::string Summary() const override { return "run a site script, and ask it whether it handles an input"; }
  std::string Help() const override {
    return "Usage: rivadov-cli [--home DIR] run-script FILE [INPUT [PARAMS]]\n"
           "                  [--record DIR | --replay DIR] [--trace] [--wait-walls[=SECONDS]]\n"
           "\n"
           "Runs the site script FILE in a fresh script state (its strings are GBK unless\n"
           "the catalogue lists it with encoding=\"utf-8\"). With INPUT, calls its onMatch\n"
           "with INPUT and PARAMS (default empty) and prints \"match\" or \"no match\".\n"
           "Jobs the script starts (StartGetAlbum, StartDownAlbum) run to their end first.\n"
           "Ctrl-C stops the script at once (its page requests and waits are abandoned)\n"
           "and its jobs as in \"list\" and \"download\".\n"
           "Status texts go to standard error and to the log.\n"
           "\n"
           "  --record DIR   keep every answer the script's fetches get in the folder DIR\n"
           "  --replay DIR   answer the script's fetches from the recording in DIR, without\n"
           "                 the network; its cookies enter the cookie jar as the live\n"
           "                 answers' did (never one for another site or a public suffix)\n"
           "  --trace        print each call of the script into the program on standard error\n"
           "  --wait-walls[=SECONDS]\n"
           "                 a site's wall met by a page fetch or openwall(ADDRESS) waits until\n"
           "                 the cookie file changes (until Ctrl-C, or SECONDS), as for \"list\";\n"
           "                 without it openwall returns false at once\n"
           "(as for \"list\"; options go before a \"--\", after which everything is FILE,\n"
           "INPUT and PARAMS).\n"
           "\n"
           "Exit status: 0, or 1 when the file failed to load or run, when the recording\n"
           "cannot be made or read, or when a replayed fetch was not in the recording;\n"
           "2 for usage errors; 130 when Ctrl-C stopped it.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    std::vector<std::string> positional = args;
    ScriptRunOptions runOptions;
    std::string error;
    // Recording, replay, trace and wall options are taken out of the arguments first; an unknown
    // or malformed one prints the help and exits with the usage status.
    if (!TakeScriptRunOptions(positional, true, runOptions, error)) {
      ctx.err << "rivadov-cli run-script: " << error << "\n" << Help();
      return kExitUsage;
    }
    // Every "--" that remains is dropped, not only the first, so a literal "--" cannot be passed
    // as INPUT or PARAMS.
    positional.erase(std::remove(positional.begin(), positional.end(), "--"), positional.end());
    // One to three words remain: FILE, then INPUT and PARAMS.
    if (positional.empty() || positional.size() > 3) {
      ctx.err << Help();
      return kExitUsage;
    }
    // The script may start a listing (StartGetAlbum): it walks the installed scripts.
    Engine& engine = *ctx.engine;
    Settings& config = engine.Config();
    // Loaded before the script runs, both for ScriptFileEncoding and for any listing the script
    // starts.
    config.catalogue.Load(config.scriptFolder.Get());
    ScriptHost& host = engine.Scripts();
    ScriptRunScope scope(host, ctx, "run-script");
    // When the scope cannot begin, the command fails before the script is opened.
    if (!scope.Begin(runOptions)) return kExitFailed;
    host.ClearInterrupt();
    // Counted before the script starts, so a Ctrl-C during the script also counts in the later
    // WaitForJob and its jobs are stopped too.
    const int interrupts = InterruptCount();
    bool loaded = false;
    RunWithInterrupts(engine, interrupts, FirstPress::kStopScript, [&] {
      // A job the script starts enters the state only once this is done with it.
      auto scriptLock = host.Lock();
      const std::string path = FromTerminal(positional[0]);
      loaded = host.OpenSiteScript(path, ScriptFileEncoding(config, path));
      // A Ctrl-C during loading skips onMatch.
      if (positional.size() >= 2 && !host.Interrupted()) {
        const std::string input = FromTerminal(positional[1]);
        const std::string params = positional.size() == 3 ? FromTerminal(positional[2]) : std::string();
        host.SetInputText(input);
        host.SetParamText(params);
        const bool match = host.CallMatch(input, params);
        // After an interrupt no result is printed; std::endl flushes the answer before the wait
        // for the script's jobs.
        if (!host.Interrupted()) ctx.out << (match ? "match" : "no match") << std::endl;
      }
    });
    // Waits with no time limit; the outcome of the jobs does not change the exit status.
    WaitForJob(engine, interrupts, FirstPress::kStopScript);  // the jobs the script started
    const bool complete = scope.Finish();
    // A script that loads but answers "no match" still exits 0; only a failed load or an
    // incomplete scope gives 1.
    return loaded && complete ? kExitOk : kExitFailed;
  }
};

}  // namespace

std::unique_ptr<Command> MakeRunScriptCommand() { return std::make_unique<RunScriptCommand>(); }

}  // namespace rivadov::cli
