// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The update check: fetches the update description from the maker's server,
// announces a newer program version, downloads new and changed site scripts,
// rebuilds the script catalogue and fetches the promotion list. One check runs
// at a time; a request while one runs is dropped.
#pragma once

#include <functional>

#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "core/update_description.h"

namespace rivadov {

class AppContext;
class Engine;

// Starts a check on a worker thread. `manual`: the user asked (questions and
// "up to date" are shown); otherwise the start-up check (silent). False when a
// check runs already (the request is dropped).
// `ended`, when given, is called on the worker once the check is over.
bool StartUpdateCheck(Engine& engine, bool manual, std::function<void()> ended = {});

// What a check found, for the command line.
struct UpdateCheckOutcome {
  bool ran = false;           // false: another check was running
  bool reachedServer = false;  // the description was read
  bool newVersion = false;
  bool scriptsChanged = false;
  std::vector<std::string> scriptsUpdated;  // names of scripts added or changed (stored)
};

// The check on the calling thread (the worker's body).
UpdateCheckOutcome RunUpdateCheck(Engine& engine, bool manual);

// Fetches and parses the description at `address` into the record: 1 when a
// text was obtained, else 0. Tries the direct request, then the page fetch,
// then the cache download.
int FetchUpdateDescription(Engine& engine, const std::string& address);

// The direct request: plain http GET (no request for https or port 443).
// Success for 200 (401 and 407 read and give an empty body); `effectiveUrl` is
// where the answer came from. `cancel` abandons it (the program's
// RequestCancelFlag).
bool DirectRequest(const std::string& url, std::string& body, std::string* effectiveUrl = nullptr,
                   const std::atomic<bool>* cancel = nullptr);

// Downloads one served script to `target`, trying the direct request and
// the page fetch on the first address, then on the second (swapped with planB).
// The bytes are stored (temporary file and rename) only when they may be trusted:
// they match the entry's sha256, or came over https, or from this machine.
// False, and the old file stays, otherwise.
bool DownloadScript(Engine& engine, const UpdateDescription::ServedScript& script, const std::string& target,
                    bool planB);

// Whether fetched script bytes may be stored: a digest the server gave must
// match; without one the bytes must come over https or from this machine. A
// refusal is written to the program's log.
bool MayTrustScript(AppContext& app, const UpdateDescription::ServedScript& script, const std::string& bytes,
                    const std::string& origin);

// The script update after a check (the script folder, downloads, the rebuilt
// catalogue, the reports). Returns the names of the scripts stored.
std::vector<std::string> UpdateScripts(Engine& engine, bool manual, bool* changed = nullptr);

// True when the address is on this machine (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const std::string& url);

}  // namespace rivadov
