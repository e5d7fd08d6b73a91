// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

#include <atomic>

#include "platform/signals.h"

namespace rivadov::cli {
namespace {

// Presses are counted atomically because the signal callback and the job threads all touch this
// counter.
std::atomic<int> g_interrupts{0};
// It stays null until SetHardStop is called; HardStop then does nothing.
std::atomic<void (*)(Engine&)> g_hardStop{nullptr};

void OnInterrupt() { g_interrupts.fetch_add(1); }

}  // namespace

void InstallInterruptHandler() { OnInterruptSignal(OnInterrupt); }

int InterruptCount() { return g_interrupts.load(); }

void SimulateInterrupt() { g_interrupts.fetch_add(1); }

void SetHardStop(void (*stop)(Engine&)) { g_hardStop = stop; }

void HardStop(Engine& engine) {
  if (void (*stop)(Engine&) = g_hardStop.load()) stop(engine);
}

}  // namespace rivadov::cli
