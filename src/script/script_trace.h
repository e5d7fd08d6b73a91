// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The trace of a script's calls into the program: every function of `star` and
// every global the owner registers reports its name, arguments, duration and
// result, so a script author sees what the script asked and what it got.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace rivadov {

struct ScriptCallTrace {
  std::string function;   // "star.gethtml", "AddOneAlbum"
  std::string arguments;  // each as Lua would write it, texts quoted and cut to 80 characters
  double milliseconds = 0;
  int results = 0;              // values returned
  std::size_t resultBytes = 0;  // bytes of the texts among them
  bool raised = false;          // the call raised a Lua error (text in `error`)
  std::string error;
};
using ScriptTraceSink = std::function<void(const ScriptCallTrace&)>;

// One line (no line break):
//   star.gethtml("http://shop.example/") 12.5 ms -> 1 value, 5120 bytes
std::string FormatTraceLine(const ScriptCallTrace& call);

// A text argument is cut after this many characters.
inline constexpr std::size_t kTraceArgumentChars = 80;
// The argument list of a call as the trace shows it (values 1 to n of the stack).
std::string DescribeArguments(lua_State* L, int n);

// Pushes a table of the state's global functions (name -> function).
void GlobalFunctionsSnapshot(lua_State* L);
// Wraps, for the trace, each function of the global table `star` and each global
// C function that is not the same as in the snapshot at `snapshot` (the ones
// added or replaced since). Each call then goes to `report(context, call)`.
using TraceReport = void (*)(void* context, const ScriptCallTrace& call);
void WrapForTrace(lua_State* L, int snapshot, TraceReport report, void* context);

}  // namespace rivadov
