// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/watch_runner.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "core/settings.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/picture_reasons.h"
#include "engine/report.h"
#include "engine/run_resume.h"
#include "engine/wall_gate.h"
#include "script/script_network.h"

namespace rivadov {
namespace {

// The host's transfers at once before any site asked us to slow down
// (HostThrottle's starting limit).
constexpr int kUnthrottled = 1 << 20;

// The listing's page fetches as they come: whether a site answered 429 or 503
// (it asks us to come back later).
class WatchNetwork : public ScriptNetwork {
 public:
  explicit WatchNetwork(std::shared_ptr<ScriptNetwork> inner) : inner_(std::move(inner)) {}
  FetchAnswer Fetch(const FetchRequest& request) override {
    FetchAnswer answer = inner_->Fetch(request);
    if (answer.status == 429 || answer.status == 503) slowDown_ = true;
    return answer;
  }
  bool SlowDown() const { return slowDown_.load(); }

 private:
  std::shared_ptr<ScriptNetwork> inner_;
  std::atomic<bool> slowDown_{false};
};

// The walls a run meets: the first one's address is kept for the watch; the
// person's port (the window's bar) is told when there is one, else the wall is
// skipped at once (nobody is there to pass it) and the watch waits.
class WatchWalls : public WallPort {
 public:
  WatchWalls(WallGate& gate, WallPort* person) : gate_(gate), person_(person) {}
  void WallMet(const OpenWall& wall, bool first) override {
    {
      std::lock_guard lock(mutex_);
      if (address_.empty()) address_ = wall.address;
    }
    if (person_) person_->WallMet(wall, first);
    else gate_.Skip(wall.host);
  }
  void WallEnded(const std::string& host, WallVerdict verdict) override {
    if (person_) person_->WallEnded(host, verdict);
  }
  // A watch's run lists and downloads one input, never a person's batch: its
  // walls are handed on as the run's own.
  bool WaitsInBatch() const override { return true; }
  std::string Address() const {
    std::lock_guard lock(mutex_);
    return address_;
  }

 private:
  WallGate& gate_;
  WallPort* person_;
  mutable std::mutex mutex_;
  std::string address_;
};

std::int64_t Now(const WatchRunOptions& options) {
  return options.now ? options.now() : static_cast<std::int64_t>(std::time(nullptr));
}

void WaitForJob(Engine& engine, const WatchRunOptions& options) {
  if (options.waitForJob) {
    options.waitForJob();
    return;
  }
  while (!engine.Jobs().WaitIdle(std::chrono::milliseconds(200))) {
  }
}

bool IsNumberItem(const std::string& item) {
  return !item.empty() && item.find_first_not_of("0123456789-") == std::string::npos &&
         std::isdigit(static_cast<unsigned char>(item[0]));
}

// What a watch run changes in the engine for its length, given back at its end.
class WatchRunScope {
 public:
  WatchRunScope(Engine& engine, WallPort* person)
      : engine_(engine), person_(person), walls_(engine.Walls(), person),
        previousNetwork_(engine.Scripts().Network()),
        network_(std::make_shared<WatchNetwork>(previousNetwork_)) {
    engine.Walls().SetPort(&walls_);
    engine.Walls().ForgetReports();
    engine.Scripts().SetNetwork(network_);
    engine.State().watchRunning = 1;
  }
  ~WatchRunScope() {
    engine_.State().watchRunning = 0;
    engine_.Scripts().SetNetwork(previousNetwork_);
    engine_.Walls().SetPort(person_);
    GiveBackRunSettings(engine_.Config(), taken_);
  }
  WatchRunScope(const WatchRunScope&) = delete;
  WatchRunScope& operator=(const WatchRunScope&) = delete;

  std::vector<TakenSetting>& Taken() { return taken_; }
  std::string WallAddress() const { return walls_.Address(); }
  bool SlowDown() const { return network_->SlowDown(); }

 private:
  Engine& engine_;
  WallPort* person_;
  WatchWalls walls_;
  std::shared_ptr<ScriptNetwork> previousNetwork_;
  std::shared_ptr<WatchNetwork> network_;
  std::vector<TakenSetting> taken_;
};

// What the run's journal says of it: pictures stored, already there, failed
// (and whether a site kept refusing), gone from the site and albums no
// earlier run listed, by the same look back the download makes.
struct JournalCounts {
  int stored = 0, there = 0, failed = 0, gone = 0, newAlbums = 0;
  bool siteKeptRefusing = false;
  // The hosts of the pictures refused or failed at the server (a 429 or 503
  // the transfer gave up on ends so).
  std::set<std::string> refusingHosts;
  bool blocked = false;

