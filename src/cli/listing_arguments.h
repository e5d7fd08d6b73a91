// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What list and download share: parsing INPUT and the listing options, running
// the listing job to its end, and printing the Album list.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/settings.h"
#include "engine/album_records.h"

namespace rivadov::cli {

struct ListingArguments {
  std::string input;
  std::string params;
  std::string maxAlbums;  // whole number text
  bool json = false;
  std::string onlyScript;  // --script NAME (list only)
  std::set<std::string> extraFlags;                // further "--name" switches a command accepts
  std::set<std::string> flagsGiven;                // those given
  std::set<std::string> extraOptions;              // further "--name VALUE" options a command accepts
  std::map<std::string, std::string> extraValues;  // their values as given
};

// The defaults (params, maxalbum) come from the settings of the run's engine.
bool ParseListingArguments(const Settings& config, const std::vector<std::string>& args, ListingArguments& parsed,
                           std::string& error);
// Takes the value of --script (a script's name, no folder) into onlyScript.
bool TakeScriptName(ListingArguments& parsed, std::string& error);
// Loads the catalogue, starts the listing and waits for its workers; false when
// the listing could not start (an empty INPUT, a list file that is missing or
// cannot be read: each said on standard error).
bool RunListing(const ListingArguments& args, CliContext& ctx);
// After RunListing: whether it found an album (for a list file, on any of its
// lines). The listing said why not; a list file without an input is said here,
// as the `command`'s.
bool ListingFoundAlbums(const ListingArguments& args, CliContext& ctx, const std::string& command);
// What the first Ctrl-C stops besides the job (StopJob: the listing walk, the
// batch loop, the listing's script with its page requests and sleeps, the
// download after its current picture).
enum class FirstPress {
  kStopJob,          // list, download
  kStopScript,       // run-script: also the script it runs
  kAbandonRequests,  // update: also the page requests under way
};
// Waits until the job's workers (and whatever jobs its scripts started) have
// ended, or until `ended` says so when given, or `limit` has passed when not
// zero (false then). The first Ctrl-C stops the job as `first` says; a second
// one also abandons the transfers and page requests under way and interrupts
// any script, and a job that still runs a second later ends the process
// (HardStop). `handled` is InterruptCount() from before the job started: a
// press that came before the wait began counts too.
bool WaitForJob(Engine& engine, int handled, FirstPress first = FirstPress::kStopJob,
                const std::function<bool()>& ended = nullptr,
                std::chrono::milliseconds limit = std::chrono::milliseconds(0));
// Runs `job` on the calling thread while another thread acts on Ctrl-C as
// WaitForJob does, until the job returns. For work that runs on the command's
// own thread (a script's top level, the update check): what it leaves in the
// thread's own storage is gone before the program ends.
void RunWithInterrupts(Engine& engine, int handled, FirstPress first, const std::function<void()>& job);

}  // namespace rivadov::cli
