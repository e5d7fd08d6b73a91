// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Politeness towards a site that asks for it: after an answer 429 or 503 the
// transfers to that host become fewer and wait before they go on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace rivadov {

class HostThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Holds one of the host's transfers while it lives.
  class Slot {
   public:
    Slot(HostThrottle* throttle, std::string host) : throttle_(throttle), host_(std::move(host)) {}
    ~Slot();
    Slot(Slot&& other) noexcept : throttle_(other.throttle_), host_(std::move(other.host_)), givenUp_(other.givenUp_) {
      other.throttle_ = nullptr;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;

    // The host was given up (it kept asking us to wait past the bound): no
    // transfer may begin, and this slot holds none.
    bool GivenUp() const { return givenUp_; }
    static Slot GivenUpSlot() {
      Slot slot(nullptr, std::string());
      slot.givenUp_ = true;
      return slot;
    }

   private:
    HostThrottle* throttle_;
    std::string host_;
    bool givenUp_ = false;
  };

  // Waits until the host may take another transfer: fewer under way than its
  // limit and its back-off wait over. `cancelled` is asked now and then; when it
  // says so the wait ends at once. A host given up answers at once with a
  // slot that says so.
  template <typename Cancelled>
  Slot Enter(const std::string& host, Cancelled cancelled) {
    std::unique_lock lock(mutex_);
    for (;;) {
      Host& h = hosts_[host];
      if (h.givenUp) return Slot::GivenUpSlot();
      const Clock::time_point now = Clock::now();
      if (cancelled() || (h.running < h.limit && now >= h.notBefore)) break;
      const Clock::time_point until =
          std::min(now + std::chrono::milliseconds(100), h.notBefore > now ? h.notBefore : Clock::time_point::max());
      changed_.wait_until(lock, until);
    }
    ++hosts_[host].running;
    return Slot(this, host);
  }

  // The host asked us to slow down: it takes half as many transfers at once as
  // are under way (at least one), and none begins before `wait` has passed.
  // The time a host has kept us waiting in a job adds up (overlapping waits
  // count once); false, and the host is given up for the rest of the job, when
  // this wait would take it past the job's bound.
  bool BackOff(const std::string& host, std::chrono::milliseconds wait);

  // Forgets every host (a new job starts with full speed). `bound` is the most a
  // host may keep the new job waiting in all (zero: no bound).
  void Reset(std::chrono::milliseconds bound = std::chrono::milliseconds(0));

  // The host's current limit of transfers at once (tests).
  int LimitFor(const std::string& host);

 private:
  struct Host {
    int running = 0;
    int limit = 1 << 20;
    Clock::time_point notBefore{};
    Clock::duration waited{};  // back-off time of this job so far
    bool givenUp = false;
  };
  void Leave(const std::string& host);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host> hosts_;
  std::chrono::milliseconds bound_{0};
};

// The wait an answer 429 or 503 asks for: its Retry-After in seconds (or as an
// HTTP date) capped at 60 s; without a usable one, 1 s doubled with each try
// before (`attempt` 0, 1, 2: 1, 2, 4 s).
std::chrono::milliseconds BackOffWait(const std::string& retryAfter, int attempt);

}  // namespace rivadov
