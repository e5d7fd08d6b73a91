// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The script host: a Lua state for site scripts and the calls into their entry
// functions.
//
// The state is rebuilt for every script tried. Several threads may call in (the
// listing worker, the download worker, the window thread for the end hooks, a
// job that a script started from a hook): every call into the state is
// exclusive, a second caller waits until the first has left. Every call is
// protected, leaves the stack as it found it, and hands a failure to the owner's
// failure handler instead of raising it.
//
// The host knows nothing of what runs the scripts: the owner (the engine) gives
// it its program (the log, the texts, the box, the children's reaper, the
// cancel flag of page requests), the functions that register its own globals in
// every new state, and decides where failures are shown. A host function finds
// its owner from its Lua state: ScriptHost::Of(L)->Owner().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "script/chunk_cache.h"
#include "script/fetch_pool.h"
#include "script/script_network.h"
#include "script/script_trace.h"

struct lua_State;

namespace rivadov {

class AppContext;
class ScriptNetwork;
struct FetchRequest;
struct FetchAnswer;

// Which call failed, so that the owner can show each kind its own way.
enum class ScriptFailure {
  kOpen,      // the state could not be built or the file failed to load or run
  kEntry,     // onMatch or onGetAlbums raised
  kPictures,  // onGetPhotos or OnOneAlbumFetchEnd raised
  kEndHook,   // OnGetAlbumEnd or OnAlbumsDownEnd raised
  kPage,      // a page a script asked for could not be read (the script goes on)
};

// Gets the failure and its text: "脚本错误：" + error for kOpen, the language
// text "tip_script_error" + error for kEndHook, the error itself otherwise (for
// kPage: "page answered 404: ADDRESS" or "page could not be read: ADDRESS (why)").
using ScriptFailureHandler = std::function<void(ScriptFailure, const std::string& text)>;
// Registers the owner's globals in a fresh state (after the libraries and the
// module `star`). Runs in protected mode: it may raise a Lua error.
using ScriptGlobalsRegistrar = void (*)(lua_State*);

class ScriptHost {
 public:
  // `app` is the program whose log, texts and box the scripts use; `owner` is
  // whatever the registered globals need to find (the engine). Without a
  // handler, failures go to the log.
  explicit ScriptHost(AppContext& app, void* owner = nullptr, ScriptGlobalsRegistrar registrar = nullptr,
                      ScriptFailureHandler onFailure = nullptr);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Replaces the state with a fresh one holding the standard libraries, the
  // module `star` and the owner's globals, then runs the file at `path`
  // when given. A load or run failure is a kOpen failure; the state keeps what
  // the chunk defined before the error. Returns whether the file loaded and ran
  // (true without a path). `encoding` is the script's own (its catalogue entry
  // says; GBK unless it says UTF-8): its strings cross the boundary in it.
  bool OpenSiteScript(const std::optional<std::string>& path, TextEncoding encoding = TextEncoding::kGbk);
  // The encoding of the script the state holds.
  TextEncoding Encoding() const { return encoding_.load(); }

  // onMatch(input, params, "2019"): true when the result is neither nil nor false.
  // A missing onMatch, or no state, does not match.
  bool CallMatch(const std::string& input, const std::string& params);
  // onGetAlbums(input, params, 1009). Empties the next-page address and the page
  // source first.
  void CallGetAlbums(const std::string& input, const std::string& params);
  // onGetPhotos(albumNumber).
  void CallGetPhotos(int albumNumber);
  // OnOneAlbumFetchEnd(albumNumber, albumFolder, nil): true when the job must stop.
  bool CallOneAlbumFetchEnd(int albumNumber, const std::string& albumFolder);
  void CallGetAlbumEnd();
  void CallAlbumsDownEnd();

  // A global of the current state as text (empty unless a string or number).
  std::string GetScriptGlobalText(const std::string& name);

  bool HasState() const;
  // The raw state, for host functions and tests; null before the first open.
  // Only for the thread inside a call, or one holding Lock().
  lua_State* State() const { return state_; }
  void CloseState();

  // Keeps other threads out of the state while the holder makes several calls
  // that belong together (open a script, ask it, call its entry). The holder may
  // call in itself.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(callMutex_); }

  // Stops the script under way from any thread: it raises "interrupted" at its
  // next instructions, and so does every later call until ClearInterrupt. The
  // host functions that wait (page requests, star.sleep) give up at once and
  // raise it themselves. Failures of interrupted calls are not reported.
  void Interrupt();
  void ClearInterrupt();
  bool Interrupted() const { return interrupted_.load(); }
  // The flag that Interrupt sets, for the requests a script makes to watch.
  const std::atomic<bool>& InterruptFlag() const { return interrupted_; }
  // Waits `duration` on the calling thread, or less when Interrupt comes first;
  // false when interrupted.
  bool SleepUnlessInterrupted(std::chrono::milliseconds duration);
  // Hands a kPage failure to the owner (nothing while interrupted).
  void ReportPageFailure(const std::string& text);
  // The last page failure since it was last taken (a listing that finds no
  // album names it as the reason); empty when none.
  std::string TakeLastPageFailure();

