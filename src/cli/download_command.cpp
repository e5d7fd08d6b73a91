// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli download INPUT [--albums LIST] [--params TEXT] [--max-albums N] [--dir DIR] [--progress=json]
// rivadov-cli download --resume[=N] [--progress=json]
// rivadov-cli history [--clear]
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing_arguments.h"
#include "cli/script_run.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/run_journal.h"
#include "engine/run_resume.h"
#include "core/text_helpers.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace rivadov::cli {

// "1,3-5" -> {1, 3, 4, 5}; false for anything else.
bool ParseAlbumList(const std::string& text, std::set<int>& numbers) {
  // Empty text is refused at once. Each comma-separated part is either one number or a range
  // "A-B", and every number is added to `numbers`. For example, "1,3-5" takes the parts "1" and
  // "3-5" and yields {1, 3, 4, 5}. On a bad part the function returns false, but numbers from the
  // parts before it stay in `numbers`.
  if (text.empty()) return false;
  size_t pos = 0;
  // The bound is `<=` rather than `<` so that a trailing comma still yields one more, empty, part.
  // For "1,", the loop reaches pos 2 (the size), the part is "", and the whole text is refused.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t dash = part.find('-');
    auto number = [](const std::string& t, int& out) {
      // The lambda accepts digits only, so a sign or a space is refused. The 9-digit limit keeps
      // std::stoi below 999,999,999, inside int. "0" parses but is refused by `out >= 1`, so album
      // numbers start at 1.
      if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
      out = std::stoi(t);
      return out >= 1;
    };
    int first = 0, last = 0;
    if (dash == std::string::npos) {
      if (!number(part, first)) return false;
      last = first;
    } else if (!number(part.substr(0, dash), first) || !number(part.substr(dash + 1), last) || last < first ||
               last - first > 1000000) {
      return false;
    }
    // The set drops repeats, so "1,1-2" gives {1, 2}.
    for (int n = first; n <= last; ++n) numbers.insert(n);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}

namespace {

// `download` either hands the whole argument list to Resume, or lists INPUT and then downloads the
// ticked albums. A list file is the exception: its albums are downloaded inside the listing job,
// line by line. Exit codes come from the engine state the jobs leave behind: runFailure,
// nothingFound and wallFailures.
class DownloadCommand : public Command {
 public:
  std::string Name() const override { return "download"; }
  bool Downloads() const override { return true; }
  std::string Summary() const override { return "list an input, then download the pictures of its albums"; }
  std::string Help() const override {
    return "Usage: rivadov-cli download INPUT [--albums LIST] [--params TEXT] [--max-albums N]\n"
           "                            [--dir DIR] [--progress=json] [--trace] [--wait-walls[=SECONDS]]\n"
           "       rivadov-cli download --resume[=N] [--progress=json] [--trace] [--wait-walls[=SECONDS]]\n"
           "\n"
           "Lists INPUT as \"list\" does, then downloads the albums whose numbers LIST\n"
           "gives (for example 1,3-5; all albums when absent) into the picture folder\n"
           "(the savepath setting, or --set savepath=DIR), one folder per album, with\n"
           "the settings' filters and naming. A list file as INPUT runs the batch: each\n"
           "of its lines is listed and downloaded in turn.\n"
           "\n"
           "  --dir DIR, -o DIR  the picture folder for this run, made (with its parents)\n"
           "                     when missing; the stored savepath setting is not changed\n"
           "  --progress=json    one JSON object a line on standard output per event:\n"
           "                     album-started, picture (stored, or not with its reason),\n"
           "                     album-ended, run-ended (stored, not_stored and\n"
           "                     not_finished add up to the pictures, also when\n"
           "                     the run was stopped)\n"
           "  --resume[=N]       go on with the newest run that did not finish (or run N,\n"
           "                     see \"rivadov-cli runs\"): its picture folder, naming,\n"
           "                     filters and ticked albums are the run's own, its listing\n"
           "                     is answered from the run journal, and only the pictures\n"
           "                     not stored yet are fetched, under the names they were\n"
           "                     given; --dir, --albums, an INPUT or --set of those\n"
           "                     settings cannot be given with it. A run whose journal\n"
           "                     names a script that is not a plain name of the script\n"
           "                     folder, or a picture folder that is missing, not yours,\n"
           "                     /, your home folder itself or the program folder, is\n"
           "                     refused; a picture whose file it names outside the\n"
           "                     picture folder is refused and the file left alone\n"
           "  --trace            print each call of a script into the program (function,\n"
           "                     arguments, time, size of the result) on standard error\n"
           "  --wait-walls[=SECONDS]\n"
           "                     when a site answers with a verification or login page\n"
           "                     (a wall), its pictures wait while the others go on: the\n"
           "                     address to open is printed; pass it in the program's\n"
           "                     login page, or in a browser whose cookies you then save\n"
           "                     to cookies.txt in the program folder, and the work goes\n"
           "                     on when that file changes (until Ctrl-C, or SECONDS,\n"
           "                     after which they fail: \"blocked by a verification page\")\n"
           "\n"
           "Up to maxtransfers pictures of an album (setting, default 4) are fetched at\n"
           "once; with a downsleep pause they come one at a time.\n"
           "\n"
           "On a terminal two lines redraw in place: the album (pictures stored, bytes,\n"
           "speed) and the run (albums done of those chosen, pictures, bytes, speed,\n"
           "time left). Ctrl-C stops once the pictures under way are stored; a second\n"
           "Ctrl-C also abandons the transfers under way. No partial file is left.\n"
           "\n"
           "Exit status: 0 when the job ran and found albums to download (failed\n"
           "pictures are reported, not fatal; for a list file, albums on any of its\n"
           "lines), 1 when the listing found no album (no script recognised INPUT, a\n"
           "page could not be read or answered an error, the script listed none:\n"
           "standard error says why) or --albums names none of those found, when the\n"
           "albums held no picture or only pictures below the size settings (the end\n"
           "says which, e.g. \"the page shows 3 preview pictures of 150 × 113 only\"), when it\n"
           "could not run (empty INPUT, a list file that is missing, cannot be read or\n"
           "holds no input, missing picture folder) or could not write\n"
           "to the picture folder (no space, read-only, no permission: the job stops),\n"
           "when pictures or pages failed at a wall that was not passed,\n"
           "or with --resume when there is no such run, it has already finished, it is\n"
           "refused (another running copy of the program is downloading it, or the run\n"
           "journal names a script or folder it may not) or it did not finish this time,\n"
           "2 for usage errors, 130 when Ctrl-C stopped it.\n";
  }