  // A list file's runs add up to the watch's.
  JournalCounts& operator+=(const JournalCounts& one) {
    stored += one.stored;
    there += one.there;
    gone += one.gone;
    newAlbums += one.newAlbums;
    failed += one.failed;
    siteKeptRefusing = siteKeptRefusing || one.siteKeptRefusing;
    blocked = blocked || one.blocked;
    refusingHosts.insert(one.refusingHosts.begin(), one.refusingHosts.end());
    return *this;
  }
};

JournalCounts CountRun(RunJournal& journal, std::int64_t run) {
  JournalCounts counts;
  const std::optional<JournalRun> thisRun = journal.LoadRun(run);
  if (!thisRun) return counts;
  for (const JournalAlbum& album : journal.Albums(run)) {
    if (!album.ticked) continue;
    const std::vector<JournalPicture> pictures = journal.Pictures(run, album.number);
    std::set<std::string> now;
    for (const JournalPicture& p : pictures) {
      if (!p.url.empty()) now.insert(p.url);
      switch (p.state) {
        case JournalState::kStored: ++counts.stored; break;
        case JournalState::kSkipped:
          if (p.reason == kReasonDownloadedBefore || p.reason == kReasonAlreadyThere) ++counts.there;
          break;
        case JournalState::kFailed:
          ++counts.failed;
          if (p.reason == kReasonSiteKeptRefusing) counts.siteKeptRefusing = true;
          if (p.reason == kReasonRefused || p.reason == kReasonServerError) counts.refusingHosts.insert(WallHostOf(p.url));
          if (p.reason == kReasonBlockedByWall) counts.blocked = true;
          break;
        default: break;
      }
    }
    if (album.address.empty()) continue;
    const std::optional<std::map<std::string, std::string>> before = journal.PicturesListedBefore(
        album.address, run, [&](const JournalRun& earlier) { return SameListingShape(*thisRun, earlier); });
    if (!before) {
      ++counts.newAlbums;
      continue;
    }
    for (const auto& [url, file] : *before) counts.gone += now.count(url) ? 0 : 1;
  }
  return counts;
}

// A failed run and why.
WatchResult Failed(std::string reason) {
  WatchResult result;
  result.outcome = WatchOutcome::kFailed;
  result.reason = std::move(reason);
  return result;
}

// The watch's own folder, naming and filters put in force; a picture stored
// before is not fetched again, whatever the settings say. Why it cannot run,
// or nothing.
std::optional<std::string> TakeWatchSettings(Engine& engine, const Watch& watch, WatchRunScope& scope) {
  Settings& config = engine.Config();
  std::map<std::string, std::string> settings = watch.settings;
  if (!watch.folder.empty()) settings["savepath"] = watch.folder;
  settings["dupfilter"] = "1";
  if (std::optional<std::string> refused = TakeRunSettings(config, settings, &scope.Taken())) return refused;
  if (!config.EnsurePictureFolder())
    return FormatText(engine.ScreenText("watch_folder_missing", "the picture folder %s does not exist"),
                      {config.PictureFolder()});
  return std::nullopt;
}

// The listing a watch run makes: its own input, or the run of this watch
// that a kill cut off, which goes on rather than a new one (`resume` its
// number). Why it cannot run, or nothing.
std::optional<std::string> WatchListing(Engine& engine, RunJournal* journal, const Watch& watch,
                                        ListingRequest& request, std::int64_t& resume) {
  request = {watch.input, "", "", watch.script};
  resume = 0;
  std::optional<JournalRun> pending;
  if (journal && watch.pendingRun > 0) pending = journal->LoadRun(watch.pendingRun);
  if (!pending || pending->state == "finished" ||
      RunTakeUpProblem(engine.Config(), engine.ProgramFolder(), *pending))
    return std::nullopt;
  if (const std::optional<long> holder = journal->ClaimRun(pending->id))
    return FormatText(engine.ScreenText("watch_run_held", "its run %s is being downloaded by process %s"),
                      {std::to_string(pending->id), std::to_string(*holder)});
  resume = pending->id;
  request = {pending->input, pending->params, std::to_string(pending->albumLimit), pending->script};
  return std::nullopt;
}

// The journal runs the listing left: a list file's lines were listed and
// downloaded by the listing job, each a run of its own (those newer than
// `newestBefore`); a single input leaves its run for the download.
std::vector<std::int64_t> ListedRuns(Engine& engine, RunJournal* journal, WatchStore& store, const Watch& watch,
                                     bool batch, std::int64_t newestBefore) {
  std::vector<std::int64_t> runs;
  if (batch && journal) {
    for (const JournalRunSummary& summary : journal->Runs())
      if (summary.run.id > newestBefore) runs.push_back(summary.run.id);
  } else if (const std::int64_t run = engine.RunHandOff().PendingRun(); run > 0) {
    runs.push_back(run);
    if (run != watch.pendingRun) store.SetPendingRun(watch.id, run);
  }
  return runs;
}

// A listing that found nothing: a wall stood in the way, the site asked us
// to come back later, or there is nothing to watch.
WatchResult NothingListed(Engine& engine, WatchRunScope& scope) {
  WatchResult result;
  if (!scope.WallAddress().empty()) {
    result.outcome = WatchOutcome::kBlocked;
    result.wall = scope.WallAddress();
  } else if (scope.SlowDown()) {
    result.outcome = WatchOutcome::kDeferred;
    result.reason = engine.ScreenText("watch_site_busy", "the site asked us to come back later");
  } else {
    result = Failed(engine.ScreenText("watch_no_album", "the listing found no album (see the log)"));
  }
  return result;
}

// What the runs' journal says, and whether the site walled the run off or
// asked us to come back later.
WatchResult ResultOfRuns(Engine& engine, RunJournal& journal, const std::vector<std::int64_t>& runs,
                         WatchRunScope& scope) {
  WatchResult result;
  JournalCounts counts;
  for (const std::int64_t run : runs) {
    counts += CountRun(journal, run);
    result.run = run;
  }
  result.newPictures = counts.stored;
  result.there = counts.there;
  result.gone = counts.gone;
  result.newAlbums = counts.newAlbums;
  result.failed = counts.failed;
  bool slowDown = scope.SlowDown() || counts.siteKeptRefusing;
  // A picture refused or failed at the server by a host that asked us to
  // slow down in this run (its limit fell) failed for the site's 429 or 503.
  for (const std::string& host : counts.refusingHosts)
    if (engine.Throttle().LimitFor(host) < kUnthrottled) slowDown = true;
  if (counts.blocked || !scope.WallAddress().empty()) {
    result.outcome = WatchOutcome::kBlocked;
    result.wall = scope.WallAddress();
  } else if (slowDown && counts.failed > 0) {
    result.outcome = WatchOutcome::kDeferred;
    result.reason = engine.ScreenText("watch_site_busy", "the site asked us to come back later");
  }
  return result;
}

bool RunEndedEarly(Engine& engine) {
  return engine.Control().JobStopped() || engine.Control().Quitting() || engine.ShuttingDown();
}

// The run itself, with the claim held and the watch's settings in force.
WatchResult RunClaimed(Engine& engine, WatchStore& store, const Watch& watch, const WatchRunOptions& options,
                       WatchRunScope& scope, bool& stopped) {
  if (std::optional<std::string> problem = TakeWatchSettings(engine, watch, scope)) return Failed(*problem);
  RunJournal* journal = engine.UsableJournal();
  ListingRequest request;
  std::int64_t resume = 0;
  if (std::optional<std::string> problem = WatchListing(engine, journal, watch, request, resume))
    return Failed(*problem);
  Settings& config = engine.Config();
  config.catalogue.Load(config.scriptFolder.Get());
  if (resume) engine.RunHandOff().GoOnWith(resume);
  // The runs a list file's lines make are those newer than any before.
  std::int64_t newestBefore = 0;
  if (journal && IsBatchInput(request.input))
    for (const JournalRunSummary& summary : journal->Runs()) newestBefore = std::max(newestBefore, summary.run.id);
  if (!BeginAlbumListing(engine, request))
    return Failed(engine.ScreenText("watch_not_listed", "the input could not be listed"));
  WaitForJob(engine, options);
  if (engine.Control().JobStopped() || engine.ShuttingDown()) {
    stopped = true;
    return {};
  }
  const bool batch = engine.State().batchMode != 0;
  const std::vector<std::int64_t> runs = ListedRuns(engine, journal, store, watch, batch, newestBefore);
  const std::vector<AlbumPtr> albums = engine.ShownAlbums().Snapshot();
  // The script that knows the input becomes the watch's own: its later runs
  // ask that script alone.
  if (const std::string script = engine.State().walkScript.Get();
      !batch && !albums.empty() && watch.script.empty() && !script.empty()) {
    Watch named = watch;
    named.script = script;
    store.Update(named);
  }
  if (albums.empty() && (!batch || runs.empty())) return NothingListed(engine, scope);
  if (!batch) {
    int ticked = 0;
    for (const AlbumPtr& album : albums) {
      // A run taken up again keeps its own ticks.
      if (!resume) album->checked = WatchChoosesAlbum(watch.albums, album->index + 1, album->name, album->address);
      ticked += album->checked ? 1 : 0;
    }
    if (ticked == 0) {
      engine.RunHandOff().DropPending();
      return Failed(engine.ScreenText("watch_no_chosen_album", "none of its chosen albums is listed any more"));
    }
    BeginImageDownload(engine);
    WaitForJob(engine, options);
  }
  if (RunEndedEarly(engine)) {
    stopped = true;
    return {};
  }
  if (const std::string failure = engine.State().runFailure.Get(); !failure.empty()) return Failed(failure);
  if (!journal) return {};
  return ResultOfRuns(engine, *journal, runs, scope);
}

}  // namespace

bool ParseWatchAlbums(const std::string& text, std::vector<std::string>& items) {
  items.clear();
  for (size_t start = 0; start <= text.size();) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = TrimText(text.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) return false;
    if (IsNumberItem(item)) {
      const size_t dash = item.find('-');
      const std::string first = item.substr(0, dash);
      const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
      if (first.size() > 9 || last.empty() || last.size() > 9 || last.find('-') != std::string::npos ||
          std::stoi(first) < 1 || std::stoi(last) < std::stoi(first))
        return false;
    }
    items.push_back(item);
  }
  return !items.empty();
}

