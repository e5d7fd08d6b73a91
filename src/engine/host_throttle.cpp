// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/host_throttle.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace rivadov {

HostThrottle::Slot::~Slot() {
  // A moved-from or given-up slot has a null throttle, so only the slot still holding a transfer
  // from Enter releases it.
  if (throttle_) throttle_->Leave(host_);
}

void HostThrottle::Leave(const std::string& host) {
  {
    std::lock_guard lock(mutex_);
    // Reset keeps the running counts, so slots that were still held before a reset release
    // correctly after it.
    --hosts_[host].running;
  }
  changed_.notify_all();
}

bool HostThrottle::BackOff(const std::string& host, std::chrono::milliseconds wait) {
  bool keep = true;
  {
    std::lock_guard lock(mutex_);
    Host& h = hosts_[host];
    const Clock::time_point now = Clock::now();
    // until is the later of the back-off already set and now plus this wait.
    const Clock::time_point until = std::max(h.notBefore, now + wait);
    // Only what this wait adds beyond the one already running counts.
    const Clock::duration added = until - std::max(h.notBefore, now);
    // For example, with 3 s of back-off left and a new wait of 5 s, only 2 s is added to the
    // host's total.
    if (h.givenUp || (bound_.count() > 0 && h.waited + added > bound_)) {
      h.givenUp = true;
      keep = false;
    } else {
      h.waited += added;
      // For example, with 6 running and no limit yet, the limit becomes 3; with 1 running it stays
      // at 1.
      h.limit = std::max(1, std::min(h.limit, h.running) / 2);
      h.notBefore = until;
    }
  }
  changed_.notify_all();
  return keep;
}

void HostThrottle::Reset(std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(mutex_);
    bound_ = bound;
    for (auto& [name, h] : hosts_) {
      // The limit goes back to the Host default, but running is kept because slots may still be
      // held.
      h.limit = Host().limit;
      h.notBefore = {};
      h.waited = {};
      h.givenUp = false;
    }
  }
  changed_.notify_all();
}

int HostThrottle::LimitFor(const std::string& host) {
  std::lock_guard lock(mutex_);
  return hosts_[host].limit;
}

std::chrono::milliseconds BackOffWait(const std::string& retryAfter, int attempt) {
  using std::chrono::milliseconds;
  constexpr milliseconds kCap{60000};
  std::string text = retryAfter;
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return text.size() > 5 ? kCap : std::min(kCap, milliseconds(std::stol(text) * 1000));
  if (!text.empty()) {
    std::tm date{};
    const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &date);
    // The whole text must match the date format; any trailing characters fall through to the
    // doubling.
    const std::time_t when = end && *end == '\0' ? ::timegm(&date) : -1;
    // A date already past gives 0.
    if (when != -1) return std::clamp(milliseconds((when - std::time(nullptr)) * 1000), milliseconds(0), kCap);
  }
  // For example, attempt 7 is clamped to 5 and gives 32 s; a negative attempt gives 1 s.
  return std::min(kCap, milliseconds(1000) * (1 << std::clamp(attempt, 0, 5)));
}

}  // namespace rivadov
