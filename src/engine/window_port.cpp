// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/window_port.h"

#include <atomic>

#include "engine/job_events.h"

namespace rivadov {
namespace {

NullWindowPort g_nullPort;
std::atomic<WindowPort*> g_port{nullptr};

}  // namespace

void NullWindowPort::ListingStarted() { HandleListingStarted(); }
void NullWindowPort::ListingEnded() { HandleListingEnded(); }
void NullWindowPort::DownloadStarted() { HandleDownloadStarted(); }
void NullWindowPort::DownloadEnded() { HandleDownloadEnded(); }

WindowPort& GetWindowPort() {
  WindowPort* port = g_port.load(std::memory_order_acquire);
  return port ? *port : g_nullPort;
}

FramePort& GetFramePort() { return GetWindowPort(); }
AlbumPort& GetAlbumPort() { return GetWindowPort(); }
BrowserPort& GetBrowserPort() { return GetWindowPort(); }

bool HasWindowPort() { return g_port.load(std::memory_order_acquire) != nullptr; }

void SetWindowPort(WindowPort* port) { g_port.store(port, std::memory_order_release); }

}  // namespace rivadov
