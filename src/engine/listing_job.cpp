// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listing_job.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "engine/resume_network.h"
#include "engine/run_resume.h"
#include "engine/run_journal.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace rivadov {

bool IsBatchInput(const std::string& input) {
  if (input.size() >= 4 && input[1] == ':') return true;
  return (!input.empty() && input[0] == '/') || input.rfind("~/", 0) == 0;
}

std::string BatchFilePath(const std::string& input) {
  if (input.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + input.substr(1);
  }
  return input;
}

namespace {

// A list file is read as UTF-8 (with or without a byte order mark), as UTF-16
// when it starts with its byte order mark (Windows' "Unicode"), and as GBK,
// the encoding of the systems the program comes from, when it is not
// well-formed UTF-8. A GBK file that is also well-formed UTF-8 (rare beyond a
// word or two of Chinese) is read as UTF-8.
std::string ListFileText(const std::string& bytes) {
  const auto startsWith = [&bytes](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
  if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    const bool little = bytes[0] == '\xFF';
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
      units.push_back(static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second));
    }
    return Utf16ToUtf8(units);
  }
  const std::string_view text = startsWith("\xEF\xBB\xBF") ? std::string_view(bytes).substr(3) : std::string_view(bytes);
  return IsValidUtf8(text) ? std::string(text) : GbkToUtf8(text);
}

// The run of one listing in the run journal: begun (or, when a stopped run
// goes on, taken up again) before the script lists, with every page fetch of
// the listing kept as it comes (or, going on, answered from what was kept);
// its albums are written and committed when the listing ends, before any
// picture is asked for. Without a usable journal it keeps nothing.
class ListingRun {
 public:
  ListingRun(Engine& engine, const std::string& input) : engine_(engine), host_(engine.Scripts()) {
    // The albums in view go, and with them the run they came from.
    const JournalHandOff::ListingStart start = engine.RunHandOff().BeginListing();
    const std::int64_t unused = start.unused;
    const bool unusedResumed = start.unusedResumed;
    const std::int64_t resume = start.resume;
    const std::string& choice = start.choice;
    if (!start.keepRuns) return;
    journal_ = engine.UsableJournal();
    if (!journal_) return;
    // The listing before this one was never downloaded (the window lists again
    // instead): there is nothing of it to go on with.
    if (unused != 0 && !unusedResumed) journal_->Forget(unused);
    previous_ = host_.Network();
    if (resume != 0) {
      run_ = resume;
      resumed_ = true;
      // A run cut off while it listed has no albums yet: the choice it began
      // with ticks them when they come again.
      if (std::optional<JournalRun> run = journal_->LoadRun(run_))
        if (auto kept = run->settings.find(kAlbumChoiceKey); kept != run->settings.end()) TakeChoice(kept->second);
      // Its keeping time starts again; its answers are read as the fetches need them.
      journal_->Touch(run_);
      host_.SetNetwork(
          std::make_shared<ResumeNetwork>(journal_->AnswerSource(run_), *previous_, journal_->AnswersOf(run_)));
      return;
    }
    JournalRun run;
    run.started = static_cast<std::int64_t>(std::time(nullptr));
    run.input = input;
    run.params = host_.ParamText();
    run.albumLimit = engine.State().albumLimit;
    const Settings& config = engine.Config();
    for (const char* key : kRunShapingKeys)
      if (std::optional<std::string> value = config.ValueText(key)) run.settings[key] = *value;
    if (!choice.empty()) run.settings[kAlbumChoiceKey] = choice;
    TakeChoice(choice);
    run_ = journal_->BeginRun(run);
    if (run_ == 0) return;
    journal_->Flush();
    host_.SetNetwork(std::make_shared<RecordingNetwork>(previous_, journal_->AnswersOf(run_)));
  }

  ~ListingRun() {
    if (previous_) host_.SetNetwork(previous_);
  }

