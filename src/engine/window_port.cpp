// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/window_port.h"

#include "engine/job_events.h"

namespace rivadov {

// The windowless port's listing and download calls go straight to the shared job-event handlers
// with its engine, so the engine's state stays right without a window.
void NullWindowPort::ListingStarted() { HandleListingStarted(engine_); }
void NullWindowPort::ListingEnded() { HandleListingEnded(engine_); }
void NullWindowPort::DownloadStarted() { HandleDownloadStarted(engine_); }
void NullWindowPort::DownloadEnded() { HandleDownloadEnded(engine_); }

}  // namespace rivadov