  // The scan for --resume stops at "--". After it, "--resume" is taken as the INPUT text and not
  // as the option.
  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    for (const std::string& arg : args) {
      if (arg == "--") break;
      // Resume gets the unparsed arguments and checks them against its own narrower rules.
      if (arg == "--resume" || arg.rfind("--resume=", 0) == 0) return Resume(args, ctx);
    }
    ListingArguments parsed;
    // Naming these options lets ParseListingArguments take their values, as "--dir DIR", "-o DIR"
    // or "--progress=json", instead of refusing them as unknown.
    parsed.extraOptions = {"--albums", "--dir", "-o", "--progress"};
    std::string error;
    std::set<int> chosen;
    std::vector<std::string> rest = args;
    ScriptRunOptions runOptions;
    Engine& engine = *ctx.engine;
    // TakeScriptRunOptions takes its options out of `rest` before the listing parser sees them.
    // --json is parsed as a listing option but refused here. The album list is checked only when
    // --albums was given.
    if (!TakeScriptRunOptions(rest, false, runOptions, error) ||
        !ParseListingArguments(engine.Config(), rest, parsed, error) ||
        parsed.json ||
        (parsed.extraValues.count("--albums") && !ParseAlbumList(parsed.extraValues["--albums"], chosen))) {
      // When no parser wrote an error text, the failure was either --json or an unreadable
      // --albums value.
      if (error.empty()) error = parsed.json ? "--json is for list" : "--albums takes numbers like 1,3-5";
      ctx.err << "rivadov-cli download: " << error << "\n" << Help();
      return kExitUsage;
    }
    if (auto progress = parsed.extraValues.find("--progress"); progress != parsed.extraValues.end()) {
      // Only "json" is accepted. "--progress=text" ends with exit status kExitUsage.
      if (progress->second != "json") {
        ctx.err << "rivadov-cli download: --progress takes json, not \"" << progress->second << "\"\n" << Help();
        return kExitUsage;
      }
      ctx.jsonProgress = true;
    }
    Settings& config = engine.Config();
    // The folder override is applied first, so PictureFolder() below already reads the --dir or -o
    // folder.
    if (!UseFolderOption(parsed, config, ctx)) return kExitFailed;
    const std::string folder = config.PictureFolder();
    if (!config.EnsurePictureFolder()) {
      ctx.err << "rivadov-cli download: the picture folder does not exist: " << ToTerminal(folder) << "\n";
      return kExitFailed;
    }
    ScriptRunScope scope(engine.Scripts(), ctx, "download");
    if (!scope.Begin(runOptions)) return kExitFailed;
    // The run keeps the choice from its start: a kill while it lists must not lose it.
    if (!chosen.empty() && !IsBatchInput(parsed.input)) {
      std::string choice;
      for (int number : chosen) choice += (choice.empty() ? "" : ",") + std::to_string(number);
      engine.RunHandOff().ChooseAlbums(choice);
    }
    // A batch downloads inside the listing job, line by line.
    if (!RunListing(parsed, ctx)) return kExitFailed;
    const EngineState& state = engine.State();
    if (!state.runFailure.Get().empty()) return kExitFailed;  // a batch line met a folder it cannot write to
    // A job stopped during the listing returns before any album is ticked, so no download begins.
    if (engine.Control().JobStopped()) return kExitOk;
    // Nothing found (the listing said why): nothing to download, and the run failed.
    if (!ListingFoundAlbums(parsed, ctx, "download")) return kExitFailed;
    // For a list file, the downloads already ran inside the listing job. Only walls that were not
    // passed can still fail the run.
    if (state.batchMode) return state.wallFailures > 0 ? kExitFailed : kExitOk;

