// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/host_globals.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/language_packs.h"
#include "core/net_routines.h"
#include "core/product.h"
#include "core/text_helpers.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "engine/report.h"
#include "engine/walls.h"
#include "core/text_format.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "script/lua_args.h"
#include "script/script_host.h"
#include "script/script_network.h"

namespace rivadov {
namespace {

using std::chrono::milliseconds;

// The arguments joined with tabs, each through the global tostring. tostring
// may raise, which jumps out of this function: every call is made before any
// C++ object exists, the results waiting on the stack.
std::string JoinedArguments(lua_State* L) {
  // The argument count n fixes the stack layout: tostring sits at n + 1 and the result for
  // argument i sits at tostring + i, which is where the second loop reads it.
  const int n = lua_gettop(L);
  // This leaves room for tostring, all n results and the two values pushed before each call.
  luaL_checkstack(L, n + 3, "too many arguments");
  lua_getglobal(L, "tostring");  // stack: args..., tostring
  const int tostring = n + 1;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    // Each call uses up the copy of tostring and the argument, and leaves one result, so the
    // results stay in argument order.
    lua_call(L, 1, 1);  // stack: args..., tostring, results...
    // A number passes because lua_tostring converts it. Any other result raises here, before the
    // line is built.
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
      luaL_error(L, "'tostring' must return a string to 'msgbox'");
  }
  // Nothing raises from here on.
  std::string line;
  // For the arguments (1, "a") the line becomes "1\ta".
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    line += lua_tostring(L, tostring + i);  // up to the first NUL
  }
  // This drops tostring and every result, so the caller's stack is back to its n arguments before
  // the text is converted.
  lua_settop(L, n);
  return FromScriptText(L, line);
}

int msgprint(lua_State* L) {
  const std::string line = JoinedArguments(L);
  // msgprint and msgtip build the same line and differ only in where it goes: the status line
  // here, a balloon in msgtip.
  ReportMessage(EngineOf(L), line, kReportStatus);
  return 0;
}

int msgtip(lua_State* L) {
  const std::string line = JoinedArguments(L);
  ReportMessage(EngineOf(L), line, kReportBalloon);
  return 0;
}

int msgbox(lua_State* L) {
  const BoxArguments box = ReadBoxArguments(L);
  Engine& engine = EngineOf(L);
  // This is the value the script gets when no box is shown.
  int result = 1;
  // Without a main window, or in batch mode, the text goes to the log and no box appears.
  if (!engine.Frame().HasMainWindow() || engine.State().batchMode) engine.WriteLog(box.text);
  else result = engine.ShowBox(box.text, box.caption, static_cast<unsigned>(box.type));
  // The script gets the result of ShowBox, or 1 when the text was logged, as a Lua number.
  lua_pushnumber(L, result);
  return 1;
}

// settitle and input act on the last argument when it is a string.
std::optional<std::string> LastStringArgument(lua_State* L) {
  const int n = lua_gettop(L);
  // Only the last argument counts. For example, settitle("a", 5) does nothing, because 5 is a
  // number, not a string.
  if (n < 1 || lua_type(L, n) != LUA_TSTRING) return std::nullopt;
  std::string text = TrimText(ValueText(L, n));
  // Text that is only whitespace counts as absent, so the callers change nothing.
  if (text.empty()) return std::nullopt;
  return text;
}

int settitle(lua_State* L) {
  if (auto text = LastStringArgument(L)) EngineOf(L).Frame().SetTitleText(*text);
  return 0;
}

int input(lua_State* L) {
  if (auto text = LastStringArgument(L)) {
    Engine& engine = EngineOf(L);
    engine.Scripts().SetInputText(*text);
    // The input is kept in two places: the script host, and the engine state, where
    // StartListingForScript reads it when a script begins a listing.
    engine.State().jobInput.Set(*text);
  }
  return 0;
}

// The window shows the box in the chosen language; without a window the box
// becomes a line of the log, which keeps its own words.
void ShowBusyBox(Engine& engine, const ReportText& text) {
  engine.ShowBox(engine.Frame().HasMainWindow() ? text.screen : text.log, "", kBoxOk);
}

