// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a compiled Lua 5.1 chunk (lua_dump's output) and lists the globals and
// the fields of globals it reads, writes and calls, with their lines: what a
// script check needs to find a mistyped function without running the script.
//
// The reading follows each function's code in order and keeps track of which
// registers hold a global (or an upvalue that holds one), so `star.gethtml`,
// `local s = star; s.gethtml` and a function using an upvalue `star` are all
// seen; a value that only a branch decides is not followed.
#pragma once

#include <string>
#include <vector>

namespace rivadov {

struct ChunkAccess {
  enum Kind {
    kGlobalRead,   // name
    kGlobalWrite,  // name (also _G.name = ...)
    kGlobalCall,   // name: the global read is called
    kFieldRead,    // table.name, table a global
    kFieldWrite,   // table.name = ...
    kDynamicGlobals,  // _G[expression] = ...: globals the reading cannot name
  };
  Kind kind = kGlobalRead;
  std::string table;  // the global that holds the table, for fields
  std::string name;
  int line = 0;
};

// False with `error` when the bytes are not a chunk this Lua writes.
bool ReadChunkAccesses(const std::string& dump, std::vector<ChunkAccess>& accesses, std::string& error);

}  // namespace rivadov
