// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The module table `star`, registered into every script state.
#pragma once

#include <lua.hpp>

namespace rivadov {

// The registration table in its fixed order (ends with a null entry).
const luaL_Reg* StarFunctions();

}  // namespace rivadov

// Registers the global table `star` and returns it (one result).
extern "C" int luaopen_star(lua_State* L);