int StartGetAlbum(lua_State* L) {
  Engine& engine = EngineOf(L);
  // StartListingFromScript refuses while a job runs. The script then gets no value back, only the
  // box (or the log line).
  if (!engine.AlbumView().StartListingFromScript())
    ShowBusyBox(engine, engine.TextFor("tip_job_running", "上个下载任务还没有结束!"));
  return 0;
}

int StartDownAlbum(lua_State* L) {
  Engine& engine = EngineOf(L);
  // This refusal also covers having no album to download, so the key names both cases.
  if (!engine.AlbumView().StartDownloadFromScript())
    ShowBusyBox(engine, engine.TextFor("tip_job_running_or_no_album", "上个下载任务还没有结束，或者没有相册可以下载!"));
  return 0;
}

std::optional<double> NumberValue(lua_State* L, int index) {
  // An absent argument gives nullopt. lua_isnumber also accepts numeric strings, so "12" yields
  // 12.
  if (lua_type(L, index) == LUA_TNONE || !lua_isnumber(L, index)) return std::nullopt;
  return lua_tonumber(L, index);
}

int AddOneAlbum(lua_State* L) {
  AlbumValues v;
  // The argument positions are fixed, 1 to 11. Positions 1, 6, 7, 8 and 10 are only kept, not
  // interpreted here.
  v.kept.text1 = TextArg(L, 1);
  v.name = TextArg(L, 2);
  v.address = AddressArg(L, 3);
  v.coverUrl = AddressArg(L, 4);
  v.count = NumberValue(L, 5);
  // countText is read only when argument 5 is numeric, so a count that is not a number leaves both
  // count fields empty.
  if (v.count) v.countText = TextArg(L, 5);
  v.kept.text6 = TextArg(L, 6);
  v.kept.text7 = TextArg(L, 7);
  v.kept.text8 = TextArg(L, 8);
  v.dateText = TextArg(L, 9);
  v.kept.number10 = NumberValue(L, 10);
  // Argument 11 is read only when it is a real string; a number in that position is ignored.
  if (lua_type(L, 11) == LUA_TSTRING) v.pictureKind = TextArg(L, 11);
  // The script gets 1 when AddAlbumRecord accepted the record and 0 otherwise.
  lua_pushnumber(L, AddAlbumRecord(EngineOf(L), v) ? 1 : 0);
  return 1;
}

// AddOnePhoto and AddOneImage share this layout. Argument 3 is the fallback address and argument 4
// the main one.
PhotoValues PhotoArguments(lua_State* L) {
  PhotoValues v;
  v.kept.text1 = TextArg(L, 1);
  v.name = TextArg(L, 2);
  v.fallbackUrl = AddressArg(L, 3);
  v.url = AddressArg(L, 4);
  v.dateText = TextArg(L, 5);
  v.kept.text6 = TextArg(L, 6);
  return v;
}

int AddOnePhoto(lua_State* L) {
  Engine& engine = EngineOf(L);
  // AddOnePhoto fills the engine's photo list, while AddOneImage fills its web-picture list. Both
  // always return 1 to the script.
  AddPhotoRecord(engine, engine.Photos(), PhotoArguments(L));
  lua_pushnumber(L, 1);
  return 1;
}

int AddOneImage(lua_State* L) {
  Engine& engine = EngineOf(L);
  AddPhotoRecord(engine, engine.WebPictures(), PhotoArguments(L));
  lua_pushnumber(L, 1);
  return 1;
}

int setsavepath(lua_State* L) {
  // Without a text argument the save sub-folder stays as it was.
  if (auto name = TextArg(L, 1)) EngineOf(L).State().subFolder.Set(*name);
  return 0;
}

// Asks the browser for the source (or element listing) and waits for it.
std::string RequestSource(Engine& engine, const std::optional<std::string>& selector) {
  // The selector is handed over as a pointer, null when the script gave none.
  std::optional<std::string> source = engine.Bridge().Source(engine.Browser(), selector ? &*selector : nullptr);
  if (!source) {
    // On a timeout the script gets "", the same as a page with no source.
    engine.LogText("log_browser_source_timeout", "the browser did not answer the source request in time");
    return {};
  }
  return *source;
}