  // The host whose state `L` is (also inside coroutines); null for a state that
  // no host built.
  static ScriptHost* Of(lua_State* L);
  AppContext& App() const { return app_; }
  void* Owner() const { return owner_; }
  // The compiled forms of the script files this host loaded.
  ChunkCache& Chunks() { return chunks_; }

  // The network the fetch functions of this host's states use: recording or
  // replaying for a run that asks for it; null (the default) fetches live.
  // Takes effect at once, also for a state already built.
  void SetNetwork(std::shared_ptr<ScriptNetwork> network);
  // The network set, or the live one.
  std::shared_ptr<ScriptNetwork> Network() const;
  // The threads that fetch several pages at once (star.gethtmls); they keep
  // their connections between calls.
  FetchPool& Fetchers() { return fetchers_; }
  // Pages asked for ahead (star.prefetch): the fetch starts on the fetch
  // threads; TakeAhead hands its answer over once, waiting for it while it is
  // under way (null when the address was not asked for ahead). Forgotten when
  // a new script state is built.
  void FetchAhead(const FetchRequest& request, int atOnce);
  std::optional<FetchAnswer> TakeAhead(const std::string& address);

  // Told of the answer of each fetch a script makes (the owner looks for a
  // site's wall there and may wait while a person passes it); true when the
  // fetch is to be made once more. Set before the first script runs.
  using FetchWatcher = std::function<bool(const FetchRequest& request, const FetchAnswer& answer)>;
  void SetFetchWatcher(FetchWatcher watcher) { fetchWatcher_ = std::move(watcher); }
  bool WatchFetch(const FetchRequest& request, const FetchAnswer& answer) const {
    return fetchWatcher_ && fetchWatcher_(request, answer);
  }

  // Reports every call a script makes into the program (the functions of
  // `star` and the owner's globals) to `sink`, on the calling thread. States
  // built while a sink is set report; an empty sink stops the reports.
  void SetTraceSink(ScriptTraceSink sink);

  // Hands one traced call to the sink, when one is set.
  void ReportTrace(const ScriptCallTrace& call);

  // The running job's texts, shared with the window (the "script error" box
  // quotes the input) and with the script functions that change them.
  std::string InputText() const;
  void SetInputText(const std::string& text);
  std::string ParamText() const;
  void SetParamText(const std::string& text);
  // Filled by page script in the embedded browser, read by scripts.
  std::string NextPageUrl() const;
  void SetNextPageUrl(const std::string& text);
  std::string PageSource() const;
  void SetPageSource(const std::string& text);

 private:
  // Calls the global `name` with `nargs` arguments already pushed above it.
  enum class Missing { kSkip, kCall };
  struct CallResult {
    bool called = false;
    bool ok = false;
    bool truthy = false;
    std::string error;
  };
  template <typename PushArgs>
  CallResult CallEntry(const char* name, Missing missing, int nresults, PushArgs pushArgs);
  void Fail(ScriptFailure kind, const std::string& text);
  static int SetUpState(lua_State* L);

  AppContext& app_;
  void* owner_;
  ScriptGlobalsRegistrar registrar_;
  ScriptFailureHandler onFailure_;
  ChunkCache chunks_;
  lua_State* state_ = nullptr;
  mutable std::recursive_mutex callMutex_;  // held by the thread inside the state
  std::atomic<bool> interrupted_{false};
  std::atomic<TextEncoding> encoding_{TextEncoding::kGbk};
  FetchWatcher fetchWatcher_;
  std::mutex sleepMutex_;  // pairs with sleepWake_, so that no Interrupt is missed
  std::condition_variable sleepWake_;
  mutable std::mutex textMutex_;
  std::string input_, params_, nextPageUrl_, pageSource_, lastPageFailure_;
  mutable std::mutex servicesMutex_;  // the network and the trace sink
  std::shared_ptr<ScriptNetwork> network_;
  const std::shared_ptr<ScriptNetwork> live_;
  std::shared_ptr<const ScriptTraceSink> traceSink_;
  struct AheadPage {
    FetchRequest request;
    FetchAnswer answer;
    bool done = false;
  };
  std::mutex aheadMutex_;
  std::condition_variable aheadDone_;
  std::map<std::string, std::shared_ptr<AheadPage>> ahead_;
  FetchPool fetchers_;  // last: its threads end before anything they might use
};

// Loads a script file the way the standard file loader does (a first line
// starting with "#" is skipped, precompiled chunks are accepted), reading it
// through the path layer. With a cache, an unchanged file is loaded from
// its compiled form. Leaves the chunk or an error text on the stack.
int LoadScriptFile(lua_State* L, const std::string& path, ChunkCache* cache = nullptr);

}  // namespace rivadov
