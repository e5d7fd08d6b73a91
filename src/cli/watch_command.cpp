// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli watch add INPUT [--albums LIST] [--every DURATION] [--dir DIR] [--set KEY=VALUE]...
// rivadov-cli watch list [--json] | remove N | pause N | resume N
// rivadov-cli watch run [N...] [--progress=json] | run --due [--progress=json]
// rivadov-cli watch timer install | timer remove
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "cli/cli_window_port.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/listing_arguments.h"
#include "cli/watch_timer.h"
#include "core/json_text.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/watch_runner.h"
#include "engine/watch_store.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/terminal.h"

namespace rivadov::cli {
namespace {

// "2026-12-13 18:36:25" in local time; "-" for never.
std::string TimeText(std::int64_t seconds) {
  // A value of zero or below means never and prints "-". A time that LocalTimeText cannot render
  // (empty text) prints "?".
  if (seconds <= 0) return "-";
  const std::string text = LocalTimeText(static_cast<std::time_t>(seconds));
  return text.empty() ? "?" : text;
}

// Returns whole seconds since the epoch from std::time. Add stamps new watches with it and Due
// compares against it.
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::int64_t> WatchNumber(const std::string& text) {
  // Accepts only 1 to 15 decimal digits. Signs, spaces and empty text are refused before
  // std::stoll could throw, and 15 digits (at most 999999999999999) stays well inside the int64
  // range.
  if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::int64_t n = std::stoll(text);
  // Zero, including "000", is not a watch number and gives nullopt.
  return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

// What a watch's turn ended with, in the language of the packs:
// "3 new pictures, 5 already there, 1 gone from the site, 1 new album, 0 failed".
std::string ResultText(const Engine& engine, const WatchResult& r) {
  // The pattern is looked up by key in the language pack, with the English text as fallback. The
  // five counts are passed as int64 in the order of the %d placeholders: new, there, gone, new
  // albums, failed.
  return FormatText(engine.ScreenText("watch_result", "%d new pictures, %d already there, %d gone from the site, "
                                                      "%d new albums, %d failed"),
                    {std::int64_t{r.newPictures}, std::int64_t{r.there}, std::int64_t{r.gone},
                     std::int64_t{r.newAlbums}, std::int64_t{r.failed}});
}

// The closing line of a watch's turn.
std::string ClosingLine(const Engine& engine, const WatchRunEnd& end) {
  // Gives, for example, "watch 7: " for id 7, and every branch below appends to it.
  const std::string head =
      FormatText(engine.ScreenText("watch_line_head", "watch %s"), {std::to_string(end.id)}) + ": ";
  // A watch that did not run at all has no result to show, so end.why is reported instead.
  if (!end.ran)
    return head + FormatText(engine.ScreenText("watch_not_run", "could not run: %s"), {end.why});
  const WatchResult& r = end.result;
  // Each outcome has its own wording. kBlocked puts the address stored in r.wall into the line,
  // and kDeferred and kFailed put in r.reason.
  switch (r.outcome) {
    case WatchOutcome::kRan: return head + ResultText(engine, r);
    case WatchOutcome::kDeferred:
      return head + FormatText(engine.ScreenText("watch_deferred", "deferred to its next turn: %s"), {r.reason});
    case WatchOutcome::kBlocked:
      return head + FormatText(engine.ScreenText("watch_blocked",
                                                 "blocked by a verification page: open %s in the login page, "
                                                 "pass it, then run the watch again"),
                               {r.wall});
    case WatchOutcome::kFailed:
      return head + FormatText(engine.ScreenText("watch_failed", "failed: %s"), {r.reason});
  }
  // This is reached only for an outcome value outside the four cases, and the line is then just
  // the head.
  return head;
}

std::string ResultJson(const WatchResult& r) {
  // The JSON is assembled by hand: strings through JsonString, numbers through std::to_string, and
  // the fields in a fixed order.
  return "{\"when\":" + std::to_string(r.when) + ",\"outcome\":" + JsonString(WatchOutcomeName(r.outcome)) +
         ",\"new\":" + std::to_string(r.newPictures) + ",\"there\":" + std::to_string(r.there) +
         ",\"gone\":" + std::to_string(r.gone) + ",\"new_albums\":" + std::to_string(r.newAlbums) +
         ",\"failed\":" + std::to_string(r.failed) + ",\"reason\":" + JsonString(r.reason) +
         ",\"wall\":" + JsonString(r.wall) + ",\"run\":" + std::to_string(r.run) + "}";
}

std::string WatchJson(const Watch& w) {
  std::string albums = "[";
  // The separator test works because size() > 1 means something already follows "[", so a comma is
  // needed. The settings and results strings below use the same test after "{" and "[".
  for (const std::string& album : w.albums) albums += (albums.size() > 1 ? "," : "") + JsonString(album);
  albums += "]";
  std::string settings = "{";
  for (const auto& [key, value] : w.settings)
    settings += (settings.size() > 1 ? "," : "") + JsonString(key) + ":" + JsonString(value);
  settings += "}";
  std::string results = "[";
  for (const WatchResult& r : w.results) results += (results.size() > 1 ? "," : "") + ResultJson(r);
  results += "]";
  // An empty album list is written as the string "all", not as [], matching the help: without
  // --albums, every album is downloaded, including ones that appear later.
  return "{\"number\":" + std::to_string(w.id) + ",\"input\":" + JsonString(w.input) +
         ",\"script\":" + JsonString(w.script) + ",\"albums\":" + (w.albums.empty() ? "\"all\"" : albums) +
         ",\"folder\":" + JsonString(w.folder) + ",\"interval\":" + JsonString(FormatWatchInterval(w.interval)) +
         ",\"interval_seconds\":" + std::to_string(w.interval) +
         ",\"state\":" + JsonString(w.paused ? "paused" : "active") + ",\"last_run\":" + std::to_string(w.lastRun) +
         ",\"next_due\":" + std::to_string(w.nextDue) + ",\"failures_in_row\":" + std::to_string(w.failuresInRow) +
         ",\"failing\":" + (w.Failing() ? "true" : "false") + ",\"last_reason\":" + JsonString(w.lastReason) +
         ",\"blocked_at\":" + JsonString(w.wall) + ",\"unfinished_run\":" + std::to_string(w.pendingRun) +
         ",\"settings\":" + settings + ",\"results\":" + results + "}";
}

// Tells the command line's window port which watch runs, so that each JSON
// event names it, and writes the watch's own events.
class CliWatchObserver : public WatchObserver {
 public:
  CliWatchObserver(CliContext& ctx, Engine& engine) : ctx_(ctx), engine_(engine) {}
  void WatchStarted(const Watch& watch) override {
    // The id is stored in the shared context so that the window port labels each JSON event with
    // this watch. WatchEnded resets it to 0.
    ctx_.watchNumber = watch.id;
    // In JSON mode a watch-started object goes to stdout and is flushed at once, so a reader of
    // the stream sees it before the watch's own events. Otherwise a localised status line is shown
    // through Say.
    if (ctx_.jsonProgress)
      ctx_.out << "{\"watch\":" << watch.id << ",\"event\":\"watch-started\",\"input\":" << JsonString(watch.input)
               << "}\n"
               << std::flush;
    else
      Say(FormatText(engine_.ScreenText("watch_starting", "watch %s: %s"), {std::to_string(watch.id), watch.input}));
  }
  void WatchEnded(const Watch& watch, const WatchRunEnd& end) override {
    (void)watch;
    ctx_.watchNumber = 0;
    const std::string line = ClosingLine(engine_, end);
    // In JSON mode the closing line goes out twice: as a watch-ended event on stdout, and as text
    // through Say (status or stderr). In text mode it goes to stdout only.
    if (ctx_.jsonProgress) {
      ctx_.out << "{\"watch\":" << end.id << ",\"event\":\"watch-ended\",\"ran\":" << (end.ran ? "true" : "false")
               << ",\"why\":" << JsonString(end.why) << ",\"result\":" << ResultJson(end.result) << "}\n"
               << std::flush;
      Say(line);
    } else {
      ctx_.out << ToTerminalEscaped(line) << "\n" << std::flush;
    }
  }

 private:
  void Say(const std::string& text) {
    // With a window port the text becomes its status text. Without one it is escaped and written
    // to stderr, which keeps stdout for the results.
    if (ctx_.port) ctx_.port->SetStatusText(text);
    else ctx_.err << ToTerminalEscaped(text) << "\n";
  }
  CliContext& ctx_;
  Engine& engine_;
};

class WatchCommand : public Command {
 public:
  std::string Name() const override { return "watch"; }
  bool Downloads() const override { return true; }
  std::string Summary() const override { return "watch shops and albums: download what is new by itself"; }
  std::string Help() const override {
    return "Usage: rivadov-cli watch add INPUT [--albums LIST] [--every DURATION] [--dir DIR]\n"
           "                                  [--set KEY=VALUE]...\n"
           "       rivadov-cli watch list [--json]\n"
           "       rivadov-cli watch remove N | pause N | resume N\n"
           "       rivadov-cli watch run [N...] [--progress=json]\n"
           "       rivadov-cli watch run --due [--progress=json]\n"
           "       rivadov-cli watch timer install | timer remove\n"
           "\n"
           "A watch is an input (a shop, an album, an account or a list file) that is\n"
           "downloaded again and again: each run stores only the pictures not stored\n"
           "before and says what changed. Watches are kept in watches.db in the program\n"
           "folder. A list file's lines are each listed and downloaded whole, as the\n"
           "download command does with one.\n"
           "\n"
           "  add INPUT          prints the new watch's number. --albums LIST: the albums\n"
           "                     to download, by number (1,3-5) or name (all, including\n"
           "                     albums that appear later, when absent); --every DURATION:\n"
           "                     how often, such as 30m, 6h, 1d or 2w (default 1d, at\n"
           "                     least 10m); --dir DIR: its picture folder (made when\n"
           "                     missing; default the savepath setting); --set KEY=VALUE:\n"
           "                     a setting that shapes what its runs write (naming,\n"
           "                     filters, transfers), kept with the watch\n"
           "  list               one tab-separated line per watch: number, input,\n"
           "                     interval, state (active or paused), last run, next due\n"
           "                     (YYYY-MM-DD HH:MM:SS, local time, - for never), and of\n"
           "                     its last run: new pictures, already there, gone from\n"
           "                     the site, failed, new albums; then a note when it waits\n"
           "                     at a verification page (with the address to open), was\n"
           "                     deferred, or failed 3 times in a row (with the reason)\n"
           "  list --json        one JSON object per watch and line, with the results of\n"
           "                     its last 30 runs\n"
           "  remove, pause, resume N\n"
           "                     a paused watch is left out of run --due\n"
           "  run [N...]         runs the watches named now (every watch when none is\n"
           "                     named), those of one site one after another\n"
           "  run --due          runs the active watches whose time has come\n"
           "  --progress=json    the events of download --progress=json, each with the\n"
           "                     watch's number (\"watch\":N), and watch-started and\n"
           "                     watch-ended events\n"
           "  timer install      writes rivadov-watch.service and rivadov-watch.timer\n"
           "                     (hourly, with a randomised delay, caught up after the\n"
           "                     computer was off) to the systemd user folder and enables\n"
           "                     the timer; without a user systemd it changes nothing and\n"
           "                     prints the crontab line to add instead\n"
           "  timer remove       disables and removes them (without a user systemd: the\n"
           "                     crontab line to remove)\n"
           "\n"
           "Each run is a run of the run journal: one a kill cut off goes on with the\n"
           "watch's next run, or as any run of the journal (rivadov-cli download, resume).\n"
           "A site that answers 429 or 503\n"
           "defers the watch to its next turn (not a failure); a verification page leaves\n"
           "it waiting, and the address to open is printed. Two runs of one watch never\n"
           "run at once. A run ends with a line per watch: new pictures, already there,\n"
           "gone from the site, new albums, failed.\n"
           "\n"
           "Exit status: 0; 1 when a watch N is unknown, when a watch could not run (the\n"
           "line names it: another run holds it, it failed or waits at a verification\n"
           "page), or the watches cannot be kept; 2 for usage errors; 130 when Ctrl-C\n"
           "stopped it (the run goes on next time).\n";
  }

  int Execute(const std::vector<std::string>& args, CliContext& ctx) override {
    if (args.empty()) {
      ctx.err << Help();
      return kExitUsage;
    }
    const std::string& what = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // timer is dispatched before OpenStore, so installing or removing the timer works even when
    // watches.db cannot be opened.
    if (what == "timer") return Timer(rest, ctx);
    // Every other subcommand needs the store. If it cannot be opened, the problem is printed and
    // the exit status is kExitFailed, even for an unknown subcommand.
    if (!OpenStore(ctx)) return kExitFailed;
    if (what == "add") return Add(rest, ctx);
    if (what == "list") return List(rest, ctx);
    if (what == "remove" || what == "pause" || what == "resume") return Change(what, rest, ctx);
    if (what == "run") return Run(rest, ctx);
    ctx.err << "rivadov-cli watch: unknown " << what << "\n" << Help();
    return kExitUsage;
  }

 private:
  bool OpenStore(CliContext& ctx) {
    // watches.db lives in the engine's program folder. On failure, the message gives both the path
    // and the store's own problem text.
    const std::string path = WatchStorePath(ctx.engine->ProgramFolder());
    if (store_.Open(path)) return true;
    ctx.err << "rivadov-cli watch: "
            << ToTerminal(FormatText(ctx.engine->ScreenText("watch_store_unusable", "the watches %s cannot be used (%s)"),
                                     {path, store_.Problem()}))
            << "\n";
    return false;
  }

  int Usage(CliContext& ctx, const std::string& error) {
    ctx.err << "rivadov-cli watch: " << error << "\n" << Help();
    return kExitUsage;
  }

  int Add(const std::vector<std::string>& args, CliContext& ctx) {
    Engine& engine = *ctx.engine;
    Settings& config = engine.Config();
    Watch watch;
    std::optional<std::string> dir;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // Accepts both "--x=V" and "--x V". The second form consumes the next argument by advancing
      // i, the loop's own index. A trailing "--x" with nothing after it gives nullopt, which each
      // caller turns into a usage error.
      auto value = [&](const char* name) -> std::optional<std::string> {
        const std::string prefix = std::string(name) + "=";
        if (arg.rfind(prefix, 0) == 0) return FromTerminal(arg.substr(prefix.size()));
        if (arg == name && i + 1 < args.size()) return FromTerminal(args[++i]);
        return std::nullopt;
      };
      // An option matches only exactly or as "name=", so "--albumsX" is not taken for "--albums"
      // and falls through to the unknown-option branch.
      auto is = [&](const char* name) { return arg == name || arg.rfind(std::string(name) + "=", 0) == 0; };
      if (is("--albums")) {
        const std::optional<std::string> list = value("--albums");
        // ParseWatchAlbums fills watch.albums from text such as "1,3-5,Spring". Given twice, the
        // second list is parsed into the same vector.
        if (!list || !ParseWatchAlbums(*list, watch.albums))
          return Usage(ctx, "--albums takes album numbers or names, like 1,3-5,Spring");
      } else if (is("--every")) {
        const std::optional<std::string> every = value("--every");
        // A missing or unparsable duration gives nullopt. A valid but too-short one, such as "5m"
        // against the 10m floor, is refused separately with its own message.
        const std::optional<std::int64_t> seconds = every ? ParseWatchInterval(*every) : std::nullopt;
        if (!seconds) return Usage(ctx, "--every takes a duration such as 30m, 6h, 1d or 2w");
        if (*seconds < kWatchShortestInterval) return Usage(ctx, "--every is at least 10m");
        watch.interval = *seconds;
      } else if (is("--dir") || is("-o")) {
        // The name passed to the value lambda has to match the form the person used: "-o DIR" or
        // "-o=DIR" reads under "-o", everything else under "--dir". An empty folder is refused.
        dir = value(arg.rfind("-o", 0) == 0 ? "-o" : "--dir");
        if (!dir || dir->empty()) return Usage(ctx, "--dir needs a folder");
      } else if (is("--set")) {
        const std::optional<std::string> item = value("--set");
        const size_t eq = item ? item->find('=') : std::string::npos;
        if (eq == std::string::npos) return Usage(ctx, "--set needs KEY=VALUE");
        const std::string key = item->substr(0, eq);
        bool shaping = false;
        // The key has to match one of kRunShapingKeys, ignoring ASCII case. savepath is refused
        // even if it is listed there, because the folder comes only from --dir.
        for (const char* k : kRunShapingKeys) shaping = shaping || EqualsIgnoringAsciiCase(key, k);
        if (!shaping || EqualsIgnoringAsciiCase(key, "savepath"))
          return Usage(ctx, "--set " + key + ": a watch keeps only the settings that shape what its runs write "
                            "(the picture folder is --dir)");
        std::string error;
        // The value is checked and given to config through OverrideValueText before
        // WatchSettingsOf(config) is read below. A refused value is a usage error carrying the
        // setting's own message.
        if (!config.OverrideValueText(key, item->substr(eq + 1), &error)) return Usage(ctx, error);
      } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
        return Usage(ctx, "unknown option " + arg);
      } else if (watch.input.empty()) {
        // The first non-option argument, trimmed, becomes the input. Any later one is refused.
        watch.input = TrimText(FromTerminal(arg));
      } else {
        return Usage(ctx, "one INPUT at a time");
      }
    }
    if (watch.input.empty()) return Usage(ctx, "watch add needs an INPUT");
    if (dir) {
      std::error_code ec;
      // A relative --dir is resolved against the current folder and normalised. A folder that
      // cannot be resolved, found or created exits with kExitFailed, not as a usage error.
      const std::filesystem::path absolute = std::filesystem::absolute(*dir, ec);
      const std::string folder = ec ? std::string() : NormaliseFolderText(absolute.string());
      if (folder.empty() || (!DirectoryExists(folder) && !CreateFolders(folder))) {
        ctx.err << "rivadov-cli watch: the folder cannot be made: " << ToTerminal(*dir) << "\n";
        return kExitFailed;
      }
      watch.folder = folder;
    } else {
      // Without --dir, the watch keeps the picture folder setting as it is at add time.
      watch.folder = config.PictureFolder();
    }
    watch.settings = WatchSettingsOf(config);
    // The watch's folder is written over any savepath that WatchSettingsOf produced, so its runs
    // store into watch.folder.
    watch.settings["savepath"] = watch.folder;
    // Add returns the new watch's number, and 0 means it could not be stored. On success the
    // number alone is printed on stdout, so scripts can capture it.
    const std::int64_t id = store_.Add(watch, Now());
    if (id == 0) {
      ctx.err << "rivadov-cli watch: the watch could not be kept: " << store_.Problem() << "\n";
      return kExitFailed;
    }
    ctx.out << id << "\n";
    return kExitOk;
  }

