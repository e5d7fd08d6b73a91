// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli runs [--json] [--forget=N | --forget-finished]
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "core/settings.h"
#include "core/json_text.h"
#include "engine/engine.h"
#include "engine/run_journal.h"
#include "platform/codepage.h"
#include "platform/local_time.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

// "2026-12-13 18:36:25" in local time.
std::string StartedText(std::int64_t seconds) {
  // LocalTimeText gives an empty string when it cannot turn the seconds into a time; "?" then
  // fills the column, so the tab-separated line keeps its field count.
  const std::string text = LocalTimeText(static_cast<std::time_t>(seconds));
  return text.empty() ? "?" : text;
}

// A journal's size as a person reads it.
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  // Sizes below 1 MiB are shown in KB and larger ones in MB, each with one decimal: 524288 bytes
  // gives "512.0 KB" and 3145728 gives "3.0 MB". The 32-byte buffer holds even the largest 64-bit
  // value in MB, 17592186044416.0 MB.
  if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

class RunsCommand : public Command {
 public:
  std::string Name() const override { return "runs"; }
  std::string Summary() const override { return "list the download runs the run journal keeps, or forget some"; }
  std::string Help() const override {
    return "Usage: rivadov-cli runs [--json] [--forget=N | --forget-finished]\n"
           "\n"
           "Every download run is kept as it goes in journal.db in the program folder, so\n"
           "that one a stop, a crash or a kill ended can go on (see rivadov-cli download\n"
           "--help). Without options prints one line per run, tab-separated: number,\n"
           "started (YYYY-MM-DD HH:MM:SS, local time), state (unfinished, finished or\n"
           "stopped), pictures stored, waiting and failed, albums, input, and, unless\n"
           "keepruns is 0, \"pruned after YYYY-MM-DD HH:MM:SS\": the first start after that\n"
           "time removes the run. Standard error says how much the journal holds.\n"
           "\n"
           "  --json             one JSON object per run and line instead\n"
           "  --forget=N         remove run N from the journal\n"
           "  --forget-finished  remove every finished run from the journal\n"
           "Forgetting never removes a picture. Runs (finished, stopped or unfinished)\n"
           "that nothing happened to for longer than the keepruns setting (days, default\n"
           "30; 0 keeps them) are removed at start: counted from when the run began, was\n"
           "taken up again, ended an album or ended, whichever was last.\n"
           "\n"
           "Exit status: 0; 1 when the journal cannot be read, run N is not in it or\n"
           "another running copy of the program downloads it; 2 for usage errors.\n";
  }

