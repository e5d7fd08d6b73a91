// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy setting: the accepted forms, and the password never shown.
#include "platform/proxy_setting.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

// Each rejected form must also leave an error naming the socks5h usage pattern, so one error text
// covers every wrong input.
TEST(ProxySetting, TheAcceptedFormsAndNothingElse) {
  const struct {
    const char* text;
    bool ok;
    // Only read when the form is accepted.
    ProxySetting::Kind kind = ProxySetting::kNone;
    // The empty defaults let a rejected case give only its text and false.
    const char* address = "";
    const char* user = "";
    const char* password = "";
  } cases[] = {
      {"", true, ProxySetting::kFromEnvironment, "", "", ""},
      {"none", true, ProxySetting::kNone, "", "", ""},
      {"http://127.0.0.1:3128", true, ProxySetting::kHttp, "http://127.0.0.1:3128", "", ""},
      {"http://proxy.lan:8080/", true, ProxySetting::kHttp, "http://proxy.lan:8080", "", ""},
      {"socks5h://u:p@w:1080", true, ProxySetting::kSocks5h, "socks5h://w:1080", "u", "p"},
      {"http://me:s3cr:et@h:1", true, ProxySetting::kHttp, "http://h:1", "me", "s3cr:et"},
      {"http://[::1]:3128", true, ProxySetting::kHttp, "http://[::1]:3128", "", ""},
      {"https://h:1", false}, {"socks5://h:1", false}, {"h:1", false},         {"http://h", false},
      {"http://h:", false},   {"http://:1", false},     {"http://h:0", false}, {"http://h:65536", false},
      {"http://h:1x", false}, {"http://h:1/path", false}, {"http://@h:1", false}, {"http://u@h:1", false},
      {"None", false},        {" none", false},         {"http://a b:1", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<ProxySetting> p = ParseProxySetting(c.text, &error);
    EXPECT_EQ(p.has_value(), c.ok) << c.text;
    if (!c.ok) {
      // find rather than equality, so the error may say more than the usage pattern.
      EXPECT_NE(error.find("socks5h://[USER:PASSWORD@]HOST:PORT"), std::string::npos) << error;
      continue;
    }
    // EXPECT_EQ does not stop the loop, so this guards the dereferences when a form was wrongly
    // rejected.
    if (!p) continue;
    EXPECT_EQ(p->kind, c.kind) << c.text;
    EXPECT_EQ(p->Address(), c.address) << c.text;
    EXPECT_EQ(p->user, c.user) << c.text;
    // The user ends at the first colon and the password keeps any later ones: "me:s3cr:et" gives
    // user "me" and password "s3cr:et".
    EXPECT_EQ(p->password, c.password) << c.text;
  }
}

TEST(ProxySetting, ThePasswordIsNeverShown) {
  // The password becomes four asterisks whatever its length ("secret" and "p" alike); forms
  // without credentials, "none" and the empty text come back unchanged.
  EXPECT_EQ(MaskedProxySetting("http://me:secret@h:3128"), "http://me:****@h:3128");
  EXPECT_EQ(MaskedProxySetting("socks5h://u:p@w:1080"), "socks5h://u:****@w:1080");
  EXPECT_EQ(MaskedProxySetting("http://h:3128"), "http://h:3128");
  EXPECT_EQ(MaskedProxySetting("none"), "none");
  EXPECT_EQ(MaskedProxySetting(""), "");
}

}  // namespace
}  // namespace rivadov