    const std::vector<AlbumPtr> albums = engine.ShownAlbums().Snapshot();
    int ticked = 0;
    for (const AlbumPtr& album : albums) {
      // --albums counts from 1 while `index` counts from 0. "--albums 2" ticks the album with
      // index 1, and no --albums ticks every album.
      album->checked = chosen.empty() || chosen.count(album->index + 1) > 0;
      ticked += album->checked ? 1 : 0;
    }
    // For example, "--albums 7" against 5 albums found ticks none and ends with exit status 1.
    // Without --albums, ticked is 0 only when no album was found, and that case already returned
    // above.
    if (ticked == 0 && !chosen.empty()) {
      ctx.err << "rivadov-cli download: --albums " << parsed.extraValues["--albums"] << " names none of the "
              << albums.size() << " albums found\n";
      return kExitFailed;
    }
    // The press count is read before the download starts. WaitForJob then acts only on presses
    // made after this point, not on ones already handled during the listing.
    const int interrupts = InterruptCount();
    BeginImageDownload(engine);
    WaitForJob(engine, interrupts);
    // A folder that could not be written to: the job said so and stopped.
    if (!state.runFailure.Get().empty()) return kExitFailed;
    // Nothing was there to store (the job said why: no picture, or only
    // previews below the size settings): the run found nothing it was for.
    if (state.nothingFound) return kExitFailed;
    // A wall nobody passed: the address to open was printed; the run is not whole.
    return state.wallFailures > 0 ? kExitFailed : kExitOk;
  }

 private:
  // The arguments --resume takes: the script run options, --resume[=N] and
  // --progress=json; nothing that would change the run's own input, folder,
  // albums, naming or filters. False (with `error`) for anything else.
  static bool TakeResumeArguments(std::vector<std::string>& rest, CliContext& ctx, ScriptRunOptions& runOptions,
                                  std::optional<std::int64_t>& chosen, std::string& error) {
    // The script run options are taken out first. The loop stops at the first argument it refuses,
    // so `error` holds the first problem only.
    bool usage = !TakeScriptRunOptions(rest, false, runOptions, error);
    for (size_t i = 0; !usage && i < rest.size(); ++i) {
      const std::string& arg = rest[i];
      if (arg == "--resume") continue;
      if (arg.rfind("--resume=", 0) == 0) {
        // The 9 characters of "--resume=" are skipped.
        const std::string number = arg.substr(9);
        // At most 15 digits keeps std::stoll far below the int64 limit. "--resume=0" parses, but
        // RunToGoOnWith then treats id 0 as "no unfinished run".
        if (number.empty() || number.size() > 15 || number.find_first_not_of("0123456789") != std::string::npos) {
          error = "--resume= takes the number of a run (see rivadov-cli runs)";
          usage = true;
        } else {
          chosen = std::stoll(number);
        }
      } else if (arg == "--progress=json") {
        ctx.jsonProgress = true;
      } else {
        error = arg + " cannot be given with --resume: the run keeps its own input, folder and albums";
        usage = true;
      }
    }
    // The run's folder, naming and filters are its own.
    for (const std::string& key : ctx.overriddenKeys)
      for (const char* shaping : kRunShapingKeys)
        if (!usage && EqualsIgnoringAsciiCase(key, shaping)) {
          // Keys given with --set are compared with kRunShapingKeys ignoring ASCII case. Only the
          // first clash is reported, because of the `!usage` guard.
          error = "--set " + key + " cannot be given with --resume: the run keeps its own";
          usage = true;
        }
    return !usage;
  }

