// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// star: network, process and file-inspection functions.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/app_context.h"
#include "core/net_routines.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/image_header.h"
#include "platform/image_info.h"
#include "platform/process.h"
#include "core/settings.h"
#include "script/fetch_pool.h"
#include "script/lua_args.h"
#include "script/script_host.h"
#include "script/script_network.h"
#include "script/star_functions.h"

namespace rivadov::star {
namespace {

int PushStartResult(lua_State* L, bool started, int error) {
  lua_pushboolean(L, started ? 1 : 0);
  PushText(L, SystemErrorText(started ? 0 : error));
  return 2;
}

// A fetch of the script's, abandoned at once when its host interrupts it
// (nothing is lost by abandoning a page).
FetchAnswer FetchForScript(lua_State* L, FetchRequest request) {
  const ScriptHost* host = ScriptHost::Of(L);
  request.stop = host ? &host->InterruptFlag() : nullptr;
  request.app = host ? &host->App() : nullptr;
  request.encoding = ScriptEncodingOf(L);
  const std::shared_ptr<ScriptNetwork> network = ScriptNetworkOf(L);
  FetchAnswer answer = network->Fetch(request);
  // A site's wall that a person passed meanwhile: the page is asked for again.
  if (host && !answer.abandoned && host->WatchFetch(request, answer)) answer = network->Fetch(request);
  return answer;
}

// Runs a fetch function's `body`, which pushes its results, then stops an
// interrupted script there: it goes no further than the request it was waiting
// for, so it cannot take the empty answer for a page that has nothing. The
// error is raised only once the body's own objects are gone (a Lua error jumps
// over C++ destructors).
template <typename Body>
int UnlessInterrupted(lua_State* L, Body body) {
  const int results = body();
  const ScriptHost* host = ScriptHost::Of(L);
  if (host && host->Interrupted()) return luaL_error(L, "interrupted");
  return results;
}

}  // namespace

int gethtml(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    auto url = AddressArg(L, 1);
    if (!url) {
      lua_pushnil(L);
      return 1;
    }
    ScriptHost* host = ScriptHost::Of(L);
    // A page the script asked for ahead (star.prefetch) is taken as it came.
    std::optional<FetchAnswer> ahead = host ? host->TakeAhead(*url) : std::nullopt;
    if (ahead && host && !ahead->abandoned) {
      FetchRequest request = PageRequest(FetchKind::kPage, *url);
      if (host->WatchFetch(request, *ahead)) ahead.reset();  // a wall a person passed: asked for again
    }
    const FetchAnswer answer = ahead ? std::move(*ahead) : FetchForScript(L, PageRequest(FetchKind::kPage, *url));
    // The script gets the empty text either way; the user learns why.
    if (!answer.ok && !answer.abandoned && host) {
      if (answer.status != 0 && answer.error.empty())
        host->ReportPageFailure("page answered " + std::to_string(answer.status) + ": " + *url);
      else
        host->ReportPageFailure("page could not be read: " + *url + " (" +
                                (answer.error.empty() ? std::string("no answer") : answer.error) + ")");
    }
    PushRawText(L, answer.body);
    return 1;
  });
}

// Pages at once of one host: the picture transfers' limit (`maxtransfers`),
// one at a time when a pause between transfers is asked for.
int PagesAtOnce(const ScriptHost* host) {
  if (!host) return 1;
  const Settings& config = host->App().Config();
  if (config.PauseMilliseconds() > 0) return 1;
  return std::max(1, static_cast<int>(config.TransfersAtOnce()));
}

// The addresses of the list at `index`, entries 1..n (an entry that is no
// address is none).
std::vector<std::optional<std::string>> AddressList(lua_State* L, int index) {
  std::vector<std::optional<std::string>> urls;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, index, i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    urls.push_back(AddressArg(L, lua_gettop(L)));
    lua_pop(L, 1);
  }
  return urls;
}

// Fetches every address of `urls` with its routine, at most the per-host
// limit at once on the host's fetch threads; an address that is none gets
// the empty answer.
std::vector<FetchAnswer> FetchAll(lua_State* L, FetchKind kind, const std::vector<std::optional<std::string>>& urls,
                                  std::vector<FetchRequest>& requests) {
  ScriptHost* host = ScriptHost::Of(L);
  const std::shared_ptr<ScriptNetwork> network = ScriptNetworkOf(L);
  requests.assign(urls.size(), FetchRequest());
  std::vector<FetchAnswer> answers(urls.size());
  std::vector<std::function<void()>> jobs;
  for (size_t i = 0; i < urls.size(); ++i) {
    if (!urls[i]) continue;
    FetchRequest& request = requests[i];
    request = PageRequest(kind, *urls[i]);
    request.stop = host ? &host->InterruptFlag() : nullptr;
    request.app = host ? &host->App() : nullptr;
    request.encoding = ScriptEncodingOf(L);
    jobs.push_back([&network, &request, &answer = answers[i]] { answer = network->Fetch(request); });
  }
  if (host) host->Fetchers().RunAll(std::move(jobs), PagesAtOnce(host));
  else for (std::function<void()>& job : jobs) job();
  return answers;
}