  // The listing ended; `script` listed it (empty: no script knew the input).
  void Ended(const std::string& script) {
    if (!journal_ || run_ == 0) return;
    host_.SetNetwork(previous_);
    previous_.reset();
    const std::vector<AlbumPtr> albums = engine_.Albums().Snapshot();
    // A run cut off while it listed has no albums yet: they are written now.
    if (resumed_ && !journal_->Albums(run_).empty()) {
      SayAnswersCapped();
      engine_.RunHandOff().Listed(run_, true);
      return;
    }
    // A new listing that found nothing or was stopped leaves nothing to go on with.
    if (!resumed_ && (script.empty() || engine_.Control().JobStopped() || albums.empty())) {
      journal_->Forget(run_);
      return;
    }
    if (albums.empty() || engine_.Control().JobStopped()) return;
    journal_->SetScript(run_, script);
    journal_->SetSubFolder(run_, engine_.State().subFolder.Get());
    if (std::optional<JournalRun> run = journal_->LoadRun(run_)) {
      run->settings[kScriptEncodingKey] = host_.Encoding() == TextEncoding::kUtf8 ? "utf-8" : "gbk";
      journal_->SetSettings(run_, run->settings);
    }
    for (const AlbumPtr& album : albums) {
      // The albums chosen when the run began are the ones it downloads.
      if (!chosen_.empty()) album->checked = chosen_.count(album->index + 1) > 0;
      journal_->AddAlbum(run_, JournalRowOf(*album));
    }
    journal_->Flush();
    SayAnswersCapped();
    engine_.RunHandOff().Listed(run_, resumed_);
  }

 private:
  // The listing's answers passed what a run keeps: said once, with what it means.
  void SayAnswersCapped() {
    if (!journal_->AnswersCapped(run_)) return;
    const std::string format = engine_.ScreenText(
        "tip_journal_answers_capped",
        "The answers of run %s's listing passed %s MiB: the run journal keeps no more of them, and its "
        "listing will be asked again on resume.");
    ReportMessage(engine_, FormatText(format, {std::to_string(run_), std::to_string(kMaxRunAnswerBytes >> 20)}),
                  kReportStatus);
  }

  // The album numbers of a choice text ("2,4,5"); nothing else counts.
  void TakeChoice(const std::string& text) {
    chosen_.clear();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find(',', pos);
      if (end == std::string::npos) end = text.size();
      const std::int32_t number = ParseProfileInt(text.substr(pos, end - pos));
      if (number > 0) chosen_.insert(number);
      pos = end + 1;
    }
  }

  Engine& engine_;
  ScriptHost& host_;
  std::set<int> chosen_;
  RunJournal* journal_ = nullptr;
  std::shared_ptr<ScriptNetwork> previous_;
  std::int64_t run_ = 0;
  bool resumed_ = false;
};

// Why the list file at `path` cannot be read; none when it can.
std::optional<std::string> ListFileProblem(const std::string& path) {
  if (DirectoryExists(path)) return std::string("it is a folder");
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace

const char* const kRunShapingKeys[kRunShapingKeyCount] = {
    "savepath", "needno", "exporturl", "onlynewphoto", "newphotodays", "onlynewalbum",
    "newalbumdays", "minwidth", "minheight", "maxtransfers", "dupfilter", "maxphotosize",
    "originattr", "manifest"};

bool IsRunOwnKey(const std::string& key) {
  return key == kAlbumCutoffKey || key == kPictureCutoffKey || key == kAlbumChoiceKey || key == kScriptEncodingKey;
}

bool SameListingShape(const JournalRun& a, const JournalRun& b) {
  auto value = [](const JournalRun& run, const char* key) {
    const auto it = run.settings.find(key);
    return it == run.settings.end() ? std::string() : it->second;
  };
  // A date filter that is off filters nothing, whatever its days say.
  auto days = [&value](const JournalRun& run, const char* on, const char* daysKey) {
    return value(run, on) == "1" ? value(run, daysKey) : std::string("off");
  };
  // A run from before the journal kept the encoding is like none.
  if (value(a, kScriptEncodingKey).empty() || value(a, kScriptEncodingKey) != value(b, kScriptEncodingKey))
    return false;
  if (a.script != b.script || a.params != b.params) return false;
  if (days(a, "onlynewalbum", "newalbumdays") != days(b, "onlynewalbum", "newalbumdays") ||
      days(a, "onlynewphoto", "newphotodays") != days(b, "onlynewphoto", "newphotodays"))
    return false;
  for (const char* key : {"minwidth", "minheight", "maxphotosize"})
    if (value(a, key) != value(b, key)) return false;
  return true;
}

std::optional<std::string> TakeRunSettings(Settings& config, const std::map<std::string, std::string>& settings,
                                           std::vector<TakenSetting>* taken) {
  std::vector<TakenSetting> done;
  // Only the settings that shape a run come back with it: any other key a
  // journal holds (a proxy, a key of another version) is not the run's.
  for (const char* shaping : kRunShapingKeys) {
    const auto kept = settings.find(shaping);
    if (kept == settings.end()) continue;
    const std::string& key = kept->first;
    const std::string& value = kept->second;
    const std::optional<std::string> before = config.ValueText(key);
    std::string error;
    if (!before) error = "unknown setting " + key;
    if (!before || !config.OverrideValueText(key, value, &error)) {
      GiveBackRunSettings(config, done);
      return error.empty() ? "the setting " + key + " does not take " + value : error;
    }
    // As the settings store read it back (a folder with its separator, a number as a number).
    done.push_back({key, *before, config.ValueText(key).value_or(value)});
  }
  if (taken) *taken = std::move(done);
  return std::nullopt;
}

void GiveBackRunSettings(Settings& config, std::vector<TakenSetting>& taken) {
  for (const TakenSetting& setting : taken)
    if (config.ValueText(setting.key) == setting.run) config.SetValueText(setting.key, setting.before, nullptr);
  taken.clear();
}

std::vector<std::string> ReadBatchLines(const std::string& input) {
  std::string bytes;
  ReadWholeFile(BatchFilePath(input), bytes);
  const std::string text = ListFileText(bytes);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() : eol + 1;
    line = TrimText(CutAtNul(line));
    if (line.size() > 4) lines.push_back(line);
  }
  return lines;
}