  // The run of the journal to go on with (`chosen`, else the newest
  // unfinished one), checked and claimed for this process; none (said) when
  // there is none, it has finished, it is refused or another process holds it.
  static std::optional<JournalRun> RunToGoOnWith(Engine& engine, RunJournal& journal,
                                                 const std::optional<std::int64_t>& chosen, CliContext& ctx) {
    // A damaged journal gets the advice to remove it; a journal that is simply unreadable gets
    // just the problem text.
    if (!journal.IsOpen()) {
      ctx.err << "rivadov-cli download: the run journal " << ToTerminal(journal.Path()) << " cannot be read ("
              << journal.Problem() << ")"
              << (journal.IsDamaged() ? "; it is damaged: remove it (the next run makes a new one)\n" : "\n");
      return std::nullopt;
    }
    // An explicit N is used as given. Otherwise NewestUnfinished decides, and 0 stands for none.
    const std::int64_t id = chosen ? *chosen : journal.NewestUnfinished();
    if (id == 0) {
      ctx.err << "rivadov-cli download: there is no unfinished run to go on with\n";
      return std::nullopt;
    }
    const std::optional<JournalRun> run = journal.LoadRun(id);
    if (!run) {
      ctx.err << "rivadov-cli download: there is no run " << id << " (see rivadov-cli runs)\n";
      return std::nullopt;
    }
    if (run->state == "finished") {
      ctx.err << "rivadov-cli download: run " << id << " has finished; there is nothing to go on with\n";
      return std::nullopt;
    }
    // The journal is a file anything running as the person can edit: the
    // script and the picture folder it names are checked before anything runs.
    std::optional<std::string> refused = RunTakeUpProblem(engine.Config(), engine.ProgramFolder(), *run);
    // The run's stored settings reach TakeRunSettings only when RunTakeUpProblem found nothing. A
    // text from either check refuses the run.
    if (!refused) refused = TakeRunSettings(engine.Config(), run->settings, nullptr);
    if (refused) {
      ctx.err << "rivadov-cli download: run " << id << " cannot go on: " << ToTerminalEscaped(*refused) << "\n";
      return std::nullopt;
    }
    // Two copies downloading one run would store its pictures twice over.
    if (const std::optional<long> holder = journal.ClaimRun(id)) {
      ctx.err << "rivadov-cli download: run " << id << " is being downloaded by process " << *holder << "\n";
      return std::nullopt;
    }
    return run;
  }

  // The run's own picture folder (--dir, -o): made when missing, for this
  // run only. False (said) when it cannot be made or used.
  static bool UseFolderOption(const ListingArguments& parsed, Settings& config, CliContext& ctx) {
    std::string error;
    // --dir is handled before -o. When both are given, each folder is made, and -o's folder is the
    // one overridden last.
    for (const char* option : {"--dir", "-o"}) {
      auto dir = parsed.extraValues.find(option);
      if (dir == parsed.extraValues.end()) continue;
      std::error_code ec;
      // A relative DIR is resolved against the current directory after conversion from terminal
      // text.
      const std::filesystem::path absolute = std::filesystem::absolute(FromTerminal(dir->second), ec);
      const std::string folder = ec || dir->second.empty() ? std::string() : NormaliseFolderText(absolute.string());
      // An empty value, a failed resolution, or a folder that neither exists nor can be created
      // all give the same message and a false result.
      if (folder.empty() || (!DirectoryExists(folder) && !CreateFolders(folder))) {
        ctx.err << "rivadov-cli download: the folder cannot be made: " << dir->second << "\n";
        return false;
      }
      // The override is for this run only; the help says the stored savepath setting is not
      // changed.
      if (!config.OverrideValueText("savepath", folder, &error)) {
        ctx.err << "rivadov-cli download: " << error << "\n";
        return false;
      }
    }
    return true;
  }

