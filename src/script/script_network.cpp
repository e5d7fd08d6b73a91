// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_network.h"

#include "core/net_routines.h"
#include "script/script_host.h"

namespace rivadov {
namespace {

const char* const kKindNames[] = {"gethtml", "gethtmlex", "urldownload2str", "sendhttpdata"};

class LiveScriptNetwork : public ScriptNetwork {
 public:
  FetchAnswer Fetch(const FetchRequest& request) override {
    FetchAnswer answer;
    FetchNotes notes;
    switch (request.kind) {
      case FetchKind::kPage:
        answer.ok = FetchPage(request.address, answer.body, nullptr, nullptr, &notes, request.stop);
        break;
      case FetchKind::kDirectPage:
        answer.body = FetchPageDirect(request.address, request.referer, &notes, request.stop);
        answer.ok = notes.status == 200;
        break;
      case FetchKind::kCacheDownload:
        answer.ok = CacheDownload(request.address, answer.body, &notes, request.stop);
        break;
      case FetchKind::kHttpData: {
        HttpDataResult result =
            SendHttpData(request.server, request.path, request.headers, request.body, request.verb, request.inflate, &notes,
                         request.stop);
        answer.ok = notes.status == 200;
        answer.body = std::move(result.body);
        answer.setCookie = std::move(result.setCookie);
        break;
      }
    }
    answer.status = notes.status;
    answer.cookiesSet = std::move(notes.cookiesSet);
    answer.abandoned = notes.abandoned;
    answer.error = std::move(notes.error);
    return answer;
  }
};

}  // namespace

const char* FetchKindName(FetchKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::optional<FetchKind> FetchKindFromName(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == kKindNames[i]) return static_cast<FetchKind>(i);
  return std::nullopt;
}

FetchRequest PageRequest(FetchKind kind, const std::string& url) {
  FetchRequest request;
  request.kind = kind;
  request.address = url;
  return request;
}

FetchRequest HttpDataRequest(const std::string& server, const std::string& path, const std::string& headers,
                             const std::string& body, int verb, bool inflate) {
  FetchRequest request;
  request.kind = FetchKind::kHttpData;
  request.method = HttpDataMethod(verb);
  request.address = HttpDataAddress(server, path);
  request.body = body;
  request.server = server;
  request.path = path;
  request.headers = headers;
  request.verb = verb;
  request.inflate = inflate;
  return request;
}

ScriptNetwork& LiveNetwork() {
  static LiveScriptNetwork* network = new LiveScriptNetwork;  // stateless; workers may fetch until the end
  return *network;
}

std::shared_ptr<ScriptNetwork> ScriptNetworkOf(lua_State* L) {
  if (ScriptHost* host = ScriptHost::Of(L)) {
    if (std::shared_ptr<ScriptNetwork> network = host->Network()) return network;
  }
  // Not owned: the live network lives until the process ends.
  return std::shared_ptr<ScriptNetwork>(std::shared_ptr<ScriptNetwork>(), &LiveNetwork());
}

}  // namespace rivadov
