// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// star: text, encoding, message, file-writing and clock functions.
#include <chrono>
#include <ctime>
#include <thread>

#include "core/app_context.h"
#include "core/text_helpers.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "script/lua_args.h"
#include "script/script_host.h"
#include "script/star_functions.h"

namespace rivadov::star {
namespace {

// The folder of the running site script: the source name of the outermost active
// function, without its marker character, up to and including the last separator.
std::string ScriptFolder(lua_State* L) {
  std::string source;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (lua_getinfo(L, "S", &ar) && ar.source) source = ar.source;
  }
  std::string folder = source.empty() ? std::string() : source.substr(1);
  for (size_t i = 0; i < folder.size(); i += CharLength(folder, i))
    if (folder[i] == '\\') folder[i] = kPathSeparator;  // a trail byte 0x5C is no separator
  if (!folder.empty() && folder.back() == kPathSeparator) folder.pop_back();
  if (auto slash = ReverseFindChar(folder, kPathSeparator)) folder.erase(*slash + 1);
  return folder;
}

}  // namespace

int msgbox(lua_State* L) {
  const BoxArguments box = ReadBoxArguments(L);
  const auto type = static_cast<unsigned>(box.type);
  // The box of the script's program; a state of none answers the default button.
  ScriptHost* host = ScriptHost::Of(L);
  lua_pushnumber(L, host ? host->App().ShowBox(box.text, box.caption, type) : DefaultBoxResult(type));
  return 1;
}

int log(lua_State* L) {
  std::string text;
  if (lua_gettop(L) >= 1) {
    if (lua_isnil(L, 1)) text = "nil";
    else text = RawTextArg(L, 1).value_or(std::string());  // the file gets the script's own bytes
  }
  std::string name = TrimText(TextArg(L, 2).value_or(std::string()));
  const bool append = FlagArg(L, 3);

  std::string path;
  if (name.empty()) path = ScriptFolder(L) + "log.txt";
  else if (IsAbsolutePath(name)) path = name;
  else path = ScriptFolder(L) + name;

  lua_pushboolean(L, WriteFileInPlace(path, text, append) ? 1 : 0);
  return 1;
}

int md5(lua_State* L) {
  auto text = RawTextArg(L, 1);
  if (!text) return 0;
  PushText(L, Md5Hex(*text));
  return 1;
}

int trim(lua_State* L) {
  PushRawText(L, TrimText(RawTextArg(L, 1).value_or(std::string()), ScriptEncodingOf(L)));
  return 1;
}

int utf8s2ms(lua_State* L) {
  auto text = RawTextArg(L, 1);
  if (!text) {
    lua_pushnil(L);
    return 1;
  }
  // UTF-8 to the script's own encoding: a UTF-8 script gets its text back,
  // with U+FFFD for each byte that is not UTF-8.
  PushRawText(L, ScriptEncodingOf(L) == TextEncoding::kGbk ? Utf8ToGbk(*text) : ToValidUtf8(*text));
  return 1;
}

int startswith(lua_State* L) {
  std::string text = RawTextArg(L, 1).value_or(std::string());
  std::string prefix = RawTextArg(L, 2).value_or(std::string());
  if (prefix.empty() || FindText(text, prefix, 0, ScriptEncodingOf(L)) == std::optional<std::size_t>(0))
    PushRawText(L, text);
  else PushRawText(L, prefix + text);
  return 1;
}

int reversefind(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  auto ch = RawTextArg(L, 2);
  if (!ch || ch->empty()) return 0;
  auto pos = ReverseFindChar(RawTextArg(L, 1).value_or(std::string()), (*ch)[0], ScriptEncodingOf(L));
  if (!pos) return 0;
  lua_pushnumber(L, static_cast<lua_Number>(*pos + 1));
  return 1;
}

int unescapeunicode(lua_State* L) {
  PushRawText(L, UnescapeUnicode(RawTextArg(L, 1).value_or(std::string()), ScriptEncodingOf(L)));
  return 1;
}

int filterinvalidfilename(lua_State* L) {
  PushRawText(L, FilterInvalidFileName(RawTextArg(L, 1).value_or(std::string()), ScriptEncodingOf(L)));
  return 1;
}

int unescapexml(lua_State* L) {
  PushRawText(L, UnescapeXml(RawTextArg(L, 1).value_or(std::string())));
  return 1;
}

int encodeurlutf8(lua_State* L) {
  auto text = RawTextArg(L, 1);
  if (!text) {
    lua_pushnil(L);
    return 1;
  }
  PushRawText(L, EncodeUrlUtf8(*text, ScriptEncodingOf(L)));
  return 1;
}

int encodeurlgbk(lua_State* L) {
  auto text = RawTextArg(L, 1);
  if (!text) {
    lua_pushnil(L);
    return 1;
  }
  // Always the GBK bytes of the text, whatever the script's encoding.
  PushRawText(L, EncodeUrlGbk(ScriptEncodingOf(L) == TextEncoding::kUtf8 ? Utf8ToGbk(*text) : *text));
  return 1;
}

int sleep(lua_State* L) {
  auto ms = NumberArg(L, 1);
  // A negative duration sleeps 0 (the platform would read it as "almost forever").
  if (!ms || *ms <= 0) return 0;
  ScriptHost* host = ScriptHost::Of(L);
  if (!host) {
    std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    return 0;
  }
  // A stopped script does not sleep on.
  if (!host->SleepUnlessInterrupted(std::chrono::milliseconds(*ms))) return luaL_error(L, "interrupted");
  return 0;
}

int getcurrenttime(lua_State* L) {
  const std::int32_t mode = NumberArg(L, 1).value_or(0);
  using namespace std::chrono;
  const std::int64_t milliseconds = duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t seconds = milliseconds / 1000;
  if (mode == 0) {
    const std::optional<std::tm> time = LocalTime(static_cast<std::time_t>(seconds));
    if (!time) {
      const lua_Number failed[7] = {0, 0, 0, -1, -1, -1, 0};
      for (lua_Number v : failed) lua_pushnumber(L, v);
      return 7;
    }
    const std::tm& local = *time;
    lua_pushnumber(L, local.tm_year + 1900);
    lua_pushnumber(L, local.tm_mon + 1);
    lua_pushnumber(L, local.tm_mday);
    lua_pushnumber(L, local.tm_hour);
    lua_pushnumber(L, local.tm_min);
    lua_pushnumber(L, local.tm_sec);
    lua_pushnumber(L, local.tm_wday + 1);
    return 7;
  }
  if (mode == 1) {
    lua_pushnumber(L, static_cast<lua_Number>(seconds));
    return 1;
  }
  if (mode == 2) {
    lua_pushnumber(L, static_cast<lua_Number>(seconds) * 1000 + static_cast<lua_Number>(milliseconds % 1000));
    return 1;
  }
  return 0;
}

}  // namespace rivadov::star
