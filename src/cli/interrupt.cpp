// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace rivadov::cli {
namespace {

std::atomic<int> g_interrupts{0};
std::atomic<void (*)()> g_hardStop{nullptr};

void OnInterrupt(int) { g_interrupts.fetch_add(1); }

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

int InterruptCount() { return g_interrupts.load(); }

void SimulateInterrupt() { g_interrupts.fetch_add(1); }

void SetHardStop(void (*stop)()) { g_hardStop = stop; }

void HardStop() {
  if (void (*stop)() = g_hardStop.load()) stop();
}

}  // namespace rivadov::cli