int navigate(lua_State* L) {
  auto address = StringOnlyArg(L, 1);
  if (!address) return 0;
  const std::string url = TrimText(*address);
  // Arguments 2 and 3 are not read; the selector is argument 4.
  const std::optional<std::string> selector = TextArg(L, 4);
  Engine& engine = EngineOf(L);
  // Without a window the script still gets one value, "", as getsource gives.
  if (!engine.Frame().HasMainWindow()) {
    lua_pushstring(L, "");
    return 1;
  }
  // navigate passes a zero timeout, unlike navigateWaitCompleted, and then asks for the source.
  engine.Bridge().Navigate(engine.Browser(), url, milliseconds(0));
  PushText(L, RequestSource(engine, selector));
  return 1;
}

int navigateWaitCompleted(lua_State* L) {
  const std::string url = TextArg(L, 1).value_or("");
  // The timeout defaults to 5000 ms; a negative value is clamped to 0 in the Navigate call below.
  const std::int32_t timeout = NumberArg(L, 2).value_or(5000);
  Engine& engine = EngineOf(L);
  // An empty address or no window returns no value at all.
  if (url.empty() || !engine.Frame().HasMainWindow()) return 0;
  engine.Bridge().Navigate(engine.Browser(), url, milliseconds(std::max(0, timeout)));
  // The page's own scripts settle; a stopped script does not wait on.
  engine.Scripts().SleepUnlessInterrupted(milliseconds(3000));
  return 0;
}

int getcookies(lua_State* L) {
  Engine& engine = EngineOf(L);
  PushText(L, engine.Frame().HasMainWindow() ? engine.Browser().GetPageCookies() : std::string());
  return 1;
}

int getsource(lua_State* L) {
  Engine& engine = EngineOf(L);
  if (!engine.Frame().HasMainWindow()) {
    lua_pushstring(L, "");
    return 1;
  }
  PushText(L, RequestSource(engine, TextArg(L, 1)));
  return 1;
}

int runjs(lua_State* L) {
  auto code = StringOnlyArg(L, 1);
  Engine& engine = EngineOf(L);
  // Without code or without a window nothing runs and nothing is logged.
  if (!code || !engine.Frame().HasMainWindow()) return 0;
  if (!engine.Bridge().RunScript(engine.Browser(), *code))
    engine.LogText("log_browser_script_timeout", "the browser did not finish running a page script in time");
  return 0;
}

int getweburl(lua_State* L) {
  Engine& engine = EngineOf(L);
  PushText(L, engine.Frame().HasMainWindow() ? engine.Browser().GetPageUrl() : std::string());
  return 1;
}

int getwebname(lua_State* L) {
  // Scripts can test for an empty name to learn that no browser is present.
  lua_pushstring(L, EngineOf(L).Frame().HasMainWindow() ? "ie" : "");
  return 1;
}

int getNextUrlOfJs(lua_State* L) {
  PushText(L, EngineOf(L).Scripts().NextPageUrl());
  return 1;
}

int getSourceOfJs(lua_State* L) {
  PushText(L, EngineOf(L).Scripts().PageSource());
  return 1;
}

int getver(lua_State* L) {
  // Two results: the numeric version code, then the version text.
  lua_pushnumber(L, product::kVersionCode);
  lua_pushstring(L, product::kVersionText);
  return 2;
}

// The chosen language, so that a script's own texts (the guide's album) are in
// the language of the window: 1 English, 2 Simplified, 3 Traditional Chinese by
// the chosen pack's language identifier; the user's language before a pack is chosen.
int getlangid(lua_State* L) {
  const std::string id = EngineOf(L).Lang().CurrentLocalId();
  // The user's default is kept only when the id is empty. Any other id that is not listed gives 1.
  int number = DefaultLanguageForUser().number;
  if (id == "2052" || id == "4100") number = 2;
  else if (id == "1028" || id == "3076" || id == "5124") number = 3;
  else if (!id.empty()) number = 1;
  lua_pushnumber(L, number);
  return 1;
}

int getg_tk(lua_State* L) {
  // A missing text hashes the empty string, and a missing seed falls back to "5381".
  PushRawText(L, QzoneTokenHash(RawTextArg(L, 1).value_or(""), RawTextArg(L, 2).value_or("5381")));
  return 1;
}

