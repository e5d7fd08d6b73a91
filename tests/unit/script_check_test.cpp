// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of compiled chunks (what a script check sees of a script) and
// the trace of a script's calls into the program.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>

#include "engine/host_globals.h"
#include "script/chunk_reader.h"
#include "script/script_host.h"
#include "script/script_trace.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

// This is the writer callback for `lua_dump`. It appends each piece of the chunk to the string
// passed as `data`, and returning 0 lets the dump go on.
int AppendDump(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

// The source is compiled in a throwaway state under the chunk name "=x", which the byte offsets in
// the broken-chunk test rely on. The dump happens only when loading succeeds, so a syntax error
// yields an empty string.
std::string Compile(const std::string& source) {
  lua_State* L = luaL_newstate();
  std::string dump;
  if (luaL_loadbuffer(L, source.data(), source.size(), "=x") == 0) lua_dump(L, AppendDump, &dump);
  lua_close(L);
  return dump;
}

std::string Describe(const ChunkAccess& a) {
  static const char* const kinds[] = {"read", "write", "call", "field", "set-field", "dynamic"};
  return std::string(kinds[a.kind]) + " " + (a.table.empty() ? "" : a.table + ".") + a.name + ":" + std::to_string(a.line);
}

// A failed read is reported with its error text, but whatever was collected is still returned.
std::vector<std::string> Accesses(const std::string& source) {
  std::vector<ChunkAccess> accesses;
  std::string error;
  EXPECT_TRUE(ReadChunkAccesses(Compile(source), accesses, error)) << error;
  std::vector<std::string> out;
  for (const ChunkAccess& a : accesses) out.push_back(Describe(a));
  return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(ChunkReaderTest, SeesGlobalsAndTheFieldsOfGlobalsWhereverTheyAreHeld) {
  // Each case lists accesses that must appear and ones that must not; any others are allowed.
  // Locals holding a global are followed, including upvalues in nested functions and a local
  // inside a loop. A global stored in a table field is not followed. Misspelled names such as
  // gethtlm or fnd are reported as written.
  const struct {
    const char* source;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"x = star.gethtml('a')", {"read star:1", "field star.gethtml:1", "write x:1"}, {}},
      {"\n\nstar.trim('a')", {"read star:3", "field star.trim:3"}, {"call star:3"}},  // star is read, its field called
      {"local s = star\nlocal t = s.md5('x')", {"field star.md5:2"}, {}},
      {"local s = star\nfunction f()\n  return s.gethtlm('x')\nend", {"field star.gethtlm:3", "write f:2"}, {}},
      {"local s = star\nfunction f()\n  return function() return s.deep end\nend", {"field star.deep:3"}, {}},
      {"local p = star:method()", {"field star.method:1"}, {}},
      {"AddOneAlbumm('', 'x')", {"read AddOneAlbumm:1", "call AddOneAlbumm:1"}, {}},
      {"local v = unknown", {"read unknown:1"}, {"call unknown:1"}},
      {"_G.made = 1\n_G['also'] = 2", {"write made:1", "write also:2"}, {}},
      {"local k = 'x'\n_G[k] = 1", {"dynamic :2"}, {}},
      {"star.mine = 1", {"set-field star.mine:1"}, {}},
      {"local t = {}\nt.x = star\nlocal y = t.x.trim", {}, {"field star.trim:3"}},  // through a table: not followed
      {"for i = 1, 2 do local s = string; s.fnd('a', 'b') end", {"field string.fnd:1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::vector<std::string> got = Accesses(c.source);
    std::string all;
    for (const std::string& g : got) all += g + "; ";
    // `all` joins every access found, so a failure message shows the whole list.
    for (const std::string& p : c.present) EXPECT_TRUE(Has(got, p)) << p << " in " << all;
    for (const std::string& a : c.absent) EXPECT_FALSE(Has(got, a)) << a << " in " << all;
  }
}

TEST(ChunkReaderTest, ABrokenChunkIsRefusedNotRead) {
  // The cut loop below needs a non-empty chunk; an empty one would make it test nothing.
  const std::string good = Compile("local a = star.trim('x') return a");
  ASSERT_FALSE(good.empty());
  std::vector<ChunkAccess> accesses;
  std::string error;
  // Both empty input and plain source text are refused, since neither is a compiled chunk.
  EXPECT_FALSE(ReadChunkAccesses("", accesses, error));
  EXPECT_FALSE(ReadChunkAccesses("print('source, not a chunk')", accesses, error));
  // Every cut of a good chunk is refused, none is read past its end.
  for (size_t size = 0; size < good.size(); ++size) EXPECT_FALSE(ReadChunkAccesses(good.substr(0, size), accesses, error)) << size;
  // One byte past a complete chunk is refused too.
  EXPECT_FALSE(ReadChunkAccesses(good + "x", accesses, error));
  // A count far beyond the bytes left.
  std::string huge = good;
  // Header (12), the source name "=x" (size 8 + 3), two line numbers (4 + 4),
  // four bytes of counts, then the code size (4, little-endian): its top byte.
  huge[12 + 8 + 3 + 4 + 4 + 4 + 3] = '\x7F';
  // Raising the top byte of the code size makes the count far exceed the bytes left, and the
  // reader refuses rather than reading on.
  EXPECT_FALSE(ReadChunkAccesses(huge, accesses, error));
}

// Every call into the program is reported once, with its arguments, results and
// errors; the script sees the same results and errors as without the trace.
class ScriptTraceTest : public test::EngineTest {};

TEST_F(ScriptTraceTest, ReportsEachCallAndChangesNothingForTheScript) {
  test::TempFolder folder;
  std::vector<ScriptCallTrace> calls;
  // Script failures reported to the callback are ignored here; the script's own results are what
  // the test checks.
  ScriptHost host(*engine_, engine_.get(), RegisterHostGlobals, [](ScriptFailure, const std::string&) {});
  host.SetTraceSink([&](const ScriptCallTrace& call) { calls.push_back(call); });
  ASSERT_TRUE(host.OpenSiteScript(std::nullopt));
  lua_State* L = host.State();
  // The md5, trim, msgprint and getver calls go into the program. pcall, setmetatable and
  // `string.upper` do not. The `__tostring` that returns a table makes msgprint raise an error,
  // which pcall catches.
  const char* script =
      "local a, b = star.md5('abc'), star.trim('  x  ')\n"
      "local ok, err = pcall(msgprint, setmetatable({}, {__tostring = function() return {} end}))\n"
      "local v, t = getver()\n"
      "local s = string.upper('library functions are not traced')\n"
      "return a, b, ok, err, v, t";
  // On failure the Lua error message at the top of the stack is printed.
  ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
  // The script must see the upper-case hex MD5 of "abc" and the trimmed "x", the same values it
  // would get without a trace.
  EXPECT_STREQ(lua_tostring(L, 1), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_STREQ(lua_tostring(L, 2), "x");
  EXPECT_FALSE(lua_toboolean(L, 3));
  EXPECT_NE(std::string(lua_tostring(L, 4)).find("'tostring' must return a string to 'msgbox'"), std::string::npos);
  EXPECT_EQ(lua_tonumber(L, 5), 1009);
  EXPECT_STREQ(lua_tostring(L, 6), "2019");
  // Exactly six values remain, so tracing left nothing extra on the stack.
  EXPECT_EQ(lua_gettop(L), 6);
  lua_settop(L, 0);

  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].function, "star.md5");
  EXPECT_EQ(calls[0].arguments, "\"abc\"");
  EXPECT_EQ(calls[0].results, 1);
  // 32 is the length of the hex digest.
  EXPECT_EQ(calls[0].resultBytes, 32u);
  EXPECT_EQ(calls[1].arguments, "\"  x  \"");
  EXPECT_EQ(calls[2].function, "msgprint");
  EXPECT_TRUE(calls[2].raised);
  // A table argument is shown only by its type.
  EXPECT_EQ(calls[2].arguments, "table");
  EXPECT_EQ(calls[3].function, "getver");
  EXPECT_EQ(calls[3].results, 2);
  // The two results count 4 bytes, which is the length of "2019"; the number 1009 adds none.
  EXPECT_EQ(calls[3].resultBytes, 4u);

  // Without a sink a state built after works as before and reports nothing.
  host.SetTraceSink(nullptr);
  // The state is reopened because the sink is read when a state is built. The md5 call then adds
  // no fifth record.
  ASSERT_TRUE(host.OpenSiteScript(std::nullopt));
  ASSERT_EQ(luaL_dostring(host.State(), "return star.md5('abc')"), 0);
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ScriptTraceTest, ArgumentsAreShownAsLuaWritesThemAndCut) {
  lua_State* L = luaL_newstate();
  lua_pushnil(L);
  lua_pushboolean(L, 1);
  lua_pushnumber(L, 2.5);
  lua_pushstring(L, "a\"b\\c\nd\te\x01");
  lua_pushstring(L, std::string(100, 'x').c_str());
  lua_newtable(L);
  // Strings are quoted with Lua-style escapes for quote, backslash, newline, tab and the control
  // byte (written as `\1`). A 100-byte string is cut to 80 bytes, with "..." after its closing
  // quote. A table appears as "table".
  EXPECT_EQ(DescribeArguments(L, 6),
            "nil, true, 2.5, \"a\\\"b\\\\c\\nd\\te\\1\", \"" + std::string(80, 'x') + "\"..., table");
  lua_close(L);
  ScriptCallTrace call;
  call.function = "star.gethtml";
  call.arguments = "\"http://a/\"";
  call.milliseconds = 12.34;
  call.results = 1;
  call.resultBytes = 5120;
  // Milliseconds are shown with one decimal (12.34 becomes 12.3). Results appear as a count and
  // bytes, or as "nothing" when there are none.
  EXPECT_EQ(FormatTraceLine(call), "star.gethtml(\"http://a/\") 12.3 ms -> 1 value, 5120 bytes");
  call.results = 0;
  EXPECT_EQ(FormatTraceLine(call), "star.gethtml(\"http://a/\") 12.3 ms -> nothing");
}

}  // namespace
}  // namespace rivadov