int gethtmls(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    if (lua_type(L, 1) != LUA_TTABLE) {
      lua_pushnil(L);
      return 1;
    }
    const std::vector<std::optional<std::string>> urls = AddressList(L, 1);
    ScriptHost* host = ScriptHost::Of(L);
    const std::shared_ptr<ScriptNetwork> network = ScriptNetworkOf(L);
    std::vector<FetchRequest> requests;
    std::vector<FetchAnswer> answers = FetchAll(L, FetchKind::kPage, urls, requests);
    lua_createtable(L, static_cast<int>(urls.size()), 0);
    for (size_t i = 0; i < urls.size(); ++i) {
      FetchAnswer& answer = answers[i];
      if (urls[i] && host && !host->Interrupted()) {
        // A site's wall that a person passed meanwhile: that page is asked for again.
        if (!answer.abandoned && host->WatchFetch(requests[i], answer)) answer = network->Fetch(requests[i]);
        if (!answer.ok && !answer.abandoned) {
          if (answer.status != 0 && answer.error.empty())
            host->ReportPageFailure("page answered " + std::to_string(answer.status) + ": " + *urls[i]);
          else
            host->ReportPageFailure("page could not be read: " + *urls[i] + " (" +
                                    (answer.error.empty() ? std::string("no answer") : answer.error) + ")");
        }
      }
      PushRawText(L, answer.body);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
  });
}

int gethtmlex(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    auto url = AddressArg(L, 1);
    if (!url) {
      lua_pushnil(L);
      return 1;
    }
    FetchRequest request = PageRequest(FetchKind::kDirectPage, *url);
    request.referer = AddressArg(L, 2);
    PushRawText(L, FetchForScript(L, std::move(request)).body);
    return 1;
  });
}

int urldownload2str(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    auto url = AddressArg(L, 1);
    if (!url) {
      lua_pushnil(L);
      return 1;
    }
    PushRawText(L, FetchForScript(L, PageRequest(FetchKind::kCacheDownload, *url)).body);
    return 1;
  });
}

int openurl(lua_State* L) {
  std::string url = AddressArg(L, 1).value_or(std::string());
  if (url.empty()) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const int show = NumberArg(L, 2).value_or(1);
  // Only a state of a program starts programs: its reaper waits for them.
  ScriptHost* host = ScriptHost::Of(L);
  lua_pushboolean(L, host && OpenAddress(host->App(), url, show) > 32 ? 1 : 0);
  return 1;
}

int sendhttpdata(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    // The headers and the body are sent as the script gave them.
    const std::string server = AddressArg(L, 1).value_or(std::string());
    const std::string path = AddressArg(L, 2).value_or(std::string());
    const std::string headers = RawTextArg(L, 3).value_or(std::string());
    const std::string body = RawTextArg(L, 4).value_or(std::string());
    const int verb = NumberArg(L, 5).value_or(0);
    // Only the boolean false turns inflating off; nil, numbers and strings keep it on.
    const bool inflate = !(lua_type(L, 6) == LUA_TBOOLEAN && !lua_toboolean(L, 6));
    const FetchAnswer answer = FetchForScript(L, HttpDataRequest(server, path, headers, body, verb, inflate));
    PushRawText(L, answer.body);
    PushRawText(L, answer.setCookie);
    return 2;
  });
}

int exec(lua_State* L) {
  if (lua_gettop(L) == 0) return PushStartResult(L, false, EINVAL);
  const std::string commandLine = TextArg(L, 1).value_or(std::string());
  ScriptHost* host = ScriptHost::Of(L);
  if (!host) return PushStartResult(L, false, EPERM);
  SpawnResult spawned = StartDetachedProcess(SplitCommandLine(commandLine), host->App().Children());
  return PushStartResult(L, spawned.started, spawned.error);
}

int runbat(lua_State* L) {
  const std::string text = TextArg(L, 1).value_or(std::string());
  std::optional<std::string> folder = TextArg(L, 2);
  if (folder && folder->empty()) folder.reset();
  const int timeout = NumberArg(L, 3).value_or(-1);
  // A stopped script does not wait for its batch any longer.
  ScriptHost* host = ScriptHost::Of(L);
  lua_pushboolean(L, host && RunBatch(host->App(), text, folder, timeout, &host->InterruptFlag()) ? 1 : 0);
  return 1;
}

