// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the site scripts' fetch functions and the web: gethtml,
// gethtmlex, urldownload2str, sendhttpdata, getimagesizeurl and renderpage (and the route lookup of
// getroute, a page fetch too) ask a ScriptNetwork instead of the web client.
//
// The live network fetches; a recording one hands each fetch on and keeps the
// request with its answer in an AnswerStore (a folder now, the run journal
// later); a replaying one answers from what a store kept, without the network.
// A script host owns the network its states use (ScriptHost::SetNetwork); a
// state that no host built fetches live.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace rivadov {

class AppContext;

// The fetch routines scripts reach; each answers differently (character set
// conversion, cookies, schemes), so a recorded answer belongs to its routine.
// kRenderPage is the page renderer's answer (core/page_render_run.h), whose
// body is its one line of ASCII JSON.
enum class FetchKind { kPage, kDirectPage, kCacheDownload, kHttpData, kPictureHead, kRenderPage };

// "gethtml", "gethtmlex", "urldownload2str", "sendhttpdata", "getimagesizeurl", "renderpage": the script function
// that stands for the routine.
const char* FetchKindName(FetchKind kind);
std::optional<FetchKind> FetchKindFromName(std::string_view name);

struct FetchRequest {
  FetchKind kind = FetchKind::kPage;
  // The key of a recorded answer: routine, method, address and request body.
  std::string method = "GET";
  std::string address;  // as the script gave it; sendhttpdata: http://server/path
  std::string body;     // sendhttpdata's request body
  // What else the routine needs; not part of the key.
  std::optional<std::string> referer;  // gethtmlex
  std::string server, path, headers;   // sendhttpdata
  int verb = 0;                        // sendhttpdata
  bool inflate = true;                 // sendhttpdata
  // The encoding of the script that fetches: the answer's text is in it.
  TextEncoding encoding = TextEncoding::kGbk;
  // When set, the fetch is abandoned at once (the script's host interrupted it).
  const std::atomic<bool>* stop = nullptr;
  // The program of the script that fetches: its log hears of an answer a cap
  // ended, and its cancel flag abandons the fetch.
  AppContext* app = nullptr;

  bool SameKey(const FetchRequest& other) const {
    return kind == other.kind && method == other.method && address == other.address && body == other.body;
  }
};

// The requests of the four functions, as the scripts make them.
FetchRequest PageRequest(FetchKind kind, const std::string& url);
FetchRequest HttpDataRequest(const std::string& server, const std::string& path, const std::string& headers,
                             const std::string& body, int verb, bool inflate);

struct FetchAnswer {
  bool ok = false;        // the routine reported success
  long status = 0;        // the HTTP status (0 when none came); for the reader of a recording
  std::string body;       // the text the script gets (in its encoding), empty on failure
  std::string setCookie;  // sendhttpdata's second result
  // The Set-Cookie values of the answer, which the shared jar stored.
  std::vector<std::string> cookiesSet;
  bool abandoned = false;  // a cancel flag (or the request's stop) ended it
  std::string error;       // why no whole answer came (empty when one did)
  // For the check for a site's wall: the address after redirects, the
  // Location of a redirect not followed, the start of an error answer's body.
  std::string effectiveUrl, location, errorHead;
};

class ScriptNetwork {
 public:
  virtual ~ScriptNetwork() = default;
  // Called on the script's thread; may be called from several threads at once.
  virtual FetchAnswer Fetch(const FetchRequest& request) = 0;
};

// The web itself, through the network routines.
std::shared_ptr<ScriptNetwork> MakeLiveNetwork();

// The network of the host that built this state (a live one when none).
// Holding the result keeps it alive while a fetch runs, even when the host is
// given another meanwhile.
std::shared_ptr<ScriptNetwork> ScriptNetworkOf(lua_State* L);

}  // namespace rivadov