bool WatchChoosesAlbum(const std::vector<std::string>& items, int number, const std::string& name,
                       const std::string& address) {
  if (items.empty()) return true;
  for (const std::string& item : items) {
    if (IsNumberItem(item)) {
      const size_t dash = item.find('-');
      const int first = std::stoi(item.substr(0, dash));
      const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
      if (number >= first && number <= last) return true;
    } else if (item == name || (!address.empty() && item == address)) {
      return true;
    }
  }
  return false;
}

std::map<std::string, std::string> WatchSettingsOf(const Settings& config) {
  std::map<std::string, std::string> settings;
  for (const char* key : kRunShapingKeys)
    if (std::optional<std::string> value = config.ValueText(key)) settings[key] = *value;
  return settings;
}

std::vector<std::int64_t> OrderByHost(WatchStore& store, const std::vector<std::int64_t>& ids) {
  std::vector<std::string> hosts;
  std::map<std::string, std::vector<std::int64_t>> byHost;
  for (std::int64_t id : ids) {
    const std::optional<Watch> watch = store.Get(id);
    const std::string host = watch ? WallHostOf(watch->input) : std::string();
    if (!byHost.count(host)) hosts.push_back(host);
    byHost[host].push_back(id);
  }
  std::vector<std::int64_t> ordered;
  for (const std::string& host : hosts) ordered.insert(ordered.end(), byHost[host].begin(), byHost[host].end());
  return ordered;
}