  // Parses every option first and rejects clashing ones. It then does exactly one thing: forget
  // one run, forget the finished runs, or list the runs. Each path returns its own exit status.
  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    bool json = false, forgetFinished = false;
    std::optional<std::int64_t> forget;
    for (const std::string& arg : args) {
      if (arg == "--json") {
        json = true;
      } else if (arg == "--forget-finished") {
        forgetFinished = true;
      } else if (arg.rfind("--forget=", 0) == 0 && arg.size() > 9 && arg.size() < 25 &&
                 arg.find_first_not_of("0123456789", 9) == std::string::npos) {
        // "--forget=" is 9 characters, so the test above allows 1 to 15 digits and nothing else.
        // With no sign allowed, N is never negative, and the largest value, 999999999999999, fits
        // std::stoll without throwing. A repeated --forget keeps the last N.
        forget = std::stoll(arg.substr(9));
      } else {
        ctx.err << "rivadov-cli runs: unknown option " << arg << "\n" << Help();
        return kExitUsage;
      }
    }
    // --forget=N and --forget-finished exclude each other. --json only shapes the listing, so
    // pairing it with either forget option is also a usage error.
    if ((forget && forgetFinished) || (json && (forget || forgetFinished))) {
      ctx.err << "rivadov-cli runs: give one of --json, --forget=N and --forget-finished\n" << Help();
      return kExitUsage;
    }
    RunJournal& journal = ctx.engine->Journal();
    // A journal that did not open ends the command before any option is acted on; IsDamaged only
    // adds the advice to remove the file.
    if (!journal.IsOpen()) {
      ctx.err << "rivadov-cli runs: the run journal " << ToTerminal(journal.Path()) << " cannot be read ("
              << journal.Problem() << ")"
              << (journal.IsDamaged() ? "; it is damaged: remove it (the next run makes a new one)\n" : "\n");
      return kExitFailed;
    }
    // ClaimRun is asked only about a run that LoadRun finds. A value back is reported as the
    // process holding the run, and the run stays. An unknown run falls through to the next check.
    if (forget) {
      // What another running copy downloads stays until that copy ends it.
      if (const std::optional<long> holder = journal.LoadRun(*forget) ? journal.ClaimRun(*forget) : std::nullopt) {
        ctx.err << "rivadov-cli runs: run " << *forget << " is being downloaded by process " << *holder << "\n";
        return kExitFailed;
      }
      // LoadRun is asked again, so a run that is missing here and one that Forget fails to remove
      // both get the same "no run" message and status 1.
      if (!journal.LoadRun(*forget) || !journal.Forget(*forget)) {
        ctx.err << "rivadov-cli runs: there is no run " << *forget << "\n";
        return kExitFailed;
      }
      ctx.out << "run " << *forget << " forgotten (its pictures stay)\n";
      return kExitOk;
    }
    if (forgetFinished) {
      // The count of runs removed is printed as is; 0 is still a success.
      const int removed = journal.ForgetFinished();
      ctx.out << removed << " finished runs forgotten (their pictures stay)\n";
      return kExitOk;
    }
    const std::vector<JournalRunSummary> runs = journal.Runs();
    // Read once for all lines. A value of 0 or less means runs are never pruned, so `pruned` stays
    // empty below.
    const int keepDays = ctx.engine->Config().KeepRunsDays();
    for (const JournalRunSummary& r : runs) {
      const std::string started = StartedText(r.run.started);
      // When a start removes the run (none with keepruns 0).
      const std::string pruned = keepDays > 0 ? StartedText(RunPrunedAfter(r.run, keepDays)) : std::string();
      if (json) {
        // Each run becomes one JSON object on its own line. Text fields go through JsonString, and
        // an empty `pruned` is written as null.
        ctx.out << "{\"run\":" << r.run.id << ",\"started\":" << JsonString(started)
                << ",\"state\":" << JsonString(r.run.state) << ",\"stored\":" << r.stored
                << ",\"waiting\":" << r.waiting << ",\"failed\":" << r.failed << ",\"albums\":" << r.albums
                << ",\"input\":" << JsonString(r.run.input)
                << ",\"pruned_after\":" << (pruned.empty() ? "null" : JsonString(pruned)) << "}\n";
      } else {
        // Unlike the fixed-form fields before it, the input is written escaped for the terminal.
        ctx.out << r.run.id << '\t' << started << '\t' << r.run.state << '\t' << r.stored << '\t' << r.waiting << '\t'
                << r.failed << '\t' << r.albums << '\t' << ToTerminalEscaped(r.run.input);
        if (!pruned.empty()) ctx.out << "\tpruned after " << pruned;
        ctx.out << "\n";
      }
    }
    ctx.out.flush();
    // Flushing standard output first means that, when both streams reach one terminal, this
    // summary appears after the run lines. Keeping it on standard error leaves standard output
    // with run lines only. The word is "1 run" for one and "runs" otherwise.
    ctx.err << "rivadov-cli runs: the run journal " << ToTerminal(journal.Path()) << " holds " << runs.size()
            << (runs.size() == 1 ? " run" : " runs") << " in " << SizeText(journal.SizeOnDisk()) << "\n";
    return kExitOk;
  }
};

}  // namespace

// Makes a new RunsCommand for the caller to own.
std::unique_ptr<Command> MakeRunsCommand() { return std::make_unique<RunsCommand>(); }

}  // namespace rivadov::cli