  int List(const std::vector<std::string>& args, CliContext& ctx) {
    // --json is accepted only as the single argument. Anything else, including "--json" twice, is
    // a usage error.
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json) return Usage(ctx, "watch list takes only --json");
    const Engine& engine = *ctx.engine;
    for (const Watch& w : store_.List()) {
      if (json) {
        ctx.out << WatchJson(w) << "\n";
        continue;
      }
      // results.front() is taken as the last run. A watch with no results uses a default
      // WatchResult for the count columns.
      const WatchResult last = w.results.empty() ? WatchResult{} : w.results.front();
      std::string note;
      // At most one note is added, in this order of priority: blocked, failing in a row, last run
      // deferred, last run failed.
      if (w.Blocked())
        note = FormatText(engine.ScreenText("watch_note_blocked", "blocked by a verification page: open %s"), {w.wall});
      else if (w.Failing())
        note = FormatText(engine.ScreenText("watch_note_failing", "failed %d times in a row: %s"),
                          {std::int64_t{w.failuresInRow}, w.lastReason});
      else if (!w.results.empty() && last.outcome == WatchOutcome::kDeferred)
        note = FormatText(engine.ScreenText("watch_note_deferred", "deferred: %s"), {last.reason});
      else if (!w.results.empty() && last.outcome == WatchOutcome::kFailed)
        note = FormatText(engine.ScreenText("watch_failed", "failed: %s"), {last.reason});
      // The columns end with failed before new albums, which is not the order of ResultText. The
      // help's list order matches this line.
      std::string line = std::to_string(w.id) + "\t" + w.input + "\t" + FormatWatchInterval(w.interval) + "\t" +
                         (w.paused ? "paused" : "active") + "\t" + TimeText(w.lastRun) + "\t" +
                         TimeText(w.nextDue) + "\t" + std::to_string(last.newPictures) + "\t" +
                         std::to_string(last.there) + "\t" + std::to_string(last.gone) + "\t" +
                         std::to_string(last.failed) + "\t" + std::to_string(last.newAlbums);
      if (!note.empty()) line += "\t" + note;
      // Tabs are kept as column separators, and other control characters, including any inside the
      // input text, are escaped so a watch stays on one line.
      ctx.out << ToTerminalEscaped(line, TerminalKeep::kTabs) << "\n";
    }
    return kExitOk;
  }

