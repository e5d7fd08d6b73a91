// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy both the program's own requests and the embedded browser use: the
// setting `proxy`. Empty: as the environment (or, for the browser, the system)
// says; "none": no proxy whatever the environment says; or
// "http://[USER:PASSWORD@]HOST:PORT" or "socks5h://[USER:PASSWORD@]HOST:PORT".
#pragma once

#include <optional>
#include <string>

namespace rivadov {

struct ProxySetting {
  enum Kind { kFromEnvironment, kNone, kHttp, kSocks5h };
  Kind kind = kFromEnvironment;
  std::string host;
  int port = 0;
  std::string user, password;

  // "http://HOST:PORT" or "socks5h://HOST:PORT", without the user: what
  // libcurl and the browser are given (the user and password go apart).
  std::string Address() const;
};

// The setting's text read; nullopt with what is accepted in `error`.
std::optional<ProxySetting> ParseProxySetting(const std::string& text, std::string* error = nullptr);

// The text as it may be shown or logged: the password replaced by "****".
std::string MaskedProxySetting(const std::string& text);

// The accepted forms, for an error message.
const char* AcceptedProxyForms();

}  // namespace rivadov
