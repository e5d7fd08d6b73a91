// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// In-process servers on 127.0.0.1 for network tests: an HTTP server
// (cpp-httplib) and a bare TCP server for peers that misbehave on purpose.
// Both take an ephemeral port and run on their own threads.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rivadov::test {

// Requests to 127.0.0.1 and localhost bypass any proxy the environment names.
void BypassProxiesForLoopback();

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Register handlers here before Start().
  httplib::Server& Server() { return server_; }
  // Binds to 127.0.0.1 on a free port and returns once the server listens.
  void Start();
  int Port() const { return port_; }
  std::string HostPort() const;                 // "127.0.0.1:port"
  std::string Url(const std::string& path) const;  // "http://127.0.0.1:port" + path
  // Requests the server has answered so far.
  int RequestCount() const { return requests_.load(); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<int> requests_{0};
};

// Answers with `body` in chunks of `piece` bytes and no length. The answer
// owns its body: a server thread may still be writing after the client gave
// up and the test returned, so it must never read the test's own strings.
// Writing stops as soon as the client has gone.
void SetChunkedBody(httplib::Response& res, const std::string& contentType,
                    std::shared_ptr<const std::string> body, std::size_t piece);

// Accepts connections and hands each to `handler(fd)` on a thread of its own.
// The destructor stops accepting, shuts every connection down (so a handler
// blocked in a read returns) and joins the threads; handlers must not close fd.
class RawTcpServer {
 public:
  using Handler = std::function<void(int fd)>;
  explicit RawTcpServer(Handler handler);
  ~RawTcpServer();
  RawTcpServer(const RawTcpServer&) = delete;
  RawTcpServer& operator=(const RawTcpServer&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const;
  std::string Url(const std::string& path) const;
  int Connections() const { return connections_.load(); }

  // Reads up to the blank line that ends a request head (or until the peer stops).
  static std::string ReadRequestHead(int fd);
  // Reads exactly `n` bytes, or fewer when the peer stops.
  static std::string ReadBytes(int fd, std::size_t n);
  static bool SendAll(int fd, std::string_view data);
  // Blocks until the peer closes the connection or the server shuts down.
  static void WaitForClose(int fd);

 private:
  void AcceptLoop();

  Handler handler_;
  int listenFd_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::vector<int> fds_;
  std::vector<std::thread> workers_;
};

}  // namespace rivadov::test
