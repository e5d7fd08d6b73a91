// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Proxies of the tests' own, on 127.0.0.1: an HTTP proxy (absolute addresses
// and CONNECT) and a SOCKS5 proxy (names resolved by the proxy, as socks5h
// asks), each with an optional user and password, each noting the requests it
// carried. They reach hosts by the names a test gives them (any name: a test
// asks for "http://pictures.test/..." and the proxy connects to its local
// server), so a request that reached its server can only have come through
// the proxy: nothing else can resolve the name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace rivadov::test {

class TestProxy {
 public:
  enum Kind { kHttp, kSocks5 };
  explicit TestProxy(Kind kind, std::string user = "", std::string password = "");
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  // Connections to `host` (any port) go to 127.0.0.1:`port`.
  void Route(const std::string& host, int port);
  int Port() const { return server_->Port(); }
  // "http://127.0.0.1:PORT" or "socks5h://127.0.0.1:PORT", with the user and
  // password when `withCredentials`.
  std::string Address(bool withCredentials = true) const;

  // "METHOD http://host:port/path" (HTTP; CONNECT as "CONNECT host:port"), or
  // "host:port" (SOCKS5), for every request carried.
  std::vector<std::string> Requests() const;
  // Requests refused for want of the right user and password.
  int Refused() const;

 private:
  void Serve(int fd);
  void ServeHttp(int fd);
  void ServeSocks(int fd);
  // Connects to the local server of `host`; -1 when the name is not routed.
  int Connect(const std::string& host, int port);

  Kind kind_;
  std::string user_, password_;
  mutable std::mutex mutex_;
  std::map<std::string, int> routes_;
  std::vector<std::string> requests_;
  int refused_ = 0;
  std::unique_ptr<RawTcpServer> server_;
};

}  // namespace rivadov::test
