// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Worker threads of the jobs (listing, download, cover fetch, update check, ...).
// Each runs detached, as the jobs are not joined; the count lets a front end wait
// until the jobs it started have ended, and lets shut-down know what still runs.
#pragma once

#include <chrono>
#include <functional>

namespace rivadov {

void StartWorker(std::function<void()> job);
// True when every worker has ended within the time-out.
bool WaitForWorkers(std::chrono::milliseconds timeout);
int RunningWorkers();

}  // namespace rivadov
