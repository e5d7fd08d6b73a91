// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The script check's readers of a site script, which may be anything a user
// or an update put into the script folder: the text check of any bytes, and
// the reading of the compiled chunk of whatever Lua loads (source, or a
// precompiled chunk that Lua's loader accepts).
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "script/chunk_reader.h"
#include "script/script_check.h"

namespace {

int AppendDump(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const rivadov::ScriptFinding& f : rivadov::CheckScriptText(bytes)) FUZZ_CHECK(f.line >= 1 && !f.error);

  std::vector<rivadov::ChunkAccess> accesses;
  std::string error;
  rivadov::ReadChunkAccesses(bytes, accesses, error);  // the raw bytes as a chunk: refused or read, never a fault

  lua_State* L = luaL_newstate();
  if (!L) return 0;
  std::string dump;
  if (luaL_loadbuffer(L, bytes.data(), bytes.size(), "=fuzz") == 0 && lua_dump(L, AppendDump, &dump) == 0)
    FUZZ_CHECK(rivadov::ReadChunkAccesses(dump, accesses, error));
  lua_close(L);
  return 0;
}