  int Change(const std::string& what, const std::vector<std::string>& args, CliContext& ctx) {
    // Exactly one argument is allowed, and it must be a positive watch number.
    if (args.size() != 1 || !WatchNumber(args[0])) return Usage(ctx, "watch " + what + " takes a watch's number");
    const std::int64_t id = *WatchNumber(args[0]);
    // remove deletes the watch. pause and resume both go through SetPaused, with true only for
    // "pause".
    const bool done = what == "remove" ? store_.Remove(id) : store_.SetPaused(id, what == "pause");
    if (done) return kExitOk;
    // A false result is told apart here: an open store without the watch means an unknown number,
    // and anything else is reported as a store problem. Both exit with kExitFailed.
    if (!store_.Get(id) && store_.IsOpen())
      ctx.err << "rivadov-cli watch: "
              << ToTerminal(FormatText(ctx.engine->ScreenText("watch_unknown", "there is no watch %s"), {args[0]}))
              << " (see rivadov-cli watch list)\n";
    else
      ctx.err << "rivadov-cli watch: the watches cannot be changed: " << store_.Problem() << "\n";
    return kExitFailed;
  }

  int Run(const std::vector<std::string>& args, CliContext& ctx) {
    Engine& engine = *ctx.engine;
    bool due = false;
    std::vector<std::int64_t> ids;
    for (const std::string& arg : args) {
      // The arguments may come in any order. --progress=json switches the shared context to JSON
      // events for the whole run, observer included.
      if (arg == "--due") {
        due = true;
      } else if (arg == "--progress=json") {
        ctx.jsonProgress = true;
      } else if (std::optional<std::int64_t> n = WatchNumber(arg)) {
        ids.push_back(*n);
      } else {
        return Usage(ctx, "watch run takes watch numbers or --due, not " + arg);
      }
    }
    // Naming watches and giving --due together is refused.
    if (due && !ids.empty()) return Usage(ctx, "watch run takes watch numbers or --due, not both");
    if (due) {
      // With --due, the store picks the watches due at this moment. With neither --due nor
      // numbers, every stored watch is run, paused ones included.
      ids = store_.Due(Now());
    } else if (ids.empty()) {
      for (const Watch& w : store_.List()) ids.push_back(w.id);
    }
    const int interrupts = InterruptCount();
    WatchRunOptions options;
    // Both callbacks compare against the interrupt count taken just above. waitForJob waits for
    // the engine's job with that baseline, and stopped becomes true as soon as any Ctrl-C has
    // arrived since then.
    options.waitForJob = [&engine, interrupts] { WaitForJob(engine, interrupts); };
    options.stopped = [interrupts] { return InterruptCount() != interrupts; };
    CliWatchObserver observer(ctx, engine);
    // The observer prints each watch's start and closing lines as RunWatches reaches them. The
    // returned ends are only used for the exit status.
    const std::vector<WatchRunEnd> ends = RunWatches(engine, store_, ids, options, &observer);
    bool allRan = true;
    // Any watch that did not run, failed or stayed blocked makes the exit status kExitFailed. A
    // deferred watch counts as having run.
    for (const WatchRunEnd& end : ends)
      if (!end.ran || end.result.outcome == WatchOutcome::kFailed || end.result.outcome == WatchOutcome::kBlocked)
        allRan = false;
    return allRan ? kExitOk : kExitFailed;
  }

