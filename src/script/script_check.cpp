// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/codepage.h"
#include "platform/files.h"
#include "script/chunk_reader.h"
#include "script/lua_args.h"
#include "script/script_host.h"

namespace rivadov {
namespace {

std::string TrimMessage(const std::string& text) {
  // Only leading spaces are removed; tabs and the rest of the text stay. An all-space message
  // gives an empty string.
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// The writer for lua_dump appends each piece to the std::string passed as data; returning 0 tells
// lua_dump to go on.
int AppendDump(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

// The line of a load error ("path:12: message" -> 12, and the message alone).
int ErrorLine(std::string& message, const std::string& path) {
  // With path "a.lua" and message "a.lua:12: unexpected symbol", at is 6, line is 12 and the
  // message becomes "unexpected symbol".
  const std::string prefix = path + ":";
  size_t at = message.rfind(prefix, 0) == 0 ? prefix.size() : std::string::npos;
  if (at == std::string::npos) {
    // The chunk name may be shortened ("...name.txt:12:"): take the first ":N:".
    for (size_t colon = message.find(':'); colon != std::string::npos; colon = message.find(':', colon + 1)) {
      size_t end = colon + 1;
      while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
      if (end > colon + 1 && end < message.size() && message[end] == ':') {
        at = colon + 1;
        break;
      }
    }
    if (at == std::string::npos) return 0;
  }
  const int line = std::atoi(message.c_str() + at);
  const size_t colon = message.find(':', at);
  // The message is cut only when a positive line was read. With the path prefix but no digits,
  // atoi gives 0 and the message stays whole.
  if (line > 0 && colon != std::string::npos) message = TrimMessage(message.substr(colon + 1));
  return line;
}

bool IsUtf8Text(std::string_view line, bool& nonAscii) {
  nonAscii = false;
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // The lead byte gives the sequence length (1 to 4). A continuation byte, or a byte of 0xF8 and
    // above, as a lead gives 0 and the line fails.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the line's end fails too. A pure ASCII line passes with nonAscii
    // false.
    if (len == 0 || i + len > line.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    if (len > 1) nonAscii = true;
    i += len;
  }
  return true;
}

// The names a table of the reference state holds (the module star, string, ...).
std::set<std::string> TableNames(lua_State* L, const std::string& global) {
  std::set<std::string> names;
  // The guard removes the pushed table and any leftover key on return, including the early return
  // for a non-table.
  StackGuard guard(L);
  lua_getglobal(L, global.c_str());
  if (!lua_istable(L, -1)) return names;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // Only string keys are collected, so numeric array keys are skipped. lua_tostring leaves a
    // string key as it is, which keeps lua_next working.
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  return names;
}

}  // namespace

std::vector<ScriptFinding> CheckScriptText(const std::string& text, TextEncoding encoding) {
  std::vector<ScriptFinding> findings;
  const std::string codepage = "GBK";
  const bool utf8CodePage = encoding == TextEncoding::kUtf8;
  int number = 0;
  // With pos <= size, a text ending in a newline gives one more, empty line, and an empty text is
  // checked as one empty line. Line numbers therefore count lines from 1.
  for (size_t pos = 0; pos <= text.size();) {
    size_t eol = text.find('\n', pos);
    const std::string_view line = std::string_view(text).substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    ++number;
    bool nonAscii = false;
    const bool utf8 = IsUtf8Text(line, nonAscii);
    // A file saved as UTF-8 is the usual mistake: name it as such.
    if (nonAscii && utf8 && !utf8CodePage) {
      findings.push_back({false, number, "UTF-8 text, but scripts are read in the code page " + codepage +
                                             " (save the file in " + codepage +
                                             ", or say encoding=\"utf-8\" in its catalogue entry)"});
    } else if (utf8CodePage) {
      if (!IsValidUtf8(line)) findings.push_back({false, number, "text that is not valid UTF-8"});
    } else if (Utf8ToGbk(GbkToUtf8(line)) != line) {
      findings.push_back({false, number, "text that is not valid in the code page " + codepage});
    }
    if (eol == std::string::npos) break;
    pos = eol + 1;
  }
  return findings;
}

std::vector<ScriptFinding> CheckScriptFile(const std::string& path, lua_State* reference, TextEncoding encoding) {
  std::vector<ScriptFinding> findings;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    findings.push_back({true, 0, "the file cannot be read"});
    return findings;
  }
  // A precompiled chunk begins with the first byte of LUA_SIGNATURE; its bytes are not checked as
  // text lines.
  const bool precompiled = !bytes.empty() && bytes[0] == LUA_SIGNATURE[0];
  if (!precompiled) findings = CheckScriptText(bytes, encoding);

  // Load (not run) in a state of its own, and read what the compiled chunk does.
  lua_State* L = luaL_newstate();
  if (!L) {
    findings.push_back({true, 0, "not enough memory"});
    return findings;
  }
  std::string dump;
  // When the load fails, dump stays empty and the function returns after the load finding.
  // lua_dump dumps the loaded function at the top of the stack.
  if (LoadScriptFile(L, path) != 0) {
    const char* raw = lua_tostring(L, -1);
    // Lua's error message is in the script's bytes, so it is made UTF-8 before the line is split
    // off.
    std::string message = FromScriptEncoding(raw ? raw : "", encoding);
    const int line = ErrorLine(message, path);
    findings.push_back({true, line, "does not load: " + message});
  } else if (lua_dump(L, AppendDump, &dump) != 0) {
    findings.push_back({true, 0, "the compiled chunk cannot be read"});
  }
  // The state can be closed here because the dump was already appended into the string.
  lua_close(L);
  if (dump.empty()) return findings;

  std::vector<ChunkAccess> accesses;
  std::string error;
  if (!ReadChunkAccesses(dump, accesses, error)) {
    findings.push_back({true, 0, error});
    return findings;
  }

  std::set<std::string> defined;           // globals the script sets
  std::map<std::string, std::set<std::string>> fieldsSet;  // fields it sets on globals' tables
  bool dynamic = false;
  // This first pass gathers every global the script sets anywhere, so a read placed before its
  // definition in the file is not reported.
  for (const ChunkAccess& a : accesses) {
    if (a.kind == ChunkAccess::kGlobalWrite) defined.insert(a.name);
    if (a.kind == ChunkAccess::kFieldWrite) fieldsSet[a.table].insert(a.name);
    // dynamic marks scripts that may make globals the reader cannot name. Such a script's calls of
    // undefined names are reported as warnings rather than errors.
    if (a.kind == ChunkAccess::kDynamicGlobals) dynamic = true;
    if ((a.kind == ChunkAccess::kGlobalCall) &&
        (a.name == "setfenv" || a.name == "module" || a.name == "rawset" || a.name == "loadstring"))
      dynamic = true;
  }
  // known holds every string key of the reference state's _G, the globals the program defines.
  const std::set<std::string> known = TableNames(reference, "_G");

  std::set<std::pair<int, std::string>> called;
  for (const ChunkAccess& a : accesses)
    if (a.kind == ChunkAccess::kGlobalCall) called.insert({a.line, a.name});
  std::set<std::pair<int, std::string>> reported;
  std::map<std::string, std::set<std::string>> tableFields;
  for (const ChunkAccess& a : accesses) {
    if (a.kind == ChunkAccess::kGlobalRead && !known.count(a.name) && !defined.count(a.name)) {
      if (!reported.insert({a.line, a.name}).second) continue;
      // A read that is also called on the same line is reported as a call: an error unless
      // dynamic.
      if (called.count({a.line, a.name}))
        findings.push_back({!dynamic, a.line, "calls " + a.name + ", which neither the program nor the script defines"});
      else
        findings.push_back({false, a.line, "reads the global " + a.name + ", which nothing defines"});
    } else if (a.kind == ChunkAccess::kFieldRead) {
      // Only the program's own tables are known whole: star and the libraries.
      if (defined.count(a.table) || !known.count(a.table)) continue;
      auto fields = tableFields.find(a.table);
      // Each table's names are read from the reference state once and kept in tableFields.
      if (fields == tableFields.end()) fields = tableFields.emplace(a.table, TableNames(reference, a.table)).first;
      // An empty set, as for a global that is not a table, judges nothing. A field the script sets
      // on that table anywhere also counts as existing.
      if (fields->second.empty() || fields->second.count(a.name) || fieldsSet[a.table].count(a.name)) continue;
      if (a.table == "_G") continue;  // _G.x reads a global: judged above when it is named
      if (!reported.insert({a.line, a.table + "." + a.name}).second) continue;
      findings.push_back({true, a.line, a.table + "." + a.name + " does not exist"});
    }
  }

  struct Needed {
    const char* name;
    bool error;
    const char* why;
  };
  const Needed needed[] = {
      {"onMatch", true, "no function onMatch: the listing never offers the script an input"},
      {"onGetAlbums", true, "no function onGetAlbums: the listing cannot ask the script for albums"},
      {"onGetPhotos", false, "no function onGetPhotos: the script's albums give no pictures"},
      {"name_cn", false, "no name_cn: the log names the matching script by it"},
  };
  // Each needed name is looked up among the globals the script writes; onMatch and onGetAlbums are
  // errors when missing, the others warnings.
  for (const Needed& n : needed)
    if (!defined.count(n.name)) findings.push_back({n.error, 0, n.why});

  // stable_sort keeps the order of findings within a line, so the line-0 findings come first, in
  // the order found.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const ScriptFinding& x, const ScriptFinding& y) { return x.line < y.line; });
  return findings;
}

}  // namespace rivadov
