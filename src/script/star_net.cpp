// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// star: network, process and file-inspection functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "app/net_routines.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/image_info.h"
#include "platform/process.h"
#include "script/lua_args.h"
#include "script/script_network.h"
#include "script/star_functions.h"

namespace rivadov::star {
namespace {

int PushStartResult(lua_State* L, bool started, int error) {
  lua_pushboolean(L, started ? 1 : 0);
  PushText(L, Utf8ToAnsi(SystemErrorText(started ? 0 : error)));
  return 2;
}

}  // namespace

int gethtml(lua_State* L) {
  auto url = TextArg(L, 1);
  if (!url) {
    lua_pushnil(L);
    return 1;
  }
  PushText(L, ScriptNetworkOf(L)->Fetch(PageRequest(FetchKind::kPage, *url)).body);
  return 1;
}

int gethtmlex(lua_State* L) {
  auto url = TextArg(L, 1);
  if (!url) {
    lua_pushnil(L);
    return 1;
  }
  FetchRequest request = PageRequest(FetchKind::kDirectPage, *url);
  request.referer = TextArg(L, 2);
  PushText(L, ScriptNetworkOf(L)->Fetch(request).body);
  return 1;
}

int urldownload2str(lua_State* L) {
  auto url = TextArg(L, 1);
  if (!url) {
    lua_pushnil(L);
    return 1;
  }
  PushText(L, ScriptNetworkOf(L)->Fetch(PageRequest(FetchKind::kCacheDownload, *url)).body);
  return 1;
}

int openurl(lua_State* L) {
  std::string url = TextArg(L, 1).value_or(std::string());
  if (url.empty()) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const int show = NumberArg(L, 2).value_or(1);
  lua_pushboolean(L, OpenAddress(url, show) > 32 ? 1 : 0);
  return 1;
}

int sendhttpdata(lua_State* L) {
  const std::string server = TextArg(L, 1).value_or(std::string());
  const std::string path = TextArg(L, 2).value_or(std::string());
  const std::string headers = TextArg(L, 3).value_or(std::string());
  const std::string body = TextArg(L, 4).value_or(std::string());
  const int verb = NumberArg(L, 5).value_or(0);
  // Only the boolean false turns inflating off; nil, numbers and strings keep it on.
  const bool inflate = !(lua_type(L, 6) == LUA_TBOOLEAN && !lua_toboolean(L, 6));
  const FetchAnswer answer = ScriptNetworkOf(L)->Fetch(HttpDataRequest(server, path, headers, body, verb, inflate));
  PushText(L, answer.body);
  PushText(L, answer.setCookie);
  return 2;
}

int exec(lua_State* L) {
  if (lua_gettop(L) == 0) return PushStartResult(L, false, EINVAL);
  const std::string commandLine = TextArg(L, 1).value_or(std::string());
  SpawnResult spawned = StartDetachedProcess(SplitCommandLine(AnsiToUtf8(commandLine)));
  return PushStartResult(L, spawned.started, spawned.error);
}

int runbat(lua_State* L) {
  const std::string text = TextArg(L, 1).value_or(std::string());
  std::optional<std::string> folder = TextArg(L, 2);
  if (folder && folder->empty()) folder.reset();
  const int timeout = NumberArg(L, 3).value_or(-1);
  lua_pushboolean(L, RunBatch(text, folder, timeout) ? 1 : 0);
  return 1;
}

int getfilesize(lua_State* L) {
  std::uint64_t size = 0;
  if (auto path = TextArg(L, 1); path && !path->empty()) {
    // Non-blocking, so that a named pipe cannot hold the script up.
    int fd = ::open(NativePath(*path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
      ::close(fd);
    }
  }
  lua_pushnumber(L, static_cast<lua_Number>(size & 0xFFFFFFFFu));
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int32_t>(size >> 32)));
  return 2;
}

int getimagesize(lua_State* L) {
  std::optional<std::pair<int, int>> size;
  if (auto path = TextArg(L, 1)) size = ReadImageSize(*path);
  lua_pushnumber(L, size ? size->first : -1);
  lua_pushnumber(L, size ? size->second : -1);
  return 2;
}

}  // namespace rivadov::star
