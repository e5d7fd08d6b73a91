// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs Lua code in the script host's state and describes what it returned.
#pragma once

#include <string>
#include <vector>

struct lua_State;

namespace rivadov::test {

// Each result as "nil", "true"/"false", "n:<number in %.14g>" or "s:<bytes>";
// a Lua error comes back as the single entry "error:<message>". The stack is
// checked to be back at its height before the call.
std::vector<std::string> Eval(lua_State* L, const std::string& code);

}  // namespace rivadov::test
