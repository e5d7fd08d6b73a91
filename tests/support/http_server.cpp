// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace rivadov::test {

// Both spellings are set because clients differ in which one they read. Loopback requests then
// skip any proxy the test environment names.
void BypassProxiesForLoopback() {
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

TestHttpServer::TestHttpServer() {
  BypassProxiesForLoopback();
  // The high keep-alive count lets a client reuse one connection for many requests. The logger
  // runs once per answered request and counts into requests_.
  server_.set_keep_alive_max_count(100000);
  server_.set_tcp_nodelay(true);
  // A client that keeps its connection open must not hold up the server's stop for long.
  server_.set_keep_alive_timeout(1);
  server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests_; });
}

TestHttpServer::~TestHttpServer() {
  // stop makes listen_after_bind return, so the listening thread can be joined.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void TestHttpServer::Start() {
  // Binds to a port the system picks. Start returns once the server reports running, or after 10
  // seconds, so early requests find it listening.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: no free port on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TestHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
std::string TestHttpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

RawTcpServer::RawTcpServer(Handler handler) : handler_(std::move(handler)) {
  BypassProxiesForLoopback();
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back into port_.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("raw test server: cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawTcpServer::~RawTcpServer() {
  // The order matters. stopping_ is set first and the accept thread joined, so no new connections
  // are added. Then every connection is shut down to wake handlers blocked in recv. Workers are
  // joined outside the lock, and descriptors are closed only after every handler has ended, so
  // none of them uses a closed number.
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);  // wakes the blocked accept
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  for (int fd : fds_) ::close(fd);
}

void RawTcpServer::AcceptLoop() {
  while (!stopping_) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // Any accept failure other than EINTR ends the loop. After shutdown in the destructor this
      // is the normal way out.
      return;
    }
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked again under the lock, so a connection accepted while the destructor runs is closed
    // instead of getting a worker the destructor would not join.
    if (stopping_) {
      ::close(fd);
      return;
    }
    fds_.push_back(fd);
    // Each connection gets its own thread running handler_(fd). The descriptor stays in fds_ for
    // the destructor to shut down and close.
    workers_.emplace_back([this, fd] { handler_(fd); });
  }
}

std::string RawTcpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
std::string RawTcpServer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

std::string RawTcpServer::ReadRequestHead(int fd) {
  std::string head;
  char c;
  // Reads one byte at a time so that nothing past the blank line is consumed; the body stays on
  // the socket for ReadBytes. If the peer closes first, the partial head is returned.
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) break;
    head += c;
  }
  return head;
}

std::string RawTcpServer::ReadBytes(int fd, std::size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n) {
    // Returns fewer than n bytes when the peer closes or recv fails.
    ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

bool RawTcpServer::SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a SIGPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RawTcpServer::WaitForClose(int fd) {
  char buf[4096];
  // Discards everything until the peer closes the connection or recv fails.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

void SetChunkedBody(httplib::Response& res, const std::string& contentType,
                    std::shared_ptr<const std::string> body, std::size_t piece) {
  // The body is held by shared_ptr, so it outlives the call for the whole response. offset is the
  // number of bytes already sent: a 10-byte body with piece 4 goes out as 4, 4 and 2 bytes, then
  // done() ends the stream.
  res.set_chunked_content_provider(contentType, [body = std::move(body), piece](size_t offset, httplib::DataSink& sink) {
    if (offset >= body->size()) {
      sink.done();
      return true;
    }
    return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
  });
}

}  // namespace rivadov::test
