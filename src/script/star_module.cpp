// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/star_module.h"

#include "script/star_functions.h"

namespace rivadov {
namespace {

// The table order is part of the script contract.
const luaL_Reg kStarFunctions[] = {
    {"msgbox", star::msgbox},
    {"log", star::log},
    {"md5", star::md5},
    {"trim", star::trim},
    {"utf8s2ms", star::utf8s2ms},
    {"startswith", star::startswith},
    {"reversefind", star::reversefind},
    {"unescapeunicode", star::unescapeunicode},
    {"filterinvalidfilename", star::filterinvalidfilename},
    {"unescapexml", star::unescapexml},
    {"encodeurlutf8", star::encodeurlutf8},
    {"encodeurlgbk", star::encodeurlgbk},
    {"getfilesize", star::getfilesize},
    {"getimagesize", star::getimagesize},
    {"getimagesizeurl", star::getimagesizeurl},
    {"gethtml", star::gethtml},
    {"gethtmlex", star::gethtmlex},
    {"urldownload2str", star::urldownload2str},
    {"openurl", star::openurl},
    {"sendhttpdata", star::sendhttpdata},
    {"exec", star::exec},
    {"run", star::exec},
    {"runbat", star::runbat},
    {"createprocess", star::exec},
    {"open", star::exec},
    {"sleep", star::sleep},
    {"getcurrenttime", star::getcurrenttime},
    // Added after the original table: appended, so that the order above stays.
    {"gethtmls", star::gethtmls},
    {"getimagesizeurls", star::getimagesizeurls},
    {"prefetch", star::prefetch},
    {"renderpage", star::renderpage},
    {nullptr, nullptr},
};

}  // namespace

// Hands out the static table itself, whose end is marked by the null entry where luaL_register
// stops reading; exec stands behind four names (exec, run, createprocess, open), so those four
// aliases share one C function and behave alike.
const luaL_Reg* StarFunctions() { return kStarFunctions; }

}  // namespace rivadov

// The name follows Lua's luaopen_ convention, so the module can be opened by name as well as
// registered directly.
extern "C" int luaopen_star(lua_State* L) {
  // Under Lua 5.1 rules, a `star` table already in package.loaded or the globals is reused and
  // filled rather than replaced; the table is left on the stack, which is the one result returned.
  luaL_register(L, "star", rivadov::StarFunctions());
  return 1;
}