int getroute(lua_State* L) {
  const std::string number = TextArg(L, 1).value_or("");
  const std::string& host = EngineOf(L).Options().routeHost;
  std::string answer;
  // With no route host nothing is fetched, and parsing "" yields empty p, nu and s with route 1.
  if (!host.empty()) {
    std::string base = host;
    if (base.find("://") == std::string::npos) base = "http://" + base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // A page fetch as gethtml's, so that a recording keeps it too.
    FetchRequest request = PageRequest(FetchKind::kPage, base + "/GetRoute?UIN=" + number + "&type=json&version=2");
    Engine& engine = EngineOf(L);
    // The request carries the host's interrupt flag, the engine and the state's script encoding.
    request.stop = &engine.Scripts().InterruptFlag();
    request.app = &engine;
    request.encoding = ScriptEncodingOf(L);
    answer = ScriptNetworkOf(L)->Fetch(request).body;
  }
  RouteAnswer route = ParseRouteAnswer(answer);
  // There are four results, in the order p, nu, s, route number.
  PushRawText(L, route.p);
  PushRawText(L, route.nu);
  PushRawText(L, route.s);
  lua_pushnumber(L, route.route);
  return 4;
}

// openwall(ADDRESS): the script met a wall itself; true once a person passed it.
int openwall(lua_State* L) {
  auto address = StringOnlyArg(L, 1);
  // A missing or blank address returns false without logging anything.
  if (!address || TrimText(*address).empty()) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const std::string url = TrimText(*address);
  Engine& engine = EngineOf(L);
  // Only a site's own web page is opened in the login page, never page script
  // or a local file.
  if (!IsWebAddress(url)) {
    engine.LogText("log_openwall_not_web", "openwall: not a web page's address, not opened: %s", {url});
    lua_pushboolean(L, 0);
    return 1;
  }
  // PassWall blocks until a person passes or skips the wall, or the wait is stopped.
  const bool passed = PassWall(engine, WallHostOf(url), url);
  // A script stopped while it waited goes no further.
  if (engine.Scripts().Interrupted()) return luaL_error(L, "interrupted");
  lua_pushboolean(L, passed ? 1 : 0);
  return 1;
}

int answerquestion(lua_State* L) {
  const std::string question = TextArg(L, 1).value_or("");
  Engine& engine = EngineOf(L);
  std::string answer, code;
  // In batch mode no one is asked. The script gets its question back with an empty answer and
  // code.
  if (engine.State().batchMode) {
    engine.WriteLog(
        engine.TextFor("log_password_album_skipped", "该相册含有密码，批量下载时自动跳过，请事后单独下载该相册").log);
  } else if (!engine.AlbumView().AskAnswer(question, answer, code)) {
    answer.clear();
    code.clear();
  }
  // Three results: the question, the answer, then the code.
  PushText(L, question);
  PushText(L, answer);
  PushText(L, code);
  return 3;
}

// The order is part of the script contract; print and visit share functions.
const luaL_Reg kHostGlobals[] = {
    {"msgprint", msgprint},
    {"print", msgprint},
    {"msgtip", msgtip},
    {"msgbox", msgbox},
    {"settitle", settitle},
    {"input", input},
    {"StartGetAlbum", StartGetAlbum},
    {"StartDownAlbum", StartDownAlbum},
    {"AddOneAlbum", AddOneAlbum},
    {"AddOnePhoto", AddOnePhoto},
    {"AddOneImage", AddOneImage},
    {"setsavepath", setsavepath},
    {"navigate", navigate},
    {"visit", navigate},
    {"getcookies", getcookies},
    {"getsource", getsource},
    {"runjs", runjs},
    {"getver", getver},
    {"getlangid", getlangid},
    {"getwebname", getwebname},
    {"getweburl", getweburl},
    {"getNextUrlOfJs", getNextUrlOfJs},
    {"getSourceOfJs", getSourceOfJs},
    {"navigateWaitCompleted", navigateWaitCompleted},
    {"getg_tk", getg_tk},
    {"getroute", getroute},
    {"answerquestion", answerquestion},
    {"openwall", openwall},
    {nullptr, nullptr},
};