const char kGuideInput[] = "使用帮助";

std::string GuideWord(const Engine& engine) {
  return engine.ScreenText("guide_input", kGuideInput);
}

std::string ScriptInputFor(const Engine& engine, const std::string& input) {
  const std::string word = engine.GetLangText("guide_input");
  return !word.empty() && EqualsIgnoringAsciiCase(TrimText(input), word) ? std::string(kGuideInput) : input;
}

bool BeginAlbumListing(Engine& engine, const ListingRequest& request) {
  EngineState& state = engine.State();
  const std::string input = TrimText(request.input);
  const std::string params = TrimText(request.params);
  const std::string maxAlbum = TrimText(request.maxAlbumText);
  state.subFolder.Set({});
  if (input.empty()) {
    engine.ShowBox(engine.GetLangText("invalid_input"), "", kBoxOk);
    return false;
  }
  engine.WriteLog(FormatText(engine.TextFor("log_user_input", "用户输入: %s 参数: %s").log, {input, params}));
  state.albumLimit = ParseProfileInt(maxAlbum);
  state.batchMode = IsBatchInput(input) ? 1 : 0;
  state.jobInput.Set(input);
  ScriptHost& host = engine.Scripts();
  host.SetInputText(ScriptInputFor(engine, input));
  host.SetParamText(params);
  if (state.batchMode) {
    // A list file that is missing or cannot be read is an error: said on every
    // channel, and nothing starts (no batch runs to its "all done").
    const std::string path = BatchFilePath(input);
    std::string text;
    if (!PathExists(path)) {
      text = engine.GetLangText("inputfile_not_exsist") + input;
    } else if (std::optional<std::string> why = ListFileProblem(path)) {
      const std::string format = engine.ScreenText("inputfile_not_readable", "The list file cannot be read: %s (%s)");
      text = FormatText(format, {input, *why});
    }
    if (!text.empty()) {
      ReportMessage(engine, text, kReportBox | kReportBalloon | kReportStatus, 0);
      return false;
    }
  }
  engine.Control().ClearJobStop();
  host.ClearInterrupt();
  state.listingRunning = 1;  // at once, so that a script cannot start a second one meanwhile
  if (!engine.Jobs().Start([&engine, onlyScript = request.onlyScript] { RunListingJob(engine, onlyScript); })) {
    state.listingRunning = 0;  // the engine is ending: no job starts
    return false;
  }
  return true;
}

void RunListingJob(Engine& engine, const std::string& onlyScript) {
  EngineState& state = engine.State();
  ReportMessage(engine, engine.GetLangText("try_to_get_album"), kReportBalloon | kReportStatus);
  const std::string input = state.jobInput.Get();
  if (!state.batchMode) {
    ListAlbums(engine, input, false, onlyScript);
    return;
  }
  AlbumPort& port = engine.AlbumView();
  DownloadControl& control = engine.Control();
  state.batchRunning = 1;
  for (const std::string& line : ReadBatchLines(input)) {
    if (control.JobStopped()) break;
    ListAlbums(engine, line, false, onlyScript);
    if (control.JobStopped()) break;
    // A line that listed nothing has nothing to download: its listing said why.
    if (engine.Albums().Size() == 0) continue;
    port.DownloadStarted();
    RunImageDownload(engine);
    port.DownloadEnded();
  }
  state.batchRunning = 0;
  // A stop met while a line was being listed ends the batch; it must not hold
  // up the next download.
  control.Run();
  // A list file without lines (or a missing one) lists nothing, so no listing's
  // end has cleared the flag BeginAlbumListing set: clear it, or no job could
  // ever start again.
  state.listingRunning = 0;
  if (control.JobStopped()) return;
  ReportMessage(engine, engine.GetLangText("down_batches_ok"), kReportBalloon | kReportStatus);
}

