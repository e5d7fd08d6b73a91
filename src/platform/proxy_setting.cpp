// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/proxy_setting.h"

#include <cctype>

namespace rivadov {

const char* AcceptedProxyForms() {
  return "empty (as the environment says), none, http://[USER:PASSWORD@]HOST:PORT or "
         "socks5h://[USER:PASSWORD@]HOST:PORT";
}

std::string ProxySetting::Address() const {
  // Only the two proxy kinds have an address; kFromEnvironment and kNone give empty text.
  if (kind != kHttp && kind != kSocks5h) return {};
  const bool ipv6 = host.find(':') != std::string::npos;
  return std::string(kind == kHttp ? "http://" : "socks5h://") + (ipv6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

std::optional<ProxySetting> ParseProxySetting(const std::string& text, std::string* error) {
  auto refuse = [&]() -> std::optional<ProxySetting> {
    if (error) *error = std::string("proxy takes ") + AcceptedProxyForms();
    return std::nullopt;
  };
  ProxySetting p;
  if (text.empty()) return p;
  if (text == "none") {
    p.kind = ProxySetting::kNone;
    return p;
  }
  std::string rest;
  if (text.rfind("http://", 0) == 0) {
    p.kind = ProxySetting::kHttp;
    rest = text.substr(7);
  } else if (text.rfind("socks5h://", 0) == 0) {
    p.kind = ProxySetting::kSocks5h;
    rest = text.substr(10);
  } else {
    return refuse();
  }
  // One trailing slash is allowed; any other slash, a query, a fragment or whitespace refuses the
  // text.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find_first_of("/?# \t\r\n") != std::string::npos) return refuse();
  // The last '@' ends the credentials and the first colon splits them, so "a:b@c@host:1" gives
  // user "a" and password "b@c"; an empty user is refused, an empty password is not.
  if (const size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string credentials = rest.substr(0, at);
    const size_t colon = credentials.find(':');
    if (colon == std::string::npos || colon == 0) return refuse();
    p.user = credentials.substr(0, colon);
    p.password = credentials.substr(colon + 1);
    rest = rest.substr(at + 1);
  }
  size_t portColon;
  if (!rest.empty() && rest[0] == '[') {  // [IPv6]:PORT
    const size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return refuse();
    p.host = rest.substr(1, close - 1);
    portColon = close + 1;
  } else {
    portColon = rest.rfind(':');
    if (portColon == std::string::npos) return refuse();
    p.host = rest.substr(0, portColon);
    if (p.host.find(':') != std::string::npos) return refuse();
  }
  const std::string port = rest.substr(portColon + 1);
  // At most five digits keeps stoi far from overflow; the range check below then refuses 0 and
  // values such as 99999.
  if (p.host.empty() || port.empty() || port.size() > 5) return refuse();
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return refuse();
  p.port = std::stoi(port);
  if (p.port < 1 || p.port > 65535) return refuse();
  return p;
}

std::string MaskedProxySetting(const std::string& text) {
  const size_t scheme = text.find("://");
  const size_t at = text.rfind('@');
  // Without a scheme, or without an '@' after it, there is no password to hide.
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return text;
  const size_t colon = text.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return text;
  return text.substr(0, colon + 1) + "****" + text.substr(at);
}

}  // namespace rivadov
