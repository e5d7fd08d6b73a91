// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The check of a site script without running it: does it load, does it
// define what the listing calls, does it call functions that exist, is its
// text in its encoding.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace rivadov {

struct ScriptFinding {
  bool error = false;  // an error makes the script unusable; a warning may be meant
  int line = 0;        // 0: the file as a whole
  std::string text;
};

// Checks the script file at `path`. `reference` is a fresh state with
// every function the program gives scripts (the module star and the host's
// globals) and no script: what exists is read from it. Findings come in line
// order; errors:
//  - the file does not load (a syntax error, with its line);
//  - no onMatch or no onGetAlbums (the listing needs both);
//  - a call of a global that neither the program nor the script defines;
//  - a field of star (or of a standard library table) that does not exist;
// warnings:
//  - no onGetPhotos (its albums give no pictures) or no name_cn;
//  - a global read that nothing defines (not called);
//  - a line whose text is not valid in the script's encoding, or is UTF-8
//    in a GBK script.
// A script that sets globals through setfenv, module, rawset or _G[expression]
// hides what it defines: unknown globals are then only warnings.
std::vector<ScriptFinding> CheckScriptFile(const std::string& path, lua_State* reference,
                                           TextEncoding encoding = TextEncoding::kGbk);

// The lines of `text` that are not valid in the script's encoding, or that
// are UTF-8 text in a GBK script (1-based).
std::vector<ScriptFinding> CheckScriptText(const std::string& text, TextEncoding encoding = TextEncoding::kGbk);

}  // namespace rivadov