void ListAlbums(Engine& engine, const std::string& input, bool genericOnly, const std::string& onlyScript) {
  engine.WriteLog(FormatText(engine.TextFor("log_listing_start", "start to get album: %s").log, {input}));
  // The run begins (the journal opened, the run written) before the listing's
  // clock starts.
  ListingRun run(engine, input);
  AlbumPort& port = engine.AlbumView();
  EngineState& state = engine.State();
  state.walkInput.Set(input);
  state.walkScript.Set({});
  port.ListingStarted();
  ScriptHost& host = engine.Scripts();
  Settings& config = engine.Config();
  // Scripts added or changed since the last listing are used now, without a
  // restart (each script file is read again whenever it is opened).
  config.catalogue.Refresh(config.scriptFolder.Get());
  // The guide's word of the chosen language reaches the scripts as the guide's input.
  const std::string scriptInput = ScriptInputFor(engine, input);
  std::string listedBy;
  if (!onlyScript.empty()) {
    // One script, whether the catalogue names it or not; the order stays. Only
    // a script of the script folder: a name from a journal is not trusted.
    if (IsPlainScriptName(onlyScript)) {
      // The catalogue is read before the script state is taken: a listing of
      // the whole catalogue takes the two locks in that order, so taking them
      // the other way round here could deadlock with it.
      TextEncoding encoding = TextEncoding::kGbk;
      for (const ScriptEntry& entry : config.catalogue.Snapshot())
        if (entry.name == onlyScript && entry.IsUtf8()) encoding = TextEncoding::kUtf8;
      auto scriptLock = host.Lock();
      host.OpenSiteScript(config.scriptFolder.Get() + onlyScript + ".txt", encoding);
      const std::string params = host.ParamText();
      if (host.CallMatch(scriptInput, params)) {
        engine.WriteLog(
            FormatText(engine.TextFor("log_match_script", "match script: %s").log, {host.GetScriptGlobalText("name_cn")}));
        host.CallGetAlbums(scriptInput, params);
        listedBy = onlyScript;
      }
    } else {
      engine.LogText("log_not_a_folder_script", "refused, not a script of the script folder: %s", {onlyScript});
    }  // the window's end handler enters the state (the end hook)
    run.Ended(listedBy);
    state.walkScript.Set(listedBy);
    port.ListingEnded();
    return;
  }
  {
    auto lock = config.catalogue.Lock();
    const std::string folder = config.scriptFolder.Get();
    auto& entries = config.catalogue.EntriesLocked();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (genericOnly && it->name != "all") continue;
      if (engine.Control().JobStopped()) break;
      // Open, ask and list as one: no other thread enters the state in between.
      auto scriptLock = host.Lock();
      host.OpenSiteScript(folder + it->name + ".txt", it->IsUtf8() ? TextEncoding::kUtf8 : TextEncoding::kGbk);
      const std::string params = host.ParamText();
      if (!host.CallMatch(scriptInput, params)) continue;
      engine.WriteLog(
          FormatText(engine.TextFor("log_match_script", "match script: %s").log, {host.GetScriptGlobalText("name_cn")}));
      if (!genericOnly && it->name != "all") config.catalogue.MoveToFront(it);
      listedBy = it->name;
      host.CallGetAlbums(scriptInput, params);  // clears the page texts; reports its own failure
      break;
    }
  }
  run.Ended(listedBy);
  state.walkScript.Set(listedBy);
  port.ListingEnded();
}

void BeginPageGrab(Engine& engine) {
  engine.Jobs().Start([&engine] { RunPageGrab(engine); });
}

void RunPageGrab(Engine& engine) {
  DownloadControl& control = engine.Control();
  control.ClearJobStop();
  engine.Scripts().ClearInterrupt();
  BrowserPort& browser = engine.Browser();
  browser.PageGrabStarted();
  ListAlbums(engine, browser.GetPageUrl(), true);
  AlbumPort& port = engine.AlbumView();
  // A grab stopped while its page was being listed downloads nothing.
  if (!control.JobStopped()) {
    port.DownloadStarted();
    RunImageDownload(engine);
    port.DownloadEnded();
  }
  browser.PageGrabEnded();
}

void StopJob(Engine& engine) {
  engine.Control().StopJob();
  if (engine.State().listingRunning) engine.Scripts().Interrupt();
  StopDownload(engine);
}

}  // namespace rivadov
