// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json_text.h"

#include <cstdio>

namespace rivadov {

void AppendEscapedByte(std::string& out, unsigned char c, ControlEscape style) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Control means below 0x20 in both styles, plus DEL only for kLua; bytes 0x80 and above pass
  // through unchanged.
  const bool control = c < 0x20 || (style == ControlEscape::kLua && c == 0x7F);
  if (!control) {
    out += static_cast<char>(c);
    return;
  }
  char code[8];
  std::snprintf(code, sizeof code, style == ControlEscape::kJson ? "\\u%04x" : "\\%d", c);
  out += code;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) AppendEscapedByte(out, c, ControlEscape::kJson);
  return out + "\"";
}

}  // namespace rivadov
