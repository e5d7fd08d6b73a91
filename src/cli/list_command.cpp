// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli list INPUT [--params TEXT] [--max-albums N] [--json]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <thread>

#include "cli/cli_window_port.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing_arguments.h"
#include "cli/listing_output.h"
#include "cli/script_run.h"
#include "core/language_packs.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/frame_port.h"
#include "engine/listing_job.h"
#include "engine/picture_listing.h"
#include "engine/run_resume.h"
#include "platform/codepage.h"
#include "platform/terminal.h"

namespace rivadov::cli {

// Defaults come from the settings first, so --params and --max-albums override them.
bool ParseListingArguments(const Settings& config, const std::vector<std::string>& args, ListingArguments& parsed,
                           std::string& error) {
  parsed.params = config.Parameters();
  parsed.maxAlbums = std::to_string(config.MaxAlbums());
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // `value` consumes the next argument by advancing `i`, so that value is never read as an
    // option or INPUT.
    auto value = [&](const char* name, std::string& out) {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (arg == "--params") {
      if (!value("--params", parsed.params)) return false;
      parsed.params = FromTerminal(parsed.params);
    } else if (arg == "--max-albums") {
      if (!value("--max-albums", parsed.maxAlbums)) return false;
      // Only digits are accepted: "0" passes (no limit), while "-1" and "" are refused. The value
      // is kept as text.
      if (parsed.maxAlbums.empty() || parsed.maxAlbums.find_first_not_of("0123456789") != std::string::npos) {
        error = "--max-albums takes a whole number, not \"" + parsed.maxAlbums + "\"";
        return false;
      }
    } else if (arg == "--json") {
      parsed.json = true;
    } else if (parsed.extraFlags.count(arg)) {
      parsed.flagsGiven.insert(arg);
    } else if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (parsed.extraOptions.count(arg)) {  // a command's own option, "--name VALUE" or "-o VALUE"
      std::string v;
      if (!value(arg.c_str(), v)) return false;
      parsed.extraValues[arg] = v;
    } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos &&
               parsed.extraOptions.count(arg.substr(0, arg.find('=')))) {  // "--name=VALUE"
      parsed.extraValues[arg.substr(0, arg.find('='))] = arg.substr(arg.find('=') + 1);
    } else if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  // Exactly one positional argument is required, and it is converted from terminal text.
  if (positional.size() != 1) {
    error = positional.empty() ? "INPUT is missing" : "only one INPUT may be given";
    return false;
  }
  parsed.input = FromTerminal(positional[0]);
  return true;
}

bool RunListing(const ListingArguments& args, CliContext& ctx) {
  Engine& engine = *ctx.engine;
  Settings& config = engine.Config();
  // The catalogue is loaded from the script folder on each call, before the listing begins.
  config.catalogue.Load(config.scriptFolder.Get());
  // The press count is read before the job starts, so WaitForJob handles only presses made during
  // this listing.
  const int interrupts = InterruptCount();
  if (!BeginAlbumListing(engine, {args.input, args.params, args.maxAlbums, args.onlyScript})) {
    // A list file that is missing or cannot be read was named already.
    if (TrimText(args.input).empty()) ctx.err << "rivadov-cli: nothing to list: the input is empty\n";
    return false;
  }
  WaitForJob(engine, interrupts);
  return true;
}

bool ListingFoundAlbums(const ListingArguments& args, CliContext& ctx, const std::string& command) {
  Engine& engine = *ctx.engine;
  // For a single input, the engine's album count decides.
  if (!engine.State().batchMode) return engine.Albums().Size() > 0;  // the listing said why not
  const std::vector<CliWindowPort::ListedInput> listed = ctx.port->ListedInputs();
  if (listed.empty()) {
    ctx.err << "rivadov-cli " << command << ": the list file " << ToTerminalEscaped(args.input)
            << " holds no input (a line of 5 characters or more)\n";
    return false;
  }
  // A list file counts as found when any one of its inputs listed albums.
  return std::any_of(listed.begin(), listed.end(),
                     [](const CliWindowPort::ListedInput& walk) { return !walk.albums.empty(); });
}

// WaitForJob polls every kLook, through `ended` when given or the job queue otherwise. It stops
// when the job ends, or when `limit` passes if it is above 0. The first press stops the job in the
// way `first` selects. The second cancels transfers and requests and interrupts scripts. Later
// presses add nothing. The return is true only when the job ended.
bool WaitForJob(Engine& engine, int handled, FirstPress first, const std::function<bool()>& ended,
                std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // How often a press is looked for, and how long the job may take to end
  // after the second press before the process ends without it.
  constexpr std::chrono::milliseconds kLook{50};
  constexpr std::chrono::seconds kHardStopAfter{1};
  const Clock::time_point deadline = Clock::now() + limit;
  bool stopped = false, abandoned = false, done = false;
  Clock::time_point abandonedAt;
  // A download stopped by the first press: how many pictures it still waits
  // for, said again whenever that changes (-1: not said).
  int saidUnderWay = -1;
  // Only a change in the count is shown. With first true a zero is still shown ("Stopping"); later
  // zeros are not. For example, 3, then 1 under way shows the plural text and then the singular
  // one.
  auto sayUnderWay = [&engine, &saidUnderWay](bool first) {
    const int now = engine.State().picturesUnderWay.load();
    if (now == saidUnderWay || (!first && now == 0)) return;
    saidUnderWay = now;
    const LanguagePacks& lang = engine.Lang();
    if (now == 0)
      engine.Frame().ShowTrayBalloon(lang.ScreenText("cli_stopping", "Stopping (Ctrl-C again to end at once)"));
    else if (now == 1)
      engine.Frame().ShowTrayBalloon(lang.ScreenText(
          "cli_stopping_after_picture", "Stopping after the picture under way (Ctrl-C again to abandon it)"));
    else
      engine.Frame().ShowTrayBalloon(FormatText(
          lang.ScreenText("cli_stopping_after_pictures",
                          "Stopping after the %d pictures under way (Ctrl-C again to abandon them)"),
          {std::int64_t{now}}));
  };
  for (;;) {
    if (ended) {
      if (ended()) {
        done = true;
        break;
      }
      std::this_thread::sleep_for(kLook);
    } else if (engine.Jobs().WaitIdle(kLook)) {
      done = true;
      break;
    }
    if (limit.count() > 0 && Clock::now() >= deadline) break;
    // Each press counts, also two that came within one wait.
    for (const int now = InterruptCount(); handled < now; ++handled) {
      if (!stopped) {
        StopJob(engine);
        if (first == FirstPress::kStopScript) engine.Scripts().Interrupt();
        if (first == FirstPress::kAbandonRequests) engine.RequestCancelFlag() = true;
        stopped = true;
        // The pictures-under-way text is shown only for a kStopJob press while a download runs.
        if (first == FirstPress::kStopJob && engine.State().downloadRunning) sayUnderWay(true);
      } else if (!abandoned) {
        engine.Control().CancelTransfers();
        engine.RequestCancelFlag() = true;
        engine.Scripts().Interrupt();
        abandoned = true;
        abandonedAt = Clock::now();
      }
    }
    if (stopped && !abandoned && saidUnderWay >= 0) sayUnderWay(false);
    // Once a second has passed since the abandon, HardStop is called on every round until the job
    // ends.
    if (abandoned && Clock::now() - abandonedAt >= kHardStopAfter) HardStop(engine);
  }
  // Both cancel flags are cleared on return, so the next job does not start cancelled.
  engine.Control().ClearTransferCancel();
  engine.RequestCancelFlag() = false;
  return done;
}

void RunWithInterrupts(Engine& engine, int handled, FirstPress first, const std::function<void()>& job) {
  std::atomic<bool> done{false};
  // The job runs on the calling thread while this thread watches for presses, with `done` as its
  // end test.
  std::thread watcher([&] { WaitForJob(engine, handled, first, [&done] { return done.load(); }); });
  job();
  done = true;
  // The join must come before returning, because the watcher holds a reference to `done` on this
  // stack.
  watcher.join();
}

bool TakeScriptName(ListingArguments& parsed, std::string& error) {
  auto given = parsed.extraValues.find("--script");
  if (given == parsed.extraValues.end()) return true;
  const std::string name = FromTerminal(given->second);
  // A name that IsPlainScriptName refuses is reported in the form it was typed.
  if (!IsPlainScriptName(name)) {
    error = "--script takes the name of a script in the script folder, not \"" + given->second + "\"";
    return false;
  }
  parsed.onlyScript = name;
  return true;
}

namespace {

class ListCommand : public Command {
 public:
  std::string Name() const override { return "list"; }
  std::string Summary() const override { return "list the albums of an address, an account or a list file"; }
  std::string Help() const override {
    return "Usage: rivadov-cli list INPUT [--params TEXT] [--max-albums N] [--json] [--pictures]\n"
           "                        [--script NAME] [--record DIR | --replay DIR] [--trace]\n"
           "                        [--wait-walls[=SECONDS]]\n"
           "\n"
           "Offers INPUT to the installed site scripts in catalogue order; the first that\n"
           "recognises it lists its albums. INPUT is an address, an account number, or the\n"
           "path of a text file with one input per line (a path starting with / or ~/);\n"
           "such a list file runs the batch: each line is listed and its albums are\n"
           "downloaded at once into the picture folder, as the desktop program does,\n"
           "and the albums of every line are printed under a line \"# INPUT\" (with\n"
           "--json an array of {input, albums}, albums as below).\n"
           "The input enters the input history. Ctrl-C stops the listing at once (its\n"
           "page requests and waits are abandoned; the albums found so far are printed)\n"
           "and a list file's loop; a second Ctrl-C ends everything at once.\n"
           "\n"
           "  --params TEXT     the parameter text handed to the scripts (default: the params setting)\n"
           "  --max-albums N    take at most N albums, 0 for no limit (default: the maxalbum setting)\n"
           "  --json            print a JSON array of {number, name, count, date, address, cover}\n"
           "  --pictures        also list each album's pictures as the download would request\n"
           "                    them (the script's onGetPhotos; nothing is downloaded); with\n"
           "                    --json a \"pictures\" array of {number, name, address, fallback,\n"
           "                    date} in each album\n"
           "  --script NAME     offer INPUT to the script NAME alone (script/NAME.txt, whether\n"
           "                    script.xml names it or not)\n"
           "  --record DIR      keep every answer the scripts' fetches get in the folder DIR\n"
           "                    (made when missing; an earlier recording there is replaced)\n"
           "  --replay DIR      answer the scripts' fetches from the recording in DIR, without\n"
           "                    the network; its cookies stay out of the cookie jar\n"
           "  --trace           print each call of a script into the program (function,\n"
           "                    arguments, time, size of the result) on standard error\n"
           "  --wait-walls[=SECONDS]\n"
           "                    when a page answers with a site's verification or login\n"
           "                    page (a wall), print the address to open and wait: pass it\n"
           "                    in the program's login page, or in a browser whose cookies\n"
           "                    you then save to cookies.txt in the program folder, and the\n"
           "                    page is fetched again when that file changes (until Ctrl-C,\n"
           "                    or SECONDS); without it the page fails and the address is\n"
           "                    printed\n"
           "\n"
           "Without --json, one line per album: number, picture count, date, name, address,\n"
           "separated by tabs; with --pictures a line for each picture below its album:\n"
           "album.picture, name, date, address, fallback address. Status texts go to\n"
           "standard error.\n"
           "\n"
           "Exit status: 0 when the listing found albums (for a list file, on any of\n"
           "its lines; a line that found none is said on standard error); 1 when it\n"
           "found none (no script recognised INPUT, a page could not be read or answered\n"
           "an error, the script listed none: standard error says why), when it could\n"
           "not start (empty INPUT, a list file that is missing, cannot be read or holds\n"
           "no input), when the recording cannot be made or read, or when a replayed\n"
           "fetch was not in the recording (each one is named on standard error); 2 for\n"
           "usage errors; 130 when Ctrl-C stopped it.\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    std::vector<std::string> rest = args;
    ScriptRunOptions runOptions;
    ListingArguments parsed;
    // Both sets are filled in before parsing, so that --pictures and --script are recognised.
    parsed.extraFlags = {"--pictures"};
    parsed.extraOptions = {"--script"};
    std::string error;
    Engine& engine = *ctx.engine;
    if (!TakeScriptRunOptions(rest, true, runOptions, error) ||
        !ParseListingArguments(engine.Config(), rest, parsed, error) || !TakeScriptName(parsed, error)) {
      ctx.err << "rivadov-cli list: " << error << "\n" << Help();
      return kExitUsage;
    }
    ScriptRunScope scope(engine.Scripts(), ctx, "list");
    // A replay's cookies stay out of the person's jar: a listing from a
    // recording (anyone's) must not log them in or out of a site.
    if (!scope.Begin(runOptions, /*replayCookies=*/false)) return kExitFailed;
    // A listing alone keeps no run in the journal: there is nothing of it to go on with.
    engine.RunHandOff().KeepNoRuns();
    const bool pictures = parsed.flagsGiven.count("--pictures") > 0;
    // The port is told before the listing whether each list-file line should also list pictures.
    ctx.port->ListBatchPictures(pictures);
    if (!RunListing(parsed, ctx)) return kExitFailed;
    if (engine.State().batchMode) {
      // Each line of the list file with its albums, under its input.
      std::vector<InputAlbumLines> inputs;
      for (const CliWindowPort::ListedInput& walk : ctx.port->ListedInputs())
        inputs.push_back({walk.input, pictures ? AlbumLines(walk.pictures) : AlbumLines(walk.albums)});
      if (parsed.json) ctx.out << ListingJsonByInput(inputs, pictures);
      else PrintListingTableByInput(inputs, pictures, ctx.out, &engine.Lang());
    } else {
      const std::vector<AlbumPtr> albums = engine.Albums().Snapshot();
      const std::vector<AlbumLine> lines =
          pictures ? AlbumLines(ListAlbumPictures(engine, albums)) : AlbumLines(albums);
      if (parsed.json) ctx.out << ListingJson(lines, pictures);
      else PrintListingTable(lines, pictures, ctx.out, &engine.Lang());
    }
    // The listing is flushed before the exit status is worked out.
    ctx.out.flush();
    // Nothing found (the listing said why) is a failure, unless Ctrl-C cut it short.
    const bool found = engine.Control().JobStopped() || ListingFoundAlbums(parsed, ctx, "list");
    // Both are needed: the script run scope must finish well and albums must have been found.
    return scope.Finish() && found ? kExitOk : kExitFailed;
  }
};

}  // namespace

std::unique_ptr<Command> MakeListCommand() { return std::make_unique<ListCommand>(); }

}  // namespace rivadov::cli
