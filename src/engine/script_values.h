// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The values a site script hands over with an album or a picture for itself.
//
// A script that lists albums often learns something on the listing page that it
// needs again when it lists that album's pictures (an id, a token, a second
// address, a page count). It passes such things as the spare arguments of its
// adders, and the program keeps them with the record and in the run journal (a
// resumed run has them as the listing gave them) without reading them itself.
// Their names are the ones the journal's columns use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivadov {

struct ScriptValues {
  std::string text1;
  std::string text6;
  std::string text7;
  std::string text8;          // albums only
  std::int32_t number10 = 0;  // albums only
};

// The same values as an adder received them (absent arguments are nullopt).
struct GivenScriptValues {
  std::optional<std::string> text1, text6, text7, text8;
  std::optional<double> number10;
};

}  // namespace rivadov
