// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The C functions behind the module table `star`. Each follows the argument
// conventions of lua_args.h and never raises a Lua error for bad arguments.
#pragma once

#include <lua.hpp>

namespace rivadov::star {

// Text, encoding, message, file-writing and clock functions.
int msgbox(lua_State* L);
int log(lua_State* L);
int md5(lua_State* L);
int trim(lua_State* L);
int utf8s2ms(lua_State* L);
int startswith(lua_State* L);
int reversefind(lua_State* L);
int unescapeunicode(lua_State* L);
int filterinvalidfilename(lua_State* L);
int unescapexml(lua_State* L);
int encodeurlutf8(lua_State* L);
int encodeurlgbk(lua_State* L);
int sleep(lua_State* L);
int getcurrenttime(lua_State* L);

// Network, process and file-inspection functions. exec is also registered as
// run, createprocess and open.
int getfilesize(lua_State* L);
int getimagesize(lua_State* L);
int getimagesizeurl(lua_State* L);
int renderpage(lua_State* L);
// getimagesizeurls({address, ...}): the widths and the heights (two lists) of
// the pictures as getimagesizeurl gives them, read at once within the
// per-host limit.
int getimagesizeurls(lua_State* L);
int gethtml(lua_State* L);
// gethtmls({address, ...}): the pages of the addresses as gethtml gives them,
// in a list of the same order, fetched at once within the per-host limit.
int gethtmls(lua_State* L);
// prefetch({address, ...}): starts fetching the pages in the background,
// within the per-host limit; star.gethtml of one of them takes its page
// (waiting for it while it is under way). Returns nothing.
int prefetch(lua_State* L);
int gethtmlex(lua_State* L);
int urldownload2str(lua_State* L);
int openurl(lua_State* L);
int sendhttpdata(lua_State* L);
int exec(lua_State* L);
int runbat(lua_State* L);

}  // namespace rivadov::star