  // download --resume[=N]: a run of the journal goes on where it stopped.
  int Resume(const std::vector<std::string>& args, CliContext& ctx) {
    Engine& engine = *ctx.engine;
    std::vector<std::string> rest = args;
    ScriptRunOptions runOptions;
    std::string error;
    std::optional<std::int64_t> chosen;
    // An argument that would reshape the run ends with exit status kExitUsage before the journal
    // is touched.
    const bool usage = !TakeResumeArguments(rest, ctx, runOptions, chosen, error);
    if (usage) {
      ctx.err << "rivadov-cli download: " << error << "\n" << Help();
      return kExitUsage;
    }
    RunJournal& journal = engine.Journal();
    const std::optional<JournalRun> run = RunToGoOnWith(engine, journal, chosen, ctx);
    if (!run) return kExitFailed;
    const std::int64_t id = run->id;
    ctx.err << "rivadov-cli download: going on with run " << id << ": " << ToTerminalEscaped(run->input) << "\n";
    ScriptRunScope scope(engine.Scripts(), ctx, "download");
    if (!scope.Begin(runOptions)) return kExitFailed;
    // The listing is rebuilt from the journal's record of the run: its input, parameters, album
    // limit, and the single script that listed it.
    ListingArguments listing;
    listing.input = run->input;
    listing.params = run->params;
    listing.maxAlbums = std::to_string(run->albumLimit);
    listing.onlyScript = run->script;
    const EngineState& state = engine.State();
    JournalHandOff& handOff = engine.RunHandOff();
    // GoOnWith is called before RunListing so that the listing is tied to this run.
    handOff.GoOnWith(id);
    if (!RunListing(listing, ctx)) return kExitFailed;
    if (engine.Control().JobStopped()) return kExitOk;  // Ctrl-C while listing: 130
    // If the listing did not leave this run pending, the hand-off is dropped and the resume fails,
    // before any picture is fetched.
    if (handOff.PendingRun() != id) {
      handOff.DropPending();
      ctx.err << "rivadov-cli download: run " << id << " could not be listed again (see the log)\n";
      return kExitFailed;
    }
    const int interrupts = InterruptCount();
    BeginImageDownload(engine);
    WaitForJob(engine, interrupts);
    if (!state.runFailure.Get().empty()) return kExitFailed;
    // Success is read back from the journal after the download. Only a run now marked "finished"
    // gives kExitOk, so a run stopped part way ends with kExitFailed.
    const std::optional<JournalRun> after = journal.LoadRun(id);
    return after && after->state == "finished" ? kExitOk : kExitFailed;
  }
};

class HistoryCommand : public Command {
 public:
  std::string Name() const override { return "history"; }
  std::string Summary() const override { return "show the size of the download history, or empty it"; }
  std::string Help() const override {
    return "Usage: rivadov-cli history [--clear]\n"
           "\n"
           "Every picture the download stores is recorded (address, file, size, time) in\n"
           "history.db in the program folder. With the dupfilter setting 1, pictures in\n"
           "the history whose files still exist are not downloaded again.\n"
           "Without options, checks the history and prints how many pictures and bytes\n"
           "it holds; --clear empties it (a damaged history file is replaced by a new,\n"
           "empty one).\n"
           "\n"
           "Exit status: 0; 1 when the history is damaged or cannot be read or emptied\n"
           "(the message names the file); 2 for usage errors.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    // The only accepted forms are no argument or the single "--clear". "--clear --clear" and
    // anything else print the help.
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--clear")) {
      ctx.err << Help();
      return kExitUsage;
    }
    DownloadHistory& history = ctx.engine->History();
    const std::string where = "rivadov-cli history: the download history " + ToTerminal(history.Path());
    if (!args.empty()) {
      bool replaced = false;
      // Clear reports through `replaced` whether a damaged file was swapped for an empty one, and
      // the message printed follows that.
      if (!history.Clear(&replaced)) {
        ctx.err << where << " cannot be emptied: " << history.Problem() << "\n";
        return kExitFailed;
      }
      ctx.out << (replaced ? "damaged download history replaced by an empty one\n" : "download history emptied\n");
      return kExitOk;
    }
    const std::optional<DownloadHistory::Summary> summary = history.GetSummary();
    // With no summary, a damaged file gets the hint to use --clear; any other failure just names
    // the problem.
    if (!summary) {
      if (history.IsDamaged())
        ctx.err << where << " is damaged (" << history.Problem()
                << "); \"rivadov-cli history --clear\" replaces it with an empty one\n";
      else
        ctx.err << where << " cannot be read: " << history.Problem() << "\n";
      return kExitFailed;
    }
    ctx.out << summary->pictures << " pictures, " << summary->bytes << " bytes\n";
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakeDownloadCommand() { return std::make_unique<DownloadCommand>(); }
std::unique_ptr<Command> MakeHistoryCommand() { return std::make_unique<HistoryCommand>(); }

}  // namespace rivadov::cli