int getfilesize(lua_State* L) {
  std::uint64_t size = 0;
  // A named pipe cannot hold the script up: it is no regular file.
  if (auto path = TextArg(L, 1); path && !path->empty()) size = RegularFileSize(*path).value_or(0);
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

// The size of a picture on the web from its first bytes, without fetching the
// rest of it: what a script compares renditions of one picture by.
int getimagesizeurl(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    HeaderSize size;
    if (auto url = AddressArg(L, 1)) {
      const FetchAnswer answer = FetchForScript(L, PageRequest(FetchKind::kPictureHead, *url));
      if (answer.ok) size = ImageSizeFromHeader(answer.body, answer.body.size() < kPictureHeadBytes);
    }
    const bool known = size.state == HeaderSize::kKnown;
    lua_pushnumber(L, known ? size.width : -1);
    lua_pushnumber(L, known ? size.height : -1);
    return 2;
  });
}

// A page rendered in the browser engine by the page renderer, for a gallery
// that the page builds with script: the rendered document's markup and the
// addresses of the picture and data requests the page made; nil and the reason
// when it could not be rendered.
int renderpage(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    auto url = AddressArg(L, 1);
    if (!url) {
      lua_pushnil(L);
      PushText(L, "no address");
      return 2;
    }
    const FetchAnswer answer = FetchForScript(L, PageRequest(FetchKind::kRenderPage, *url));
    ScriptHost* host = ScriptHost::Of(L);
    QJsonObject rendered;
    if (answer.ok) {
      const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body));
      if (document.isObject() && document.object().value("ok").toBool()) rendered = document.object();
    }
    if (rendered.isEmpty()) {
      const std::string why = !answer.error.empty() ? answer.error
                              : answer.ok           ? std::string("the renderer's answer cannot be read")
                                                    : std::string("no answer");
      if (host && !answer.abandoned) host->ReportPageFailure("could not render in the browser engine: " + *url + " (" + why + ")");
      lua_pushnil(L);
      PushText(L, why);
      return 2;
    }
    const QJsonArray requests = rendered.value("requests").toArray();
    if (host)
      host->App().LogText("log_rendered_in_browser", "rendered in the browser engine: %s (%d picture and data requests)",
                          {*url, static_cast<std::int64_t>(requests.size())});
    PushText(L, rendered.value("html").toString().toStdString());
    lua_createtable(L, requests.size(), 0);
    // stack: html, requests
    int n = 0;
    for (const QJsonValue& request : requests) {
      const std::string address = request.toString().toStdString();
      if (address.empty()) continue;
      PushText(L, address);
      lua_rawseti(L, -2, ++n);
    }
    return 2;
  });
}

// Starts fetching the pages of a list of addresses on the host's fetch
// threads and returns at once; star.gethtml of one of them takes its answer.
int prefetch(lua_State* L) {
  ScriptHost* host = ScriptHost::Of(L);
  if (lua_type(L, 1) != LUA_TTABLE || !host) return 0;
  for (const std::optional<std::string>& url : AddressList(L, 1)) {
    if (!url) continue;
    FetchRequest request = PageRequest(FetchKind::kPage, *url);
    request.stop = &host->InterruptFlag();
    request.app = &host->App();
    request.encoding = ScriptEncodingOf(L);
    host->FetchAhead(request, PagesAtOnce(host));
  }
  return 0;
}

// The sizes of several pictures on the web from their first bytes, fetched
// at once within the per-host limit: a list of widths and one of heights (-1
// where the bytes do not tell).
int getimagesizeurls(lua_State* L) {
  return UnlessInterrupted(L, [L] {
    if (lua_type(L, 1) != LUA_TTABLE) {
      lua_pushnil(L);
      return 1;
    }
    const std::vector<std::optional<std::string>> urls = AddressList(L, 1);
    std::vector<FetchRequest> requests;
    const std::vector<FetchAnswer> answers = FetchAll(L, FetchKind::kPictureHead, urls, requests);
    lua_createtable(L, static_cast<int>(urls.size()), 0);
    lua_createtable(L, static_cast<int>(urls.size()), 0);
    for (size_t i = 0; i < urls.size(); ++i) {
      HeaderSize size;
      if (answers[i].ok) size = ImageSizeFromHeader(answers[i].body, answers[i].body.size() < kPictureHeadBytes);
      const bool known = size.state == HeaderSize::kKnown;
      lua_pushnumber(L, known ? size.width : -1);
      lua_rawseti(L, -3, static_cast<int>(i + 1));
      lua_pushnumber(L, known ? size.height : -1);
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 2;
  });
}

}  // namespace rivadov::star
