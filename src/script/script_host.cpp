// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_host.h"

#include <lua.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/app_context.h"
#include "core/product.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "script/lua_args.h"
#include "script/script_network.h"
#include "script/star_module.h"

namespace rivadov {
namespace {

// Holds the whole source or compiled text for one lua_load; the pointed-to string must outlive the
// load, since Lua reads straight from its buffer.
struct ChunkReader {
  const std::string* bytes;
  bool done = false;
};

// Lua calls this reader until it gets null or a zero size. The first call hands over the entire
// buffer, and every later call ends the chunk, so one read covers the file.
const char* ReadChunk(lua_State*, void* data, size_t* size) {
  auto* reader = static_cast<ChunkReader*>(data);
  if (reader->done) {
    *size = 0;
    return nullptr;
  }
  reader->done = true;
  *size = reader->bytes->size();
  return reader->bytes->data();
}

// Writer for lua_dump, which calls it once per piece of the compiled chunk. Each piece is appended
// to the std::string, and returning 0 lets the dump go on.
int AppendDump(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

// The registry key of the host that built a state, and how often the script
// looks at the host's interrupt flag: a count hook every this many instructions
// (a cost too small to measure).
char g_hostKey;
constexpr int kInterruptCheckInstructions = 1000;

// False for a state no host built, because Of finds no registry entry there, so the hook never
// stops such a state.
bool IsInterrupted(lua_State* L) {
  const ScriptHost* host = ScriptHost::Of(L);
  return host && host->Interrupted();
}

// luaL_error jumps out of the hook into the running script, so a stop takes effect within at most
// kInterruptCheckInstructions instructions after Interrupt.
void InterruptHook(lua_State* L, lua_Debug*) {
  if (IsInterrupted(L)) luaL_error(L, "interrupted");
}

// pcall, xpcall and coroutine.resume catch errors: once interrupted they pass
// the stop on instead of letting the script carry on.
int PassInterruptOn(lua_State* L) {
  // The original catcher is put below the caller's arguments and called with all of them, so it
  // behaves as before and every result it gives is returned.
  lua_pushvalue(L, lua_upvalueindex(1));  // the library's own function
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  // The original may have caught the "interrupted" error and returned false; raising again here
  // makes the stop reach the outermost call.
  if (IsInterrupted(L)) return luaL_error(L, "interrupted");
  return lua_gettop(L);
}

// Replaces table[name] by a closure that keeps the original as its upvalue. When the field is not
// a function, nothing is changed.
void WrapCatcher(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcclosure(L, PassInterruptOn, 1);
  // The pushed closure shifts a stack-relative index by one, so -1 becomes -2. Pseudo-indices such
  // as LUA_GLOBALSINDEX (below LUA_REGISTRYINDEX) and positive indices stay as given.
  lua_setfield(L, table < 0 && table > LUA_REGISTRYINDEX ? table - 1 : table, name);
}

// Turns the untyped pointer given to WrapForTrace back into the host that receives the trace.
void TraceReporter(void* host, const ScriptCallTrace& call) { static_cast<ScriptHost*>(host)->ReportTrace(call); }

}  // namespace

// Opens the libraries and registers the owner's functions; run under lua_cpcall
// (with the host as its argument) so that an allocation failure is an error,
// not a panic.
int ScriptHost::SetUpState(lua_State* L) {
  // lua_cpcall passes its argument as the only stack value, a light userdata.
  auto* host = static_cast<ScriptHost*>(lua_touserdata(L, 1));
  luaL_openlibs(L);
  // luaopen_star is called through the Lua stack, as a library opener expects to be.
  lua_pushcfunction(L, luaopen_star);
  lua_call(L, 0, 0);
  // The sink is copied under servicesMutex_ once, so the snapshot and the wrapping below agree
  // even if SetTraceSink runs meanwhile.
  std::shared_ptr<const ScriptTraceSink> trace;
  {
    std::lock_guard lock(host->servicesMutex_);
    trace = host->traceSink_;
  }
  // The functions a trace reports: the module's, and the globals the owner adds
  // or replaces (print); the libraries' own are left alone.
  if (trace) GlobalFunctionsSnapshot(L);  // stack: snapshot
  // The registrar runs with the snapshot on top, so it has to leave the stack balanced:
  // WrapForTrace reads the snapshot at -1.
  if (host->registrar_) host->registrar_(L);
  if (trace) {
    WrapForTrace(L, -1, TraceReporter, host);
    lua_pop(L, 1);
  }
  // The host is keyed by the address of g_hostKey, a light userdata no other registry user can
  // produce. The registry is shared by every coroutine of the state, so Of works inside them too.
  lua_pushlightuserdata(L, &g_hostKey);
  lua_pushlightuserdata(L, host);
  lua_rawset(L, LUA_REGISTRYINDEX);
  WrapCatcher(L, LUA_GLOBALSINDEX, "pcall");
  WrapCatcher(L, LUA_GLOBALSINDEX, "xpcall");
  lua_getglobal(L, "coroutine");
  if (lua_istable(L, -1)) WrapCatcher(L, -1, "resume");
  lua_pop(L, 1);
  // The hook is installed last, so an Interrupt during setup cannot abort the libraries or the
  // registrar halfway.
  lua_sethook(L, InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
  return 0;
}

int LoadScriptFile(lua_State* L, const std::string& path, ChunkCache* cache) {
  // The "@" prefix makes Lua report errors as "path:line:" rather than quoting the source.
  const std::string chunkName = "@" + path;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    lua_pushfstring(L, "cannot open %s: %s", path.c_str(), std::strerror(errno));
    return LUA_ERRFILE;
  }
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool readError = std::ferror(f) != 0;
  // errno is saved before fclose, which may change it.
  const int readErrno = errno;
  std::fclose(f);
  if (readError) {
    lua_pushfstring(L, "cannot read %s: %s", path.c_str(), std::strerror(readErrno));
    return LUA_ERRFILE;
  }
  // As the standard loader: a first line starting with '#' is skipped (its line
  // break kept, so line numbers stay right); a precompiled chunk may follow it.
  if (!bytes.empty() && bytes[0] == '#') {
    size_t eol = bytes.find('\n');
    if (eol == std::string::npos) bytes.clear();
    else if (eol + 1 < bytes.size() && bytes[eol + 1] == LUA_SIGNATURE[0]) bytes.erase(0, eol + 1);
    else bytes.erase(0, eol);
  }
  // The cache is asked with both the chunk name and the current source bytes.
  std::optional<std::string> compiled = cache ? cache->Find(chunkName, bytes) : std::nullopt;
  if (compiled) {
    ChunkReader reader{&*compiled};
    if (lua_load(L, ReadChunk, &reader, chunkName.c_str()) == 0) return 0;
    // A compiled form that does not load leaves its error message on the stack; it is popped
    // before the source is tried.
    lua_pop(L, 1);  // fall back to the source
  }
  ChunkReader reader{&bytes};
  int rc = lua_load(L, ReadChunk, &reader, chunkName.c_str());
  // Only source that compiled is stored. A file that is itself precompiled, starting with the
  // signature, is not dumped again.
  if (cache && rc == 0 && (bytes.empty() || bytes[0] != LUA_SIGNATURE[0])) {
    std::string dumped;
    // lua_dump leaves the loaded function on the stack. A failed dump only skips the cache; the
    // returned load result is unchanged.
    if (lua_dump(L, AppendDump, &dumped) == 0) cache->Store(chunkName, bytes, std::move(dumped));
  }
  return rc;
}

ScriptHost::ScriptHost(AppContext& app, void* owner, ScriptGlobalsRegistrar registrar, ScriptFailureHandler onFailure)
    : app_(app), owner_(owner), registrar_(registrar), onFailure_(std::move(onFailure)), live_(MakeLiveNetwork()) {}

// While interrupted, the flag silences every kind of failure, since the error is the stop itself.
void ScriptHost::Fail(ScriptFailure kind, const std::string& text) {
  if (interrupted_) return;  // the user stopped it: nothing failed
  if (onFailure_) onFailure_(kind, text);
  else app_.WriteLog(text);
}

ScriptHost::~ScriptHost() { CloseState(); }

bool ScriptHost::HasState() const {
  std::lock_guard lock(callMutex_);
  return state_ != nullptr;
}

// callMutex_ is recursive, so OpenSiteScript can call this while already holding it.
void ScriptHost::CloseState() {
  std::lock_guard lock(callMutex_);
  if (state_) lua_close(state_);
  state_ = nullptr;
}

ScriptHost* ScriptHost::Of(lua_State* L) {
  lua_pushlightuserdata(L, &g_hostKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // When no host was registered, the rawget yields nil and lua_touserdata gives null.
  auto* host = static_cast<ScriptHost*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return host;
}

void ScriptHost::Interrupt() {
  {
    // The flag is set under sleepMutex_ so that a sleeper between testing the predicate and
    // starting to wait cannot miss this notify.
    std::lock_guard lock(sleepMutex_);
    interrupted_ = true;
  }
  sleepWake_.notify_all();
}

// No notify is needed: sleepers only wake for a true flag.
void ScriptHost::ClearInterrupt() { interrupted_ = false; }

bool ScriptHost::SleepUnlessInterrupted(std::chrono::milliseconds duration) {
  std::unique_lock lock(sleepMutex_);
  // wait_for returns the predicate's last value. For a 500 ms sleep with no Interrupt, the
  // predicate is false at the timeout and the function returns true; an Interrupt at any point
  // returns false at once.
  return !sleepWake_.wait_for(lock, duration, [this] { return interrupted_.load(); });
}

void ScriptHost::ReportPageFailure(const std::string& text) {
  if (interrupted_) return;
  {
    std::lock_guard lock(textMutex_);
    lastPageFailure_ = text;
  }
  Fail(ScriptFailure::kPage, text);
}

// Swapping leaves the stored text empty, so each failure is taken only once.
std::string ScriptHost::TakeLastPageFailure() {
  std::lock_guard lock(textMutex_);
  std::string text;
  text.swap(lastPageFailure_);
  return text;
}

void ScriptHost::FetchAhead(const FetchRequest& request, int atOnce) {
  auto page = std::make_shared<AheadPage>();
  page->request = request;
  {
    std::lock_guard lock(aheadMutex_);
    // The first request for an address wins. A later one, even with a different body or headers,
    // is dropped until the answer is taken.
    if (ahead_.count(request.address)) return;  // asked for already
    ahead_[request.address] = page;
  }
  // The job holds the page and the network: a new state may forget the page
  // meanwhile, or another network be set.
  fetchers_.Post(
      [this, page, network = Network()] {
        FetchAnswer answer = network->Fetch(page->request);
        std::lock_guard lock(aheadMutex_);
        // The answer is written under aheadMutex_, the mutex TakeAhead's wait uses, so the waiter
        // sees done and answer together.
        page->answer = std::move(answer);
        page->done = true;
        aheadDone_.notify_all();
      },
      atOnce);
}

std::optional<FetchAnswer> ScriptHost::TakeAhead(const std::string& address) {
  std::unique_lock lock(aheadMutex_);
  auto it = ahead_.find(address);
  if (it == ahead_.end()) return std::nullopt;
  const std::shared_ptr<AheadPage> page = it->second;
  // Erasing before waiting makes a second TakeAhead for the same address return nullopt instead of
  // waiting too.
  ahead_.erase(it);
  // An interrupt abandons the fetch (its request stops on the host's flag).
  aheadDone_.wait(lock, [&page] { return page->done; });
  return std::move(page->answer);
}

bool ScriptHost::OpenSiteScript(const std::optional<std::string>& path, TextEncoding encoding) {
  // The lock is held through the whole rebuild, so no entry call sees a half-built state.
  std::lock_guard lock(callMutex_);
  CloseState();
  {
    std::lock_guard aheadLock(aheadMutex_);
    // Jobs still running keep their own page pointers; their answers are simply never taken.
    ahead_.clear();
  }
  encoding_ = encoding;
  state_ = luaL_newstate();
  if (!state_) {
    Fail(ScriptFailure::kOpen, "脚本错误：" "not enough memory");
    return false;
  }
  lua_State* L = state_;
  // Any error during setup, from an allocation or from the registrar, comes back here as a message
  // on the stack.
  if (lua_cpcall(L, SetUpState, this) != 0) {
    std::string error = ValueText(L, -1);
    lua_settop(L, 0);
    Fail(ScriptFailure::kOpen, "脚本错误：" + error);
    return false;
  }
  lua_settop(L, 0);
  if (!path) return true;

  int rc = LoadScriptFile(L, *path, &chunks_);
  if (rc == 0) rc = lua_pcall(L, 0, LUA_MULTRET, 0);
  // After a failure state_ stays open, keeping whatever the chunk defined before it raised.
  if (rc != 0) {
    std::string error = ValueText(L, -1);
    lua_settop(L, 0);
    Fail(ScriptFailure::kOpen, "脚本错误：" + error);
    return false;
  }
  lua_settop(L, 0);
  return true;
}

template <typename PushArgs>
ScriptHost::CallResult ScriptHost::CallEntry(const char* name, Missing missing, int nresults, PushArgs pushArgs) {
  std::lock_guard lock(callMutex_);
  CallResult result;
  // Without a state, called stays false, so callers report nothing.
  if (!state_) return result;
  if (interrupted_) {  // a stopped script is not entered again: the call fails quietly
    result.called = true;
    result.error = "interrupted";
    return result;
  }
  lua_State* L = state_;
  StackGuard guard(L);
  lua_getglobal(L, name);  // stack: entry
  // With kSkip, a global that is not a function means no call. With kCall, the pcall goes ahead,
  // and a missing entry becomes a reported "attempt to call" failure.
  if (missing == Missing::kSkip && !lua_isfunction(L, -1)) return result;
  const int nargs = pushArgs(L);  // stack: entry, args...
  result.called = true;
  if (lua_pcall(L, nargs, nresults, 0) != 0) {  // stack: error
    result.error = ValueText(L, -1);
    return result;
  }
  result.ok = true;
  // pcall adjusts the results to exactly nresults, so the first one sits at -nresults. Anything
  // but nil or false counts as true.
  if (nresults > 0) result.truthy = lua_toboolean(L, -nresults) != 0;
  return result;
}

bool ScriptHost::CallMatch(const std::string& input, const std::string& params) {
  CallResult r = CallEntry("onMatch", Missing::kSkip, 1, [&](lua_State* L) {
    PushText(L, input);
    PushText(L, params);
    lua_pushstring(L, product::kVersionText);
    return 3;
  });
  if (r.called && !r.ok) Fail(ScriptFailure::kEntry, r.error);
  return r.ok && r.truthy;
}

void ScriptHost::CallGetAlbums(const std::string& input, const std::string& params) {
  // Both are emptied before the call, so a script never reads the previous job's next-page address
  // or source.
  SetNextPageUrl({});
  SetPageSource({});
  CallResult r = CallEntry("onGetAlbums", Missing::kCall, 1, [&](lua_State* L) {
    PushText(L, input);
    PushText(L, params);
    lua_pushnumber(L, product::kVersionCode);
    return 3;
  });
  if (r.called && !r.ok) Fail(ScriptFailure::kEntry, r.error);
}

void ScriptHost::CallGetPhotos(int albumNumber) {
  CallResult r = CallEntry("onGetPhotos", Missing::kCall, 0, [&](lua_State* L) {
    lua_pushnumber(L, albumNumber);
    return 1;
  });
  if (r.called && !r.ok) Fail(ScriptFailure::kPictures, r.error);
}

bool ScriptHost::CallOneAlbumFetchEnd(int albumNumber, const std::string& albumFolder) {
  CallResult r = CallEntry("OnOneAlbumFetchEnd", Missing::kSkip, 1, [&](lua_State* L) {
    lua_pushnumber(L, albumNumber);
    PushText(L, albumFolder);
    lua_pushnil(L);
    return 3;
  });
  // A missing hook, or no state, means "go on".
  if (!r.called) return false;
  if (!r.ok) {
    Fail(ScriptFailure::kPictures, r.error);
    // A hook that raises also stops the job.
    return true;
  }
  return r.truthy;
}

void ScriptHost::CallGetAlbumEnd() {
  CallResult r = CallEntry("OnGetAlbumEnd", Missing::kSkip, 0, [](lua_State*) { return 0; });
  // Both end hooks prefix the language text "tip_script_error" to the error.
  if (r.called && !r.ok) Fail(ScriptFailure::kEndHook, app_.GetLangText("tip_script_error") + r.error);
}

void ScriptHost::CallAlbumsDownEnd() {
  CallResult r = CallEntry("OnAlbumsDownEnd", Missing::kSkip, 0, [](lua_State*) { return 0; });
  if (r.called && !r.ok) Fail(ScriptFailure::kEndHook, app_.GetLangText("tip_script_error") + r.error);
}

std::string ScriptHost::GetScriptGlobalText(const std::string& name) {
  std::lock_guard lock(callMutex_);
  if (!state_) return {};
  StackGuard guard(state_);
  lua_getglobal(state_, name.c_str());
  return ValueText(state_, -1);
}

void ScriptHost::SetNetwork(std::shared_ptr<ScriptNetwork> network) {
  std::lock_guard lock(servicesMutex_);
  network_ = std::move(network);
}

std::shared_ptr<ScriptNetwork> ScriptHost::Network() const {
  std::lock_guard lock(servicesMutex_);
  // Without a network set, the live one made in the constructor serves.
  return network_ ? network_ : live_;
}

void ScriptHost::SetTraceSink(ScriptTraceSink sink) {
  std::lock_guard lock(servicesMutex_);
  // An empty function is stored as null, so SetUpState and ReportTrace can skip tracing with a
  // pointer test.
  traceSink_ = sink ? std::make_shared<const ScriptTraceSink>(std::move(sink)) : nullptr;
}

void ScriptHost::ReportTrace(const ScriptCallTrace& call) {
  std::shared_ptr<const ScriptTraceSink> sink;
  {
    std::lock_guard lock(servicesMutex_);
    sink = traceSink_;
  }
  // The sink runs outside servicesMutex_ on the copied pointer, so it may itself call SetTraceSink
  // without deadlock.
  if (sink) (*sink)(call);
}

std::string ScriptHost::InputText() const {
  std::lock_guard lock(textMutex_);
  return input_;
}
void ScriptHost::SetInputText(const std::string& text) {
  std::lock_guard lock(textMutex_);
  input_ = text;
}
std::string ScriptHost::ParamText() const {
  std::lock_guard lock(textMutex_);
  return params_;
}
void ScriptHost::SetParamText(const std::string& text) {
  std::lock_guard lock(textMutex_);
  params_ = text;
}
std::string ScriptHost::NextPageUrl() const {
  std::lock_guard lock(textMutex_);
  return nextPageUrl_;
}
void ScriptHost::SetNextPageUrl(const std::string& text) {
  std::lock_guard lock(textMutex_);
  nextPageUrl_ = text;
}
std::string ScriptHost::PageSource() const {
  std::lock_guard lock(textMutex_);
  return pageSource_;
}
void ScriptHost::SetPageSource(const std::string& text) {
  std::lock_guard lock(textMutex_);
  pageSource_ = text;
}

}  // namespace rivadov
