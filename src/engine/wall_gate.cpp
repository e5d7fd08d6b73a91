// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/wall_gate.h"

#include <algorithm>

#include "platform/web_client.h"

namespace rivadov {

void WallGate::SetPort(WallPort* port) {
  std::lock_guard lock(mutex_);
  port_ = port;
}

bool WallGate::CanWait(bool batch) const {
  std::lock_guard lock(mutex_);
  // Without a port nobody can pass a wall; in batch mode the port must also say it waits in
  // batches.
  return port_ && (!batch || port_->WaitsInBatch());
}

std::uint64_t WallGate::Meet(const std::string& host, const std::string& address, int pictures) {
  OpenWall told;
  bool first = false;
  std::uint64_t ticket = 0;
  WallPort* port = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = walls_.find(host);
    if (it == walls_.end()) {
      Wall wall;
      // Tickets start at 1 and only grow, so 0 never names a wall, and a host met again after its
      // wall ended gets a new ticket.
      wall.ticket = nextTicket_++;
      wall.open.host = host;
      wall.open.address = address;
      wall.open.since = std::chrono::steady_clock::now();
      it = walls_.emplace(host, std::move(wall)).first;
      first = true;
    }
    // More pictures add to a standing wall, whose first address and start time stay; a negative
    // count adds nothing.
    it->second.open.waiting += std::max(0, pictures);
    told = it->second.open;
    ticket = it->second.ticket;
    port = port_;
  }
  // The port is called with the copy after the lock is released, as WallPort requires.
  if (port) port->WallMet(told, first);
  return ticket;
}

WallVerdict WallGate::VerdictOf(std::uint64_t ticket) const {
  std::lock_guard lock(mutex_);
  auto it = verdicts_.find(ticket);
  // Verdicts are kept after the wall is gone, so a waiter that looks late still finds how its wall
  // ended.
  return it == verdicts_.end() ? WallVerdict::kWaiting : it->second;
}

WallVerdict WallGate::WaitAny(const std::vector<std::uint64_t>& tickets, const std::function<bool()>& stopped) {
  std::unique_lock lock(mutex_);
  for (;;) {
    for (std::uint64_t ticket : tickets)
      if (auto it = verdicts_.find(ticket); it != verdicts_.end()) return it->second;
    if (stopped && stopped()) return WallVerdict::kStopped;
    // The timed wait lets `stopped` be asked every 50 ms even when no End wakes it.
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void WallGate::Abandon(std::uint64_t ticket) {
  std::string host;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, wall] : walls_)
      if (wall.ticket == ticket) host = name;
  }
  // A ticket whose wall already ended, or never stood, changes nothing.
  if (!host.empty()) End(host, WallVerdict::kStopped);
}

bool WallGate::End(const std::string& host, WallVerdict verdict) {
  WallPort* port = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = walls_.find(host);
    if (it == walls_.end()) return false;
    // The verdict is recorded before the wall is erased, under the same lock, so a waiter woken
    // below always finds it.
    verdicts_[it->second.ticket] = verdict;
    walls_.erase(it);
    port = port_;
  }
  changed_.notify_all();
  if (port) port->WallEnded(host, verdict);
  return true;
}

bool WallGate::Continue(const std::string& host) { return End(host, WallVerdict::kPassed); }

bool WallGate::Skip(const std::string& host) { return End(host, WallVerdict::kSkipped); }

std::vector<std::string> WallGate::ContinueAll() {
  std::vector<std::string> passed;
  // Works on a snapshot: a wall ended between the snapshot and its Continue makes that call return
  // false and is left out of the result.
  for (const OpenWall& wall : Open())
    if (Continue(wall.host)) passed.push_back(wall.host);
  return passed;
}

std::vector<OpenWall> WallGate::Open() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, OpenWall>> byTicket;
  for (const auto& [name, wall] : walls_) byTicket.emplace_back(wall.ticket, wall.open);
  // Tickets grow in the order walls were met, so sorting by them lists the oldest first.
  std::sort(byTicket.begin(), byTicket.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<OpenWall> open;
  for (auto& entry : byTicket) open.push_back(std::move(entry.second));
  return open;
}

bool WallGate::FirstReport(const std::string& host) {
  std::lock_guard lock(mutex_);
  return reported_.insert(host).second;
}

void WallGate::ForgetReports() {
  std::lock_guard lock(mutex_);
  reported_.clear();
}

std::string WallHostOf(const std::string& url) {
  const std::optional<web::UrlParts> parts = web::SplitUrl(url);
  if (!parts || parts->host.empty()) return url;
  const int own = parts->scheme == "https" ? 443 : parts->scheme == "http" ? 80 : parts->port;
  return parts->port == own ? parts->host : parts->host + ":" + std::to_string(parts->port);
}

}  // namespace rivadov