  // --- the timer ---

  // The command the timer runs: this program, with the program folder when
  // it is one the person named.
  static std::vector<std::string> TimerCommand(const Engine& engine) {
    // The timer runs the rivadov-cli found in this executable's folder, not one looked up on PATH.
    std::vector<std::string> command{ExecutableFolder() + "rivadov-cli"};
    const std::string folder = engine.ProgramFolder();
    // --home is added when RIVADOV_HOME is set or the folder differs from the default one, so the
    // timer's runs open the same watches.db as this command.
    if (!EnvironmentText("RIVADOV_HOME").empty() || folder != ResolveProgramFolder(std::nullopt))
      command.insert(command.end(), {"--home", folder});
    // The timer always runs only the due watches.
    command.insert(command.end(), {"watch", "run", "--due"});
    return command;
  }

  // Whether a user systemd answers (`systemctl --user` reaches it).
  static bool UserSystemdRuns() {
    // Probes for a user systemd with a 10 s limit and at most 1 << 16 (65536) bytes of captured
    // output. It counts as running only if the probe started, finished and exited with 0.
    const CapturedRun run = RunProcessCapturing({"systemctl", "--user", "show-environment"}, {}, "", 1 << 16,
                                                std::chrono::seconds(10));
    return run.started && run.finished && run.exitStatus == 0;
  }

