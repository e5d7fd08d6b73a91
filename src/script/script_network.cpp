// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_network.h"

#include "core/net_routines.h"
#include "core/page_render_run.h"
#include "script/script_host.h"

namespace rivadov {
namespace {

// The names are in FetchKind order: a kind's numeric value is its index here, so a new kind needs
// its name at the same position.
const char* const kKindNames[] = {"gethtml", "gethtmlex", "urldownload2str", "sendhttpdata", "getimagesizeurl", "renderpage"};
constexpr int kKindCount = static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]);

// Fetches for real through the net routines. Control passes each routine the request's program,
// its stop flag and its encoding.
class LiveScriptNetwork : public ScriptNetwork {
  static FetchControl Control(const FetchRequest& request) {
    return FetchControl{request.app, request.stop, request.encoding};
  }

 public:
  FetchAnswer Fetch(const FetchRequest& request) override {
    FetchAnswer answer;
    FetchNotes notes;
    switch (request.kind) {
      case FetchKind::kPage:
        // For these kinds, ok is whatever the routine returns.
        answer.ok = FetchPage(request.address, answer.body, nullptr, nullptr, &notes, Control(request));
        break;
      case FetchKind::kDirectPage:
        answer.body = FetchPageDirect(request.address, request.referer, &notes, Control(request));
        // For direct pages and HTTP data, ok means exactly status 200; any other status, redirects
        // included, counts as not ok.
        answer.ok = notes.status == 200;
        break;
      case FetchKind::kCacheDownload:
        answer.ok = CacheDownload(request.address, answer.body, &notes, Control(request));
        break;
      case FetchKind::kPictureHead:
        answer.ok = FetchPictureHead(request.address, answer.body, &notes, Control(request));
        break;
      case FetchKind::kRenderPage:
        answer.ok = RenderPage(request.address, answer.body, &notes, Control(request));
        break;
      case FetchKind::kHttpData: {
        HttpDataResult result =
            SendHttpData(request.server, request.path, request.headers, request.body, request.verb, request.inflate, &notes,
                         Control(request));
        answer.ok = notes.status == 200;
        answer.body = std::move(result.body);
        answer.setCookie = std::move(result.setCookie);
        break;
      }
    }
    // The notes each routine filled are copied into the answer whatever the kind.
    answer.status = notes.status;
    answer.cookiesSet = std::move(notes.cookiesSet);
    answer.abandoned = notes.abandoned;
    answer.error = std::move(notes.error);
    answer.effectiveUrl = std::move(notes.effectiveUrl);
    answer.location = std::move(notes.location);
    answer.errorHead = std::move(notes.errorHead);
    return answer;
  }
};

}  // namespace

// There is no range check: the kind must be one of those in kKindNames.
const char* FetchKindName(FetchKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::optional<FetchKind> FetchKindFromName(std::string_view name) {
  // A linear search over the names: "renderpage" gives static_cast<FetchKind>(5), and an unknown
  // name gives nullopt.
  for (int i = 0; i < kKindCount; ++i)
    if (name == kKindNames[i]) return static_cast<FetchKind>(i);
  return std::nullopt;
}

// Only kind and address are set; every other field keeps its default.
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
  // The method and address are derived from the verb, server and path, while the live Fetch sends
  // the raw server, path, headers, body, verb and inflate flag.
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

std::shared_ptr<ScriptNetwork> MakeLiveNetwork() { return std::make_shared<LiveScriptNetwork>(); }

std::shared_ptr<ScriptNetwork> ScriptNetworkOf(lua_State* L) {
  // A state no host built fetches through a fresh live network.
  if (ScriptHost* host = ScriptHost::Of(L)) return host->Network();
  return MakeLiveNetwork();
}

}  // namespace rivadov
