// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What list and download share: parsing INPUT and the listing options, running
// the listing job to its end, and printing the Album list.
#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/album_records.h"

namespace rivadov::cli {

struct ListingArguments {
  std::string input;      // ANSI
  std::string params;     // ANSI
  std::string maxAlbums;  // whole number text
  bool json = false;
  std::string onlyScript;  // --script NAME (list only)
  std::set<std::string> extraFlags;                // further "--name" switches a command accepts
  std::set<std::string> flagsGiven;                // those given
  std::set<std::string> extraOptions;              // further "--name VALUE" options a command accepts
  std::map<std::string, std::string> extraValues;  // their values as given
};

bool ParseListingArguments(const std::vector<std::string>& args, ListingArguments& parsed, std::string& error);
// Takes the value of --script (a script's name, no folder) into onlyScript.
bool TakeScriptName(ListingArguments& parsed, std::string& error);
// Loads the catalogue, starts the listing and waits for its workers; false when
// the listing could not start.
bool RunListing(const ListingArguments& args, CliContext& ctx);
// Waits until the job's workers (and whatever jobs its scripts started) have
// ended. The first Ctrl-C stops the job: the listing walk, the batch loop, the
// listing's script, the download after its current picture. A second one also
// abandons the transfers and page requests under way and interrupts any script.
// `handled` is InterruptCount() from before the job started: a press that came
// before the wait began counts too.
void WaitForJob(int handled);

}  // namespace rivadov::cli
