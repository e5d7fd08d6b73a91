// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A local site that puts both kinds of wall before its pictures:
//  - /checked/NAME.png answers 503 with a verification page (a challenge form
//    whose button, clicked, sets the clearance cookie with page script and
//    loads the page again) until the request carries the clearance cookie made
//    for its User-Agent;
//  - /members/NAME.png redirects (302) to /login until the request carries
//    the session cookie that the login form's post gives.
// Past the wall each gives a small PNG. Every picture served is counted, with
// the time it was served.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "core/network_identity.h"
#include "support/http_server.h"
#include "support/pictures.h"

namespace rivadov::test {

class WallSite {
 public:
  using Clock = std::chrono::steady_clock;

  // The clearance a browser with this User-Agent gets once it has passed the challenge.
  static std::string ClearanceFor(const std::string& userAgent) {
    return "cleared-" + std::to_string(std::hash<std::string>{}(userAgent) % 1000000007u);
  }
  static constexpr char kSession[] = "signed-in";

  WallSite() {
    server_.Server().Get(R"(/checked/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string clearance = "clearance=" + ClearanceFor(req.get_header_value("User-Agent"));
      if (req.get_header_value("Cookie").find(clearance) == std::string::npos) {
        ++challenged_;
        res.status = 503;
        res.set_content(
            "<!DOCTYPE html><html><head><title>Just a moment...</title></head><body>"
            "<h1>Checking your browser before accessing the shop</h1>"
            "<form id=\"challenge-form\" action=\"/verify\" method=\"POST\">"
            "<button id=\"human\" type=\"button\" onclick=\"document.cookie='clearance=" +
                ClearanceFor(req.get_header_value("User-Agent")) +
                "; path=/'; location.reload()\">I am human</button></form></body></html>",
            "text/html");
        return;
      }
      Serve(res);
    });
    server_.Server().Get(R"(/members/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Cookie").find(std::string("session=") + kSession) == std::string::npos) {
        ++challenged_;
        res.status = 302;
        res.set_header("Location", "/login?next=" + req.path);
        return;
      }
      Serve(res);
    });
    server_.Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><form method=post action=/login><input name=user></form></body></html>",
                      "text/html");
    });
    server_.Server().Post("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", std::string("session=") + kSession + "; Path=/; Max-Age=3600");
      res.set_content("welcome", "text/plain");
    });
    server_.Start();
  }

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string HostPort() const { return server_.HostPort(); }
  int Challenged() const { return challenged_.load(); }
  int Served() const { return served_.load(); }
  // When the first picture past a wall was served (the epoch when none was).
  Clock::time_point FirstServed() {
    std::lock_guard lock(mutex_);
    return firstServed_;
  }

  // The cookie file line that passes each wall for the program's own requests.
  static std::string ClearanceLine() {
    return CookieLine("clearance", ClearanceFor(kNetworkUserAgent));
  }
  static std::string SessionLine() { return CookieLine("session", kSession); }
  static std::string CookieLine(const std::string& name, const std::string& value) {
    return "127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) + "\t" + name + "\t" + value + "\n";
  }

 private:
  void Serve(httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      if (served_ == 0) firstServed_ = Clock::now();
    }
    ++served_;
    res.set_content(FilledImage("PNG", 24, 24), "image/png");
  }

  std::atomic<int> challenged_{0}, served_{0};
  std::mutex mutex_;
  Clock::time_point firstServed_{};
  // Last, so that it is stopped first: its handlers use the members above.
  TestHttpServer server_;
};

}  // namespace rivadov::test
