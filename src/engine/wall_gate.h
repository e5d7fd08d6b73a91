// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The gate where work for a site waits while a person passes its wall (walls.h):
// the download job parks the pictures of that host here while the pictures of
// other hosts go on; a script's openwall and a page fetch that met a wall wait
// here too. The front end that can put the wall before a person (the desktop's
// bar over the login page, the command line's watch of the cookie file)
// installs a WallPort; it is told of each wall and ends it with Continue (the
// wall is passed: the waiting work goes on) or Skip (the host's waiting
// pictures fail with the reason "blocked by a verification page").
//
// Without a port nobody can pass a wall: the work that meets one fails with that
// reason, as it always did, and the address to open is reported.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace rivadov {

// How a wall ended; kWaiting while it stands.
enum class WallVerdict { kWaiting, kPassed, kSkipped, kStopped };

// A wall that stands now.
struct OpenWall {
  std::string host;     // the site whose work waits ("example.com", "127.0.0.1:8080")
  std::string address;  // the page to open to pass it
  int waiting = 0;      // pictures that wait for it
  std::chrono::steady_clock::time_point since;
};

// What a front end implements to hand walls to a person. Called on the job's
// threads (never while the gate's lock is held); neither call may block.
class WallPort {
 public:
  virtual ~WallPort() = default;
  // A wall of `wall.host` was met, or more pictures now wait at it (the same
  // host, a larger `waiting`). `first`: the wall was not standing before.
  virtual void WallMet(const OpenWall& wall, bool first) = 0;
  // The host's wall no longer stands: passed, skipped, or the wait ended (a stop).
  virtual void WallEnded(const std::string& host, WallVerdict verdict) = 0;
  // Whether walls met in batch mode (a list file) wait for this port; a
  // person at the window does not watch a batch.
  virtual bool WaitsInBatch() const { return false; }
};

class WallGate {
 public:
  // The front end's port (null: none; nobody can pass a wall). The port must
  // stay until it is taken away again or the engine has shut down.
  void SetPort(WallPort* port);
  // A wall met now can wait for a person (`batch`: in batch mode).
  bool CanWait(bool batch = false) const;

  // Opens the host's wall, or adds `pictures` to the one that stands; the
  // port is told. The result names this wall (the same while it stands).
  std::uint64_t Meet(const std::string& host, const std::string& address, int pictures);
  // How the wall `ticket` ended so far; kWaiting while it stands.
  WallVerdict VerdictOf(std::uint64_t ticket) const;
  // Until the wall of any of `tickets` has ended, or `stopped` says so (asked
  // every 50 ms): kStopped then, and the walls that still stand stay.
  WallVerdict WaitAny(const std::vector<std::uint64_t>& tickets, const std::function<bool()>& stopped);
  // The wait for this wall ended without a verdict (a stop): it no longer
  // stands, and the port is told.
  void Abandon(std::uint64_t ticket);

  // The front end's answers. False when no wall of that host stands.
  bool Continue(const std::string& host);
  bool Skip(const std::string& host);
  // Ends every standing wall as passed (the cookie file changed: every wall
  // is worth a try); the hosts that were passed.
  std::vector<std::string> ContinueAll();

  // The walls that stand now, oldest first.
  std::vector<OpenWall> Open() const;

  // True the first time it is asked for `host` in a run (page fetches report
  // a wall's address once a host); Forget starts over.
  bool FirstReport(const std::string& host);
  void ForgetReports();

 private:
  struct Wall {
    std::uint64_t ticket = 0;
    OpenWall open;
  };
  bool End(const std::string& host, WallVerdict verdict);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  WallPort* port_ = nullptr;
  std::uint64_t nextTicket_ = 1;
  std::map<std::string, Wall> walls_;                // standing, by host
  std::map<std::uint64_t, WallVerdict> verdicts_;    // ended walls
  std::set<std::string> reported_;
};

// The key a site's walls are kept under: its host, with the port when it is
// not the scheme's own; the address itself when it has no host.
std::string WallHostOf(const std::string& url);

}  // namespace rivadov
