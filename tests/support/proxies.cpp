// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/proxies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace rivadov::test {
namespace {

// Base64 with padding, used only to build the expected Proxy-Authorization value. Each full group
// of three bytes gives four characters. A tail of one byte gives two characters and "==", and a
// tail of two bytes gives three characters and "=". For "ab", 0x616200 splits into 24, 22 and 8,
// giving "YWI=".
std::string Base64(const std::string& text) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kChars[(n >> shift) & 63];
  }
  if (i < text.size()) {
    unsigned n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kChars[(n >> 18) & 63];
    out += kChars[(n >> 12) & 63];
    out += i + 1 < text.size() ? kChars[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Copies both ways until either side closes.
void Pipe(int a, int b) {
  // Copying ends after 30 seconds without traffic, on a poll error, when either side closes (read
  // returns 0) or when a write fails; the caller then closes its own socket.
  char buf[16384];
  for (;;) {
    struct pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, 30000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count too, so a closed peer is read and its zero-length read ends the
      // copying.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int from = i == 0 ? a : b, to = i == 0 ? b : a;
      const ssize_t n = ::read(from, buf, sizeof buf);
      if (n <= 0 || !RawTcpServer::SendAll(to, std::string_view(buf, static_cast<size_t>(n)))) return;
    }
  }
}

// Both the head and the key are lowercased, so the match ignores case. The leading newline makes
// the name match only at the start of a header line, never in the request line. The value is cut
// from the original head, keeping its case, after any leading spaces and up to CRLF:
// "Proxy-Authorization: Basic YWI=\r\n" gives "Basic YWI=". An absent header gives an empty
// string.
std::string HeaderValue(const std::string& head, const std::string& name) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string key = "\n" + name + ":";
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find(key);
  if (at == std::string::npos) return {};
  size_t start = at + key.size();
  while (start < head.size() && head[start] == ' ') ++start;
  const size_t end = head.find("\r\n", start);
  return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TestProxy::TestProxy(Kind kind, std::string user, std::string password)
    : kind_(kind), user_(std::move(user)), password_(std::move(password)) {
  // Handlers run on the server's connection threads and reach this object's routes and records
  // through this pointer.
  server_ = std::make_unique<RawTcpServer>([this](int fd) { Serve(fd); });
}

// The server is reset before the other members go, because its destructor joins the connection
// threads, which still use mutex_, routes_ and the records.
TestProxy::~TestProxy() { server_.reset(); }

void TestProxy::Route(const std::string& host, int port) {
  std::lock_guard lock(mutex_);
  // A later route for the same host replaces the earlier port.
  routes_[host] = port;
}

std::string TestProxy::Address(bool withCredentials) const {
  // Credentials are added only when asked for and a user is set, as "user:password@" before the
  // host.
  const std::string credentials = withCredentials && !user_.empty() ? user_ + ":" + password_ + "@" : "";
  return std::string(kind_ == kHttp ? "http://" : "socks5h://") + credentials + "127.0.0.1:" + std::to_string(Port());
}

std::vector<std::string> TestProxy::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int TestProxy::Refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

// The requested port is ignored, so every port of a routed host goes to its one local port. The
// lock is released before the blocking connect.
int TestProxy::Connect(const std::string& host, int) {
  int port = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(host);
    if (it == routes_.end()) return -1;
    port = it->second;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // A refused local connection also gives -1, which ServeHttp answers with 502 and ServeSocks with
  // a failure status.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void TestProxy::Serve(int fd) {
  if (kind_ == kHttp) ServeHttp(fd);
  else ServeSocks(fd);
}

void TestProxy::ServeHttp(int fd) {
  // One request a connection: the answer ends with the connection.
  const std::string head = RawTcpServer::ReadRequestHead(fd);
  // A head without a CRLF, such as one from a peer that left before a full line, ends the
  // connection without an answer.
  const size_t lineEnd = head.find("\r\n");
  if (lineEnd == std::string::npos) return;
  const std::string line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  const std::string method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // With a user set, the header must equal "Basic " plus the Base64 of "user:password" exactly. A
  // missing header compares as empty and is refused too.
  if (!user_.empty() && HeaderValue(head, "Proxy-Authorization") != "Basic " + Base64(user_ + ":" + password_)) {
    {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    RawTcpServer::SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                              "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::string host, path = "/";
  int port = 80;
  // A CONNECT target is "host:port"; without a colon, the whole target is the host and the port is
  // 443.
  if (method == "CONNECT") {
    const size_t colon = target.rfind(':');
    host = target.substr(0, colon);
    port = colon == std::string::npos ? 443 : std::atoi(target.c_str() + colon + 1);
  } else {
    if (target.rfind("http://", 0) != 0) return;
    const size_t slash = target.find('/', 7);
    std::string authority = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    if (slash != std::string::npos) path = target.substr(slash);
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) port = std::atoi(authority.c_str() + colon + 1);
  }
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before connecting, so requests for unrouted hosts that get 502 still
    // appear.
    requests_.push_back(method + " " + target);
  }
  const int upstream = Connect(host, port);
  if (upstream < 0) {
    RawTcpServer::SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (method == "CONNECT") {
    RawTcpServer::SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
  } else {
    // The request in origin form, without the proxy's own headers.
    std::string forwarded = method + " " + path + " HTTP/1.1\r\n";
    // Headers are copied line by line, from after the request line up to the blank line. Those
    // starting with "proxy-" or "connection:", in any case, are left out, and one "Connection:
    // close" is added. The server then ends the connection after its answer, and that in turn ends
    // Pipe.
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
      const size_t end = head.find("\r\n", pos);
      const std::string header = head.substr(pos, end - pos);
      pos = end == std::string::npos ? head.size() : end + 2;
      if (header.empty()) break;
      std::string lower = header;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("proxy-", 0) == 0 || lower.rfind("connection:", 0) == 0) continue;
      forwarded += header + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n";
    RawTcpServer::SendAll(upstream, forwarded);
  }
  // Bytes flow both ways until either side closes; the client's socket is left to the raw server,
  // whose handlers must not close it.
  Pipe(fd, upstream);
  ::close(upstream);
}

void TestProxy::ServeSocks(int fd) {
  // Greeting: version 5, the methods offered.
  std::string greeting = RawTcpServer::ReadBytes(fd, 2);
  // The greeting's second byte counts the method bytes that follow.
  if (greeting.size() != 2 || greeting[0] != 5) return;
  const std::string methods = RawTcpServer::ReadBytes(fd, static_cast<unsigned char>(greeting[1]));
  // Without a user, only the no-authentication method is accepted; with a user, only the
  // user-and-password method. A client that offers neither is counted and refused.
  const char wanted = user_.empty() ? 0x00 : 0x02;
  if (methods.find(wanted) == std::string::npos) {
    // Counted before the answer, so a client that has seen the refusal sees the count.
    {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    RawTcpServer::SendAll(fd, std::string("\x05\xFF", 2));
    return;
  }
  RawTcpServer::SendAll(fd, std::string("\x05", 1) + wanted);
  if (wanted == 0x02) {
    // Version 1, the user and the password, each with its length.
    const std::string version = RawTcpServer::ReadBytes(fd, 2);
    if (version.size() != 2) return;
    const std::string user = RawTcpServer::ReadBytes(fd, static_cast<unsigned char>(version[1]));
    const std::string length = RawTcpServer::ReadBytes(fd, 1);
    if (length.size() != 1) return;
    const std::string password = RawTcpServer::ReadBytes(fd, static_cast<unsigned char>(length[0]));
    // Both values must match exactly. A wrong pair is counted as refused and gets a failure status
    // before the connection ends.
    const bool ok = user == user_ && password == password_;
    if (!ok) {
      std::lock_guard lock(mutex_);
      ++refused_;
    }
    RawTcpServer::SendAll(fd, std::string("\x01", 1) + (ok ? '\x00' : '\x01'));
    if (!ok) return;
  }
  // The request: version, CONNECT, reserved, the address type and address, the port.
  const std::string request = RawTcpServer::ReadBytes(fd, 4);
  // Only CONNECT is served; any other command ends the connection without an answer.
  if (request.size() != 4 || request[1] != 1) return;
  std::string host;
  // A name arrives with its length byte. An IPv4 address is turned into dotted text so it can
  // match a route like any name. Any other address type ends the connection.
  if (request[3] == 3) {
    const std::string length = RawTcpServer::ReadBytes(fd, 1);
    if (length.size() != 1) return;
    host = RawTcpServer::ReadBytes(fd, static_cast<unsigned char>(length[0]));
  } else if (request[3] == 1) {
    const std::string ip = RawTcpServer::ReadBytes(fd, 4);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, ip.data(), text, sizeof text);
    host = text;
  } else {
    return;
  }
  const std::string portBytes = RawTcpServer::ReadBytes(fd, 2);
  if (portBytes.size() != 2) return;
  // The port is in network byte order: bytes 0x1F 0x90 give 8080.
  const int port = (static_cast<unsigned char>(portBytes[0]) << 8) | static_cast<unsigned char>(portBytes[1]);
  {
    std::lock_guard lock(mutex_);
    // The target is recorded before connecting, so unrouted targets are listed too.
    requests_.push_back(host + ":" + std::to_string(port));
  }
  const int upstream = Connect(host, port);
  // The status byte is zero on success and nonzero when the route or the local connection failed;
  // the fixed bytes after it are the same in both cases.
  const std::string reply = std::string("\x05", 1) + (upstream < 0 ? '\x04' : '\x00') + std::string("\x00\x01\x7F\x00\x00\x01\x00\x00", 8);
  RawTcpServer::SendAll(fd, reply);
  // After a failure reply the connection ends; after success, Pipe carries bytes until either side
  // closes.
  if (upstream < 0) return;
  Pipe(fd, upstream);
  ::close(upstream);
}

}  // namespace rivadov::test