WatchRunEnd RunWatch(Engine& engine, WatchStore& store, std::int64_t id, const WatchRunOptions& options,
                     WatchObserver* observer) {
  WatchRunEnd end;
  end.id = id;
  std::optional<Watch> watch = store.Get(id);
  if (!watch) {
    end.why = FormatText(engine.ScreenText("watch_unknown", "there is no watch %s"), {std::to_string(id)});
    if (observer) {
      Watch unknown;
      unknown.id = id;
      observer->WatchEnded(unknown, end);
    }
    return end;
  }
  long holder = 0;
  WatchClaim claim = WatchClaim::Take(store.Path(), id, &holder);
  if (!claim.Held()) {
    end.why = holder > 0 ? FormatText(engine.ScreenText("watch_held", "it is being run by process %s"),
                                      {std::to_string(holder)})
                         : engine.ScreenText("watch_claims_unusable", "runs of watches cannot be told apart here");
    if (observer) observer->WatchEnded(*watch, end);
    return end;
  }
  // Read again with the claim held: a run that ended meanwhile left its result.
  watch = store.Get(id);
  if (!watch) {
    end.why = FormatText(engine.ScreenText("watch_unknown", "there is no watch %s"), {std::to_string(id)});
    return end;
  }
  if (observer) observer->WatchStarted(*watch);
  bool stopped = false;
  {
    WatchRunScope scope(engine, options.person);
    end.result = RunClaimed(engine, store, *watch, options, scope, stopped);
  }
  end.result.when = Now(options);
  if (stopped) {
    // Its run stays in the journal, to go on with next time.
    end.why = engine.ScreenText("watch_stopped", "stopped");
  } else if (!store.RecordResult(id, end.result)) {
    end.why = FormatText(engine.ScreenText("watch_not_kept", "its result could not be kept: %s"), {store.Problem()});
  } else {
    end.ran = true;
  }
  if (observer) observer->WatchEnded(*watch, end);
  return end;
}

std::vector<WatchRunEnd> RunWatches(Engine& engine, WatchStore& store, const std::vector<std::int64_t>& ids,
                                    const WatchRunOptions& options, WatchObserver* observer) {
  std::vector<WatchRunEnd> ends;
  for (std::int64_t id : OrderByHost(store, ids)) {
    if ((options.stopped && options.stopped()) || engine.ShuttingDown()) break;
    ends.push_back(RunWatch(engine, store, id, options, observer));
  }
  return ends;
}

}  // namespace rivadov
