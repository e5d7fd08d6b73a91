// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/job_events.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "core/text_helpers.h"
#include "engine/download_job.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "engine/report.h"

namespace rivadov {

void HandleListingStarted(Engine& engine) {
  EngineState& state = engine.State();
  // This discards any earlier page failure, so HandleListingEnded reports only this listing's.
  engine.Scripts().TakeLastPageFailure();  // a listing names only its own
  ClearAlbumList(engine);
  state.listingRunning = 1;
  InputHistory& history = engine.Inputs();
  // The input joins the history and is saved at once.
  history.AddToInputHistory(state.jobInput.Get());
  history.SaveInputHistory(engine.Config().UserStore());
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  // The start time is later used for the elapsed-time text in HandleListingEnded.
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

std::string AddressWithoutScheme(const std::string& input) {
  // An input that already has a scheme, or is empty, gives "", meaning no address is suggested.
  if (input.empty() || input.find("://") != std::string::npos) return {};
  // Any space or control byte rejects the input.
  for (const char c : input)
    if (static_cast<unsigned char>(c) <= ' ') return {};
  // The host and port run up to the first /, ? or #.
  const std::string hostPort = input.substr(0, input.find_first_of("/?#"));
  std::string host = hostPort;
  if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
    const std::string port = hostPort.substr(colon + 1);
    // The port after the last colon must be 1 to 5 digits, so "a.com:" is rejected.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return {};
    host = hostPort.substr(0, colon);
  }
  std::vector<std::string> labels;
  // The host is split at dots. An empty label, as in "a..b", fails the check below because all()
  // returns false on empty text.
  for (size_t pos = 0;;) {
    const size_t dot = host.find('.', pos);
    labels.push_back(host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  auto all = [](const std::string& text, auto test) {
    for (const char c : text)
      if (!test(static_cast<unsigned char>(c))) return false;
    return !text.empty();
  };
  auto hostChar = [](unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '-'; };
  auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
  auto letter = [](unsigned char c) { return c >= 0x80 || std::isalpha(c); };
  for (const std::string& label : labels)
    if (!all(label, hostChar)) return {};
  const bool ipv4 = labels.size() == 4 && std::all_of(labels.begin(), labels.end(), [&](const std::string& label) {
                      return all(label, digit) && label.size() <= 3;
                    });
  // A name with a top-level domain of letters (not "1.5", not a bare word).
  const bool named = labels.size() >= 2 && labels.back().size() >= 2 && all(labels.back(), letter);
  if (!ipv4 && !named && host != "localhost") return {};
  return "http://" + input;
}

namespace {

// The command line's "no album" text: the input, and why nothing was found
// where that is known (the page that did not come, the script that listed
// none, no script that knew the input), with the address meant when the input
// looks like one typed without "http://".
std::string NoAlbumForCommandLine(Engine& engine, const std::string& failure) {
  const EngineState& state = engine.State();
  const std::string input = state.walkInput.Get();
  const std::string script = state.walkScript.Get();
  std::string why;
  // A page failure passed in takes precedence over the script-based reasons.
  if (!failure.empty()) why = failure;
  else if (!script.empty())
    why = FormatText(engine.ScreenText("cli_why_script_listed_none", "the site script %s listed none"), {script});
  else
    why = engine.ScreenText("cli_why_no_script", "no site script recognised it");
  // When the input looks like an address typed without a scheme, the address is added to the
  // reason.
  if (const std::string address = AddressWithoutScheme(input); !address.empty())
    why = FormatText(engine.ScreenText("cli_why_did_you_mean", "%s; did you mean %s?"), {why, address});
  return FormatText(engine.ScreenText("cli_no_album_because", "No album found for %s: %s"), {input, why});
}

}  // namespace

void HandleListingEnded(Engine& engine, ListingWords words) {
  EngineState& state = engine.State();
  const size_t count = engine.Albums().Size();
  const std::int64_t elapsed = static_cast<std::int64_t>(std::time(nullptr)) - state.jobStartTime;
  // A stop is checked first, so a stopped listing reports its count even when it is zero.
  if (engine.Control().JobStopped()) {
    // Stopped by the user: what was found before the stop, never "none found".
    const std::int64_t found = static_cast<std::int64_t>(count);
    const std::string stopped =
        engine.ScreenCountText("tip_listing_stopped", found, "listing stopped: %d albums found in %s");
    ReportMessage(engine, FormatText(stopped, {found, ElapsedTimeText(elapsed)}), kReportStatus);
  } else if (count >= 1) {
    ReportMessage(engine,
                  FormatText(engine.GetCountText("tip_get_how_many_albums", static_cast<long long>(count)),
                             {static_cast<std::int64_t>(count), ElapsedTimeText(elapsed)}),
                  kReportStatus);
  } else if (words == ListingWords::kCommandLine) {
    ReportMessage(engine, NoAlbumForCommandLine(engine, engine.Scripts().TakeLastPageFailure()), kReportStatus);
  } else if (std::string failure = engine.Scripts().TakeLastPageFailure(); !failure.empty()) {
    // The page the script read did not come: that is why nothing was found.
    const ReportText because = engine.TextFor("tip_no_album_because", "%s (%s)");
    const std::string none = engine.GetLangText("tip_when_not_got_album");
    ReportMessage(engine,
                  ReportText{FormatText(because.log, {none, failure}), FormatText(because.screen, {none, failure})},
                  kReportStatus);
  } else {
    ReportMessage(engine, engine.GetLangText("tip_when_not_got_album"), kReportStatus);
  }
  // The flag is cleared before the end hook, so a hook that starts another job passes
  // ScriptMayStartJob.
  state.listingRunning = 0;
  ScriptHost& host = engine.Scripts();
  if (host.HasState()) host.CallGetAlbumEnd();
}

void HandleDownloadStarted(Engine& engine) {
  EngineState& state = engine.State();
  state.downloadRunning = 1;
  // The photo list is emptied and the job control unblocked before the new download begins.
  engine.Photos().Clear();
  engine.Control().Unblock();
  state.albumCutoff.Set({});
  state.pictureCutoff.Set({});
  // Download mode 1 selects direct transfer; any other mode selects the system's.
  state.transferMode = engine.Config().DownloadMode() == 1 ? kTransferDirect : kTransferSystem;
  state.jobStartTime = static_cast<std::int64_t>(std::time(nullptr));
}

void HandleDownloadEnded(Engine& engine) {
  engine.Control().Run();
  engine.State().downloadRunning = 0;
  ScriptHost& host = engine.Scripts();
  // As with listings, downloadRunning is cleared before the hook runs.
  if (host.HasState()) host.CallAlbumsDownEnd();
}

bool ScriptMayStartJob(Engine& engine) {
  const EngineState& state = engine.State();
  // A running listing, download or batch, or a stopped job, refuses any start from a script.
  return !state.listingRunning && !state.downloadRunning && !state.batchRunning && !engine.Control().JobStopped();
}

bool StartListingForScript(Engine& engine) {
  if (!ScriptMayStartJob(engine)) return false;
  EngineState& state = engine.State();
  ScriptHost& host = engine.Scripts();
  // The album limit is passed as decimal text; for example, 50 becomes "50".
  return BeginAlbumListing(engine, {state.jobInput.Get(), host.ParamText(), std::to_string(state.albumLimit.load())});
}

bool StartDownloadForScript(Engine& engine) {
  // A download needs at least one listed album.
  if (!ScriptMayStartJob(engine) || engine.Albums().Size() == 0) return false;
  BeginImageDownload(engine);
  return true;
}

}  // namespace rivadov