  static bool Systemctl(const std::vector<std::string>& args, CliContext& ctx) {
    std::vector<std::string> argv{"systemctl", "--user"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The same capture as the probe, with 30 s for the real systemctl commands. Success needs
    // start, finish and exit status 0.
    const CapturedRun run = RunProcessCapturing(argv, {}, "", 1 << 16, std::chrono::seconds(30));
    if (run.started && run.finished && run.exitStatus == 0) return true;
    std::string command;
    // The argv is joined with spaces into the command shown in the error line.
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
    ctx.err << "rivadov-cli watch: " << command << " failed ("
            << (run.started ? WaitStatusText(run.exitStatus) : SystemErrorText(run.error)) << ")"
            << (run.errors.empty() ? "" : ": " + TrimText(run.errors)) << "\n";
    return false;
  }

  int Timer(const std::vector<std::string>& args, CliContext& ctx) {
    if (args.size() != 1 || (args[0] != "install" && args[0] != "remove"))
      return Usage(ctx, "watch timer takes install or remove");
    Engine& engine = *ctx.engine;
    const bool install = args[0] == "install";
    const std::vector<std::string> command = TimerCommand(engine);
    if (!UserSystemdRuns()) {
      // Nothing is written: the person adds (or removes) the line themselves.
      const int minute = static_cast<int>(std::hash<std::string>{}(engine.ProgramFolder()) % 60);
      ctx.err << "rivadov-cli watch: "
              << ToTerminal(engine.ScreenText(install ? "watch_timer_no_systemd_add" : "watch_timer_no_systemd_remove",
                                              install ? "no user systemd runs here; nothing was changed. Add this "
                                                        "line to your crontab (crontab -e):"
                                                      : "no user systemd runs here; nothing was changed. Remove "
                                                        "this line from your crontab (crontab -e), if you added it:"))
              << "\n";
      // The crontab line goes alone to stdout while the explanation goes to stderr, so the line
      // can be captured or piped on its own.
      ctx.out << ToTerminal(WatchCrontabLine(command, minute)) << "\n";
      return kExitOk;
    }
    const std::string folder = UserUnitFolder();
    // The service and timer paths are the user unit folder joined with the fixed unit names.
    const std::string service = folder + kWatchServiceName, timer = folder + kWatchTimerName;
    if (install) {
      const WatchTimerUnits units = MakeWatchTimerUnits(command);
      // The folder is created first, then the service and the timer are each written atomically
      // with mode 0644. The first failure stops the chain and its errno is reported.
      if (!CreateFolders(folder) || !WriteFileAtomic(service, units.service, 0644) ||
          !WriteFileAtomic(timer, units.timer, 0644)) {
        ctx.err << "rivadov-cli watch: the timer cannot be written to " << ToTerminal(folder) << ": "
                << SystemErrorText(errno) << "\n";
        return kExitFailed;
      }
      // daemon-reload runs first so systemd knows the new units. enable --now then enables the
      // timer and starts it at once. Either failure has already been reported by Systemctl.
      if (!Systemctl({"daemon-reload"}, ctx) || !Systemctl({"enable", "--now", kWatchTimerName}, ctx))
        return kExitFailed;
      ctx.out << ToTerminal(FormatText(engine.ScreenText("watch_timer_installed",
                                                         "the watches run every hour: %s and %s"),
                                       {timer, service}))
              << "\n";
      return kExitOk;
    }
    bool ok = true;
    // The timer is disabled only when its file exists, and the result of that call sets ok.
    if (PathExists(timer)) ok = Systemctl({"disable", "--now", kWatchTimerName}, ctx);
    // Each of the two files is removed when present. A failure is reported and the other file is
    // still tried.
    for (const std::string& file : {timer, service})
      if (PathExists(file) && !RemoveFile(file)) {
        ctx.err << "rivadov-cli watch: " << ToTerminal(file) << " cannot be removed: " << SystemErrorText(errno) << "\n";
        ok = false;
      }
    // The call comes before "&& ok", so daemon-reload always runs, even after earlier failures,
    // and its own failure also makes ok false.
    ok = Systemctl({"daemon-reload"}, ctx) && ok;
    if (ok)
      ctx.out << ToTerminal(engine.ScreenText("watch_timer_removed", "the watches' timer is removed")) << "\n";
    return ok ? kExitOk : kExitFailed;
  }

  // Opened by OpenStore in Execute, then shared by Add, List, Change and Run within one command.
  WatchStore store_;
};

}  // namespace

std::unique_ptr<Command> MakeWatchCommand() { return std::make_unique<WatchCommand>(); }

}  // namespace rivadov::cli