std::string ValueAfter(const std::string& text, size_t start) {
  // This returns text from start up to the next quote, or to the end when there is none. For
  // example, with start just after "nu":" in "nu":"abc", it returns abc.
  size_t end = text.find('"', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// This is the same null-terminated array that RegisterHostGlobals walks.
const luaL_Reg* HostGlobalFunctions() { return kHostGlobals; }

void RegisterHostGlobals(lua_State* L) {
  for (const luaL_Reg* reg = kHostGlobals; reg->name; ++reg) lua_register(L, reg->name, reg->func);
}

Engine& EngineOf(lua_State* L) { return *static_cast<Engine*>(ScriptHost::Of(L)->Owner()); }

bool PassWall(Engine& engine, const std::string& host, const std::string& address) {
  WallGate& gate = engine.Walls();
  // When no one can wait on the wall, the blocked message goes out only for the first report of
  // each host, and the wall is never waited on.
  if (!gate.CanWait(engine.State().batchMode != 0)) {
    if (gate.FirstReport(host)) {
      const std::string format = engine.ScreenText("tip_wall_blocked",
                                                   "A verification page of %s stands before its pictures: open %s in "
                                                   "the login page, pass it, then download again.");
      // The blocked message goes to both the status line and a balloon.
      ReportMessage(engine, FormatText(format, {host, address}), kReportStatus | kReportBalloon);
    }
    return false;
  }
  engine.LogText("log_waiting_for_wall", "waiting for the wall of %s to be passed: %s", {host, address});
  const std::uint64_t ticket = gate.Meet(host, address, 0);
  ScriptHost& scripts = engine.Scripts();
  const DownloadControl& control = engine.Control();
  // The wait ends early when the script is interrupted, the engine shuts down or the job is
  // stopped.
  const WallVerdict verdict = gate.WaitAny({ticket}, [&engine, &scripts, &control] {
    return scripts.Interrupted() || engine.ShuttingDown() || control.Stopped();
  });
  // Only a stopped wait gives its ticket up here.
  if (verdict == WallVerdict::kStopped) gate.Abandon(ticket);
  return verdict == WallVerdict::kPassed;
}

bool PassWallOfFetch(Engine& engine, const FetchRequest& request, const FetchAnswer& answer) {
  // An abandoned fetch is never treated as a wall, so it is not fetched again.
  if (answer.abandoned) return false;
  // The text inspected is errorHead; when that is empty and the fetch failed, the body is used
  // instead.
  const WallAnswer seen{answer.status, request.address, answer.effectiveUrl, answer.location,
                        answer.errorHead.empty() && !answer.ok ? std::string_view(answer.body)
                                                               : std::string_view(answer.errorHead)};
  // This check runs before DetectWall, so a redirect off the web fails the page even if it looks
  // like a wall.
  if (RedirectsOffTheWeb(seen)) {
    // Page script or a local file is never opened for a site: the page fails.
    engine.LogText("log_redirected_off_the_web",
                   "the site redirected to an address that is not a web page: %s (a %s: address)",
                   {request.address, AddressScheme(seen.location)});
    const std::string format =
        engine.ScreenText("tip_page_not_a_web_page",
                          "%s: the site redirected to an address that is not a web page; nothing of it was opened.");
    ReportMessage(engine, FormatText(format, {request.address}), kReportStatus);
    return false;
  }
  const WallKind kind = DetectWall(seen);
  // When there is no wall, the caller does not fetch again.
  if (kind == WallKind::kNone) return false;
  const std::string address = WallAddress(seen, kind);
  engine.LogText("log_page_met_wall", "a page met a wall: %s (open %s in the login page)", {request.address, address});
  // A passed wall returns true, and the caller repeats the fetch.
  if (PassWall(engine, WallHostOf(request.address), address)) return true;
  // This counts walls that were not passed, leaving out those cut short by a script interruption.
  if (!engine.Scripts().Interrupted()) ++engine.State().wallFailures;
  return false;
}

void ReportScriptFailure(Engine& engine, ScriptFailure kind, const std::string& text) {
  switch (kind) {
    case ScriptFailure::kOpen: {
      // The host words a script that cannot be loaded with its own prefix;
      // the screen and the log say it in the chosen language ("Script error: ...").
      static const std::string kHostPrefix = "\xE8\x84\x9A\xE6\x9C\xAC\xE9\x94\x99\xE8\xAF\xAF\xEF\xBC\x9A";
      // rfind(prefix, 0) == 0 is a starts-with test. Only then is the host prefix swapped for the
      // screen text of the chosen language.
      if (text.rfind(kHostPrefix, 0) == 0) {
        const ReportText prefix = engine.TextFor("tip_script_error", "脚本错误：");
        // The rest of the message is kept unchanged after the prefix that replaces the host's.
        ReportMessage(engine, prefix.screen + text.substr(kHostPrefix.size()), kReportStatus);
        break;
      }
      ReportMessage(engine, text, kReportStatus);
      break;
    }
    // An open failure (when the text lacks the host prefix) and these two kinds go to the status
    // line only.
    case ScriptFailure::kEndHook:
    case ScriptFailure::kPage:
      ReportMessage(engine, text, kReportStatus);
      break;
    case ScriptFailure::kEntry:
      // Only an entry failure reaches the status line, a balloon and the script error box at once.
      ReportMessage(engine, text, kReportBox | kReportBalloon | kReportStatus, kMessageScriptError);
      break;
    case ScriptFailure::kPictures:
      // A picture failure goes only to the script error box, with no status line.
      engine.Frame().ShowMessage(text, kMessageScriptError);
      break;
  }
}

std::string QzoneTokenHash(const std::string& text, const std::string& seed) {
  // The seed: optional minus sign, decimal digits up to the first other character.
  size_t i = 0;
  bool negative = false;
  // For example, the seed "-3x" is negative and reads only the digit 3, because x stops the loop.
  // That gives h = 0 - 3, which wraps to 4294967293.
  if (i < seed.size() && seed[i] == '-') {
    negative = true;
    ++i;
  }
  std::uint32_t h = 0;
  // The arithmetic is unsigned, so overflow wraps modulo 2^32.
  for (; i < seed.size() && seed[i] >= '0' && seed[i] <= '9'; ++i) h = h * 10u + static_cast<std::uint32_t>(seed[i] - '0');
  if (negative) h = 0u - h;
  // Each byte is added as a signed char, so bytes of 0x80 and above add negative amounts; for
  // example, 0xE4 adds -28. With seed "5" and text "a" the result is 5*33+97 = 262.
  for (char c : text) h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  // Clearing the top bit keeps the result within 0 to 2147483647.
  return std::to_string(h & 0x7FFFFFFFu);
}

RouteAnswer ParseRouteAnswer(const std::string& answer) {
  RouteAnswer r;
  static const std::string kDefault = "\"default\":\"";
  size_t d = answer.find(kDefault);
  // Without a "default" key nothing is parsed, not even idcno, so the route stays 1.
  if (d == std::string::npos) return r;
  const size_t valueStart = d + kDefault.size();
  const std::string name = ValueAfter(answer, valueStart);
  // The name is searched for again after its own value, which finds the object keyed by it. For
  // example, in {"default":"a1","a1":{"nu":"x","p":"y","s":"z"},"idcno":"7"} this gives nu x, p y,
  // s z and route 7.
  size_t object = name.empty() ? std::string::npos : answer.find(name, valueStart + name.size());
  if (object != std::string::npos) {
    static const std::string kNu = "\"nu\":\"", kP = "\"p\":\"", kS = "\"s\":\"";
    // nu must be found first: without it, p and s stay empty.
    size_t nu = answer.find(kNu, object);
    if (nu != std::string::npos) {
      r.nu = ValueAfter(answer, nu + kNu.size());
      size_t p = answer.find(kP, nu);
      if (p != std::string::npos) r.p = ValueAfter(answer, p + kP.size());
      // s is searched from p when p was found, and from nu otherwise.
      size_t s = answer.find(kS, p != std::string::npos ? p : nu);
      if (s != std::string::npos) r.s = ValueAfter(answer, s + kS.size());
    }
  }
  static const std::string kIdc = "\"idcno\":\"";
  size_t idc = answer.find(kIdc);
  if (idc != std::string::npos) {
    std::string value = TrimText(ValueAfter(answer, idc + kIdc.size()));
    // A value that is not numeric makes atoi return 0.
    r.route = std::atoi(value.c_str());
  }
  return r;
}

}  // namespace rivadov
