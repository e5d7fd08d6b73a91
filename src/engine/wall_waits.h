// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of a download run that wait at sites' walls (verification
// pages), by host: each host waits at one wall of the gate at a time, and its
// further pictures join that wait until a person passes or skips the wall.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/wall_gate.h"

namespace rivadov {

// `Album`: the run's album record; a picture is its album and its number k
// (1, 2, ...). Album::allBegun is cleared for a picture left waiting.
template <typename Album>
class WallWaits {
 public:
  // The pictures that wait at one host's wall.
  struct HostWait {
    std::uint64_t ticket = 0;  // the gate's wall
    std::string address;       // where a person passes it
    std::vector<std::pair<Album*, int>> pictures;  // album and picture number
  };

  explicit WallWaits(WallGate& gate) : gate_(gate) {}

  bool Empty() const { return waits_.empty(); }

  // The host met a wall before, and that wall has ended since (a wall met
  // again is a new wall of the host, once the ended one has been served).
  bool WallEnded(const std::string& host) const {
    auto it = waits_.find(host);
    return it != waits_.end() && it->second.ticket != 0 && gate_.VerdictOf(it->second.ticket) != WallVerdict::kWaiting;
  }

  // Picture k of the album waits at the host's wall (`address`: where a
  // person passes it, unless the host's wait names one already).
  void Join(const std::string& host, const std::string& address, Album* album, int k) {
    HostWait& wait = waits_[host];
    if (wait.address.empty()) wait.address = address;
    wait.ticket = gate_.Meet(host, wait.address, 1);
    wait.pictures.emplace_back(album, k);
  }

  // The address of the host's wall while it stands; none otherwise.
  std::optional<std::string> StandingWall(const std::string& host) const {
    auto it = waits_.find(host);
    if (it == waits_.end() || gate_.VerdictOf(it->second.ticket) != WallVerdict::kWaiting) return std::nullopt;
    return it->second.address;
  }

  // The waits whose wall ended, with its verdict; they wait no longer.
  std::vector<std::pair<WallVerdict, HostWait>> TakeEnded() {
    std::vector<std::pair<WallVerdict, HostWait>> ended;
    for (auto it = waits_.begin(); it != waits_.end();) {
      const WallVerdict verdict = gate_.VerdictOf(it->second.ticket);
      if (verdict == WallVerdict::kWaiting) {
        ++it;
        continue;
      }
      ended.emplace_back(verdict, std::move(it->second));
      it = waits_.erase(it);
    }
    return ended;
  }

  // How many pictures wait, and the hosts they wait for (", " between them).
  std::pair<std::int64_t, std::string> Waiting() const {
    std::int64_t pictures = 0;
    std::string hosts;
    for (const auto& [host, wait] : waits_) {
      pictures += static_cast<std::int64_t>(wait.pictures.size());
      hosts += (hosts.empty() ? "" : ", ") + host;
    }
    return {pictures, hosts};
  }

  std::vector<std::uint64_t> Tickets() const {
    std::vector<std::uint64_t> tickets;
    for (const auto& [host, wait] : waits_) tickets.push_back(wait.ticket);
    return tickets;
  }

  // The run ends: what still waits stays waiting (its album not all begun),
  // and its walls no longer stand.
  void AbandonAll() {
    for (auto& [host, wait] : waits_) {
      for (const auto& [album, k] : wait.pictures) album->allBegun = false;
      gate_.Abandon(wait.ticket);
    }
    waits_.clear();
  }

 private:
  WallGate& gate_;
  std::map<std::string, HostWait> waits_;  // by WallHostOf
};

}  // namespace rivadov
