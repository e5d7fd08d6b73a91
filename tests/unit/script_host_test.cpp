// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/script_host.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/lang_text.h"
#include "core/log.h"
#include "platform/codepage.h"
#include "support/http_server.h"
#include "support/lua_eval.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Calls = std::vector<std::string>;

class ScriptHostTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The host is built with nullptr for its second and third arguments and a failure handler that
    // records each failure as "kind|text". kNames is indexed by the ScriptFailure value, so its
    // order must match the order of that enum. The tests below pair kOpen with "open" and check
    // each label, so a mismatch shows up as a wrong prefix.
    host_ = std::make_unique<ScriptHost>(*engine_, nullptr, nullptr,
                                         [this](ScriptFailure kind, const std::string& text) {
                                           static const char* const kNames[] = {"open", "entry", "pictures",
                                                                                "endhook", "page"};
                                           failures_.push_back(std::string(kNames[static_cast<int>(kind)]) + "|" +
                                                               text);
                                         });
    // ASSERT_TRUE in SetUp ends the test early if the log at the default path in the program
    // folder cannot be opened, so no test runs without a log.
    ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  }
  // Writes a script file into the program folder and returns its path.
  std::string Script(const std::string& name, const std::string& source) {
    // Home() already ends in a slash. Writing a name that exists overwrites the file, which lets
    // one test reuse a name for several scripts.
    test::WriteFileBytes(Home() + name, source);
    return Home() + name;
  }
  // This is the height of the host's Lua stack. Tests expect 0 after every entry call, which shows
  // that each call pops its results and error values.
  int Top() const { return lua_gettop(host_->State()); }

  // The failures the host handed over, as "kind|text".
  Calls failures_;
  // Kept behind a pointer so it is built in SetUp, after EngineTest::SetUp has made engine_.
  std::unique_ptr<ScriptHost> host_;
};

TEST_F(ScriptHostTest, FreshStateHasEveryStandardLibraryAndTheStarModule) {
  // std::nullopt opens a fresh state without running any script file.
  ASSERT_TRUE(host_->OpenSiteScript(std::nullopt));
  // test::Eval returns each result as text, with "s:" in front of Lua strings. Every library here
  // must therefore be a table.
  EXPECT_EQ(test::Eval(host_->State(), "return type(string), type(table), type(io), type(os), type(math), "
                                      "type(debug), type(package), type(coroutine), type(star)"),
            (Calls{"s:table", "s:table", "s:table", "s:table", "s:table", "s:table", "s:table", "s:table", "s:table"}));
  // Each open replaces the state: nothing survives from the previous script.
  ASSERT_TRUE(host_->OpenSiteScript(Script("a.txt", "leftover = 1")));
  ASSERT_TRUE(host_->OpenSiteScript(Script("b.txt", "")));
  // A global that does not exist reads as the empty text. Because "leftover" is gone, the state
  // must have been replaced and not merely reused.
  EXPECT_EQ(host_->GetScriptGlobalText("leftover"), "");
}

TEST_F(ScriptHostTest, MatchUsesLuaTruthAndPassesTheHostArguments) {
  // Lua truth applies: only nil and false fail, so 0 and '' still match. The empty body returns
  // nothing, which the host sees as nil.
  const std::pair<const char*, bool> cases[] = {
      {"return 0", true}, {"return ''", true}, {"return 'yes'", true},
      {"return nil", false}, {"return false", false}, {"", false},
  };
  for (const auto& [body, matches] : cases) {
    ASSERT_TRUE(host_->OpenSiteScript(Script("m.txt", std::string("function onMatch(i, p, v) ") + body + " end")));
    EXPECT_EQ(host_->CallMatch("in", "par"), matches) << body;
    // Checked for every case, so neither a true nor a false result leaves values on the stack.
    EXPECT_EQ(Top(), 0);
  }
  // The third argument v is filled in by the host, not by the caller. onMatch receives it as a
  // string and onGetAlbums as a number, as the expected texts show.
  ASSERT_TRUE(host_->OpenSiteScript(Script("args.txt",
      "function onMatch(i, p, v) seen = i .. '|' .. p .. '|' .. v .. '|' .. type(v) return true end\n"
      "function onGetAlbums(i, p, v) got = i .. '|' .. p .. '|' .. v .. '|' .. type(v) end\n"
      "function onGetPhotos(n) photos = n * 10 end")));
  EXPECT_TRUE(host_->CallMatch("http://shop", "x=1"));
  EXPECT_EQ(host_->GetScriptGlobalText("seen"), "http://shop|x=1|2019|string");
  host_->CallGetAlbums("http://shop", "x=1");
  EXPECT_EQ(host_->GetScriptGlobalText("got"), "http://shop|x=1|1009|number");
  host_->CallGetPhotos(3);
  // onGetPhotos(3) sets photos to 3 * 10. The number global is read back as the text "30".
  EXPECT_EQ(host_->GetScriptGlobalText("photos"), "30");
  EXPECT_EQ(Top(), 0);
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ScriptHostTest, ScriptWithoutOnMatchDoesNotMatch) {
  // Here onMatch is a number, not a function. Calling it is not a match, and no failure is
  // reported.
  ASSERT_TRUE(host_->OpenSiteScript(Script("none.txt", "onMatch = 5")));
  EXPECT_FALSE(host_->CallMatch("x", ""));
  EXPECT_TRUE(failures_.empty());
}

// Bad script files: each is an open failure with the prefix and the host goes on.
TEST_F(ScriptHostTest, LoadAndRunFailuresAreOpenFailuresWithThePrefix) {
  // Every open failure starts with this prefix right after "open|". Each case below only adds the
  // part of the Lua message that must appear.
  const std::string prefix = "脚本错误：";
  struct Case {
    std::string name;
    std::string source;
    std::string errorPart;
  } cases[] = {
      {"raises.txt", "x = 1\nerror('top level broke')", "raises.txt:2: top level broke"},
      {"syntax.txt", "function (", "'<name>' expected"},
      {"binary.txt", std::string("\x00\x01\x02\xFF\xFE garbage \x7F", 15), "unexpected symbol"},
      {"fakechunk.txt", std::string("\x1BLua\x51\x00 not really a chunk", 26), "precompiled chunk"},
      {"table.txt", "error({})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures_.clear();
    // Each case clears failures_ first, so exactly one failure must come from this open, whichever
    // step failed: load or run.
    EXPECT_FALSE(host_->OpenSiteScript(Script(c.name, c.source)));
    Calls calls = failures_;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("open|" + prefix, 0), 0u) << calls[0];
    // For table.txt the expected part is empty, so only the prefix is checked: a raised table
    // gives no message text.
    EXPECT_NE(calls[0].find(c.errorPart), std::string::npos) << calls[0];
    // A failed open still leaves a state behind, so later calls are not skipped.
    EXPECT_TRUE(host_->HasState());
    EXPECT_EQ(Top(), 0);
  }
  failures_.clear();
  // A file that cannot be opened is reported through the same single open failure, with Lua's
  // "cannot open" text.
  EXPECT_FALSE(host_->OpenSiteScript(Home() + "missing.txt"));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("cannot open"), std::string::npos);
}

TEST_F(ScriptHostTest, FailedTopLevelKeepsWhatItDefinedBefore) {
  // The top level runs up to the error, so onMatch is already defined. The state is kept even
  // though the open returns false.
  EXPECT_FALSE(host_->OpenSiteScript(Script("half.txt", "function onMatch() return true end\nerror('late')")));
  EXPECT_TRUE(host_->CallMatch("x", ""));
}

TEST_F(ScriptHostTest, EmptyFileAndHashLineAndPrecompiledChunkLoad) {
  EXPECT_TRUE(host_->OpenSiteScript(Script("empty.txt", "")));
  EXPECT_FALSE(host_->CallMatch("x", ""));

  EXPECT_TRUE(host_->OpenSiteScript(Script("hash.txt", "#!/usr/bin/lua\nfunction onMatch() return true end\nerror('line 3')")) == false);
  auto calls = failures_;
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls.back().find("hash.txt:3: line 3"), std::string::npos) << calls.back();  // line numbers kept
  EXPECT_TRUE(host_->CallMatch("x", ""));

  // A chunk precompiled by string.dump loads like source.
  ASSERT_TRUE(host_->OpenSiteScript(std::nullopt));
  // string.dump gives the compiled bytes as a Lua string. Eval returns it as "s:" followed by the
  // bytes, and substr(2) strips the "s:".
  auto dumped = test::Eval(host_->State(), "return string.dump(function() function onMatch(i) return i == 'yes' end end)");
  ASSERT_EQ(dumped.size(), 1u);
  // The file holds only the compiled bytes, and OpenSiteScript must load it like source text. The
  // dumped function defines onMatch when the top level runs.
  ASSERT_TRUE(host_->OpenSiteScript(Script("compiled.txt", dumped[0].substr(2))));
  EXPECT_TRUE(host_->CallMatch("yes", ""));
  EXPECT_FALSE(host_->CallMatch("no", ""));
}

// The compiled form of a file is reused only while the file is unchanged, and
// errors from it read exactly as errors from the source.
TEST_F(ScriptHostTest, ReopeningAnUnchangedOrChangedFile) {
  const std::string path = Script("cached.txt", "function onMatch(i) return i == 'a' end\nfunction onGetPhotos() error('at two') end");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(host_->OpenSiteScript(path));
    EXPECT_TRUE(host_->CallMatch("a", ""));
    failures_.clear();
    host_->CallGetPhotos(1);
    EXPECT_EQ(failures_, (Calls{"pictures|" + Home() + "cached.txt:2: at two"}));
  }
  // Same length, other bytes: the new text counts.
  Script("cached.txt", "function onMatch(i) return i == 'b' end\nfunction onGetPhotos() error('at two') end");
  // The rewritten file has the same length, so the reopen must go by content and not by size. Only
  // then does 'b' match and 'a' not.
  ASSERT_TRUE(host_->OpenSiteScript(path));
  EXPECT_FALSE(host_->CallMatch("a", ""));
  EXPECT_TRUE(host_->CallMatch("b", ""));
}

TEST_F(ScriptHostTest, ScriptInAFolderWithChineseNameLoads) {
  // The folder and file names are non-ASCII UTF-8. The open must take such a path as it is given.
  std::filesystem::create_directories(Home() + "脚本");
  test::WriteFileBytes(Home() + "脚本/站点.txt", "function onMatch() return true end");
  EXPECT_TRUE(host_->OpenSiteScript(Home() + "脚本/站点.txt"));
  EXPECT_TRUE(host_->CallMatch("x", ""));
}

TEST_F(ScriptHostTest, MatchFailureIsAnEntryFailureWithTheErrorText) {
  // A runtime error inside onMatch counts as no match. It is reported once as an entry failure
  // carrying the chunk name (the full path), the line and the message.
  ASSERT_TRUE(host_->OpenSiteScript(Script("bad.txt", "function onMatch(i) error('no way: ' .. i) end")));
  EXPECT_FALSE(host_->CallMatch("abc", ""));
  const std::string text = Home() + "bad.txt:1: no way: abc";
  EXPECT_EQ(failures_, (Calls{"entry|" + text}));
  EXPECT_EQ(Top(), 0);
}

TEST_F(ScriptHostTest, MatchRaisingATableReportsAnEmptyText) {
  // When the error value is a table, it has no text, so the failure text is empty. Only the kind
  // is reported.
  ASSERT_TRUE(host_->OpenSiteScript(Script("tbl.txt", "function onMatch() error({code = 1}) end")));
  EXPECT_FALSE(host_->CallMatch("abc", ""));
  EXPECT_EQ(failures_, (Calls{"entry|"}));
  // The host goes on: the next call works.
  ASSERT_TRUE(host_->OpenSiteScript(Script("ok.txt", "function onMatch() return 1 end")));
  EXPECT_TRUE(host_->CallMatch("abc", ""));
}

TEST_F(ScriptHostTest, DeepRecursionAndMemoryHogsAreErrorsNotCrashes) {
  // 1 + f(n + 1) and g() + 1 are not tail calls, so each level grows the Lua stack until Lua
  // raises "stack overflow". The host must catch that error and not crash.
  ASSERT_TRUE(host_->OpenSiteScript(Script("deep.txt",
      "local function f(n) return 1 + f(n + 1) end\n"
      "function onMatch() return f(1) end\n"
      "function onGetAlbums() local function g() return g() + 1 end g() end")));
  EXPECT_FALSE(host_->CallMatch("x", ""));
  ASSERT_FALSE(failures_.empty());
  EXPECT_NE(failures_.back().find("stack overflow"), std::string::npos) << failures_.back();
  host_->CallGetAlbums("x", "");
  EXPECT_NE(failures_.back().find("stack overflow"), std::string::npos);
  // After two overflow errors the stack is back at 0. The error unwinding must therefore also
  // reset what the host pushed.
  EXPECT_EQ(Top(), 0);
  // gsub calling back into itself runs into the C call limit.
  ASSERT_TRUE(host_->OpenSiteScript(Script("cdeep.txt",
      "local function f(s) return (s:gsub('.', f)) end function onMatch() return f('x') end")));
  EXPECT_FALSE(host_->CallMatch("x", ""));
  EXPECT_NE(failures_.back().find("overflow"), std::string::npos) << failures_.back();
}

TEST_F(ScriptHostTest, MatchingScriptWithoutOnGetAlbumsGivesOneEntryFailure) {
  // A script that matches but has no onGetAlbums gives one entry failure from calling nil. There
  // is no second report.
  ASSERT_TRUE(host_->OpenSiteScript(Script("noalbums.txt", "function onMatch() return true end")));
  ASSERT_TRUE(host_->CallMatch("x", ""));
  host_->CallGetAlbums("x", "");
  Calls calls = failures_;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("entry|attempt to call a nil value"), std::string::npos) << calls[0];
}

TEST_F(ScriptHostTest, GetAlbumsEmptiesThePageTextsFirst) {
  // Both page texts are set before the call. The script does nothing, so only the host itself can
  // have emptied them.
  host_->SetNextPageUrl("http://next");
  host_->SetPageSource("<html>");
  ASSERT_TRUE(host_->OpenSiteScript(Script("texts.txt", "function onGetAlbums() end")));
  host_->CallGetAlbums("x", "");
  EXPECT_EQ(host_->NextPageUrl(), "");
  EXPECT_EQ(host_->PageSource(), "");
}

TEST_F(ScriptHostTest, PhotoFailureIsAPictureFailure) {
  // Level 0 in error() adds no position, so the failure text is exactly the message.
  ASSERT_TRUE(host_->OpenSiteScript(Script("photos.txt", "function onGetPhotos(n) error('photos ' .. n, 0) end")));
  host_->CallGetPhotos(2);
  EXPECT_EQ(failures_, (Calls{"pictures|photos 2"}));
}

TEST_F(ScriptHostTest, AlbumFetchEndDecidesWhetherTheJobStops) {
  // A missing hook, nil or false lets the job go on. Any other value stops it, even 0. The last
  // case checks that the hook gets the number and the folder and no third argument.
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"function OnOneAlbumFetchEnd() end", false},
      {"function OnOneAlbumFetchEnd() return false end", false},
      {"function OnOneAlbumFetchEnd() return true end", true},
      {"function OnOneAlbumFetchEnd() return 0 end", true},
      {"function OnOneAlbumFetchEnd(n, folder, x) return n == 1 and folder == '/pics/a/' and x == nil end", true},
  };
  for (const auto& [source, stops] : cases) {
    ASSERT_TRUE(host_->OpenSiteScript(Script("end.txt", source)));
    EXPECT_EQ(host_->CallOneAlbumFetchEnd(1, "/pics/a/"), stops) << source;
  }
  EXPECT_TRUE(failures_.empty());
  ASSERT_TRUE(host_->OpenSiteScript(Script("endfail.txt", "function OnOneAlbumFetchEnd() error('stop me', 0) end")));
  // A hook that raises stops the job (the call returns true) and is reported as a pictures
  // failure.
  EXPECT_TRUE(host_->CallOneAlbumFetchEnd(1, ""));
  EXPECT_EQ(failures_, (Calls{"pictures|stop me"}));
}

TEST_F(ScriptHostTest, EndHookFailuresUseTheLanguageText) {
  // The language table supplies the prefix for end-hook failures, so the expected texts start with
  // the table's entry.
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"tip_script_error", "Script error: "}}));
  ASSERT_TRUE(host_->OpenSiteScript(Script("hooks.txt",
      "function OnGetAlbumEnd() error('list end', 0) end function OnAlbumsDownEnd() error('down end', 0) end")));
  host_->CallGetAlbumEnd();
  host_->CallAlbumsDownEnd();
  EXPECT_EQ(failures_, (Calls{"endhook|Script error: list end", "endhook|Script error: down end"}));
  // The table is reset to nullptr here. Before the next check, the hooks are replaced with a plain
  // global text.
  engine_->Lang().SetTable(nullptr);
  failures_.clear();
  // A hook that is not a function is skipped by both end calls without any failure.
  ASSERT_TRUE(host_->OpenSiteScript(Script("nohooks.txt", "OnGetAlbumEnd = 'not a function'")));
  host_->CallGetAlbumEnd();
  host_->CallAlbumsDownEnd();
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ScriptHostTest, WithoutAStateEveryCallIsSkipped) {
  // Built with only the engine and never opened, so it has no state. Every call must return its
  // default (false or an empty text) and must not touch Lua.
  ScriptHost fresh(*engine_);
  EXPECT_FALSE(fresh.HasState());
  EXPECT_FALSE(fresh.CallMatch("x", ""));
  fresh.CallGetAlbums("x", "");
  fresh.CallGetPhotos(1);
  EXPECT_FALSE(fresh.CallOneAlbumFetchEnd(1, ""));
  fresh.CallGetAlbumEnd();
  fresh.CallAlbumsDownEnd();
  EXPECT_EQ(fresh.GetScriptGlobalText("name_cn"), "");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ScriptHostTest, GlobalTextReadsStringsAndNumbersOnly) {
  // 'a\\0b' becomes Lua source with \0, so z holds a NUL byte. The text read stops there and gives
  // "a". Tables and missing names read as "".
  ASSERT_TRUE(host_->OpenSiteScript(Script("g.txt", "name_cn = 'shop' n = 12 t = {} z = 'a\\0b'")));
  EXPECT_EQ(host_->GetScriptGlobalText("name_cn"), "shop");
  EXPECT_EQ(host_->GetScriptGlobalText("n"), "12");
  EXPECT_EQ(host_->GetScriptGlobalText("t"), "");
  EXPECT_EQ(host_->GetScriptGlobalText("missing"), "");
  EXPECT_EQ(host_->GetScriptGlobalText("z"), "a");
  EXPECT_EQ(Top(), 0);
}

// A long job calls the entries thousands of times; the stack must not grow.
TEST_F(ScriptHostTest, StackStaysBalancedOverManyCalls) {
  // Each function returns extra values. Any result left behind would add up over 5000 rounds and
  // push Top far above 0.
  ASSERT_TRUE(host_->OpenSiteScript(Script("many.txt",
      "function onMatch() return 1, 2, 3 end function onGetPhotos() return 4, 5 end "
      "function OnOneAlbumFetchEnd() return nil, 6 end function onGetAlbums() return 7, 8, 9 end")));
  for (int i = 0; i < 5000; ++i) {
    host_->CallMatch("x", "");
    host_->CallGetAlbums("x", "");
    host_->CallGetPhotos(i);
    host_->CallOneAlbumFetchEnd(i, "");
    // onMatch holds a function, which reads as "". The read must still pop what it pushed.
    host_->GetScriptGlobalText("onMatch");
  }
  EXPECT_EQ(Top(), 0);
}

// The owner's registrar runs in every new state, after `star`; one that raises
// makes the open fail as any other set-up failure.
TEST_F(ScriptHostTest, TheOwnersGlobalsAreRegisteredInEveryNewState) {
  // The registrar is a lambda without captures, so it counts through a static. The static is reset
  // because it outlives each test.
  static int registrations = 0;
  registrations = 0;
  ScriptHost owned(
      *engine_, nullptr, [](lua_State* L) {
        ++registrations;
        // star is read before anything else is registered. sawStar then records whether star was
        // already a table when the registrar ran, and lua_pop removes the value that was read.
        lua_getglobal(L, "star");
        lua_pushboolean(L, lua_istable(L, -1));
        lua_setglobal(L, "sawStar");
        lua_pop(L, 1);
        lua_register(L, "ownerHello", [](lua_State* S) {
          lua_pushstring(S, "hello");
          return 1;
        });
      },
      [this](ScriptFailure, const std::string& text) { failures_.push_back(text); });
  // The script's top level calls ownerHello, so the registrar must run before the script does.
  ASSERT_TRUE(owned.OpenSiteScript(Script("owner.txt", "said = ownerHello()")));
  ASSERT_TRUE(owned.OpenSiteScript(std::nullopt));
  // Two opens, one with a file and one with nullopt, mean two new states and two registrations.
  EXPECT_EQ(registrations, 2);
  EXPECT_EQ(test::Eval(owned.State(), "return ownerHello(), sawStar"), (Calls{"s:hello", "true"}));

  // The registrar raises through luaL_error. The open must report that as a kOpen failure that
  // carries the message, and return false.
  ScriptHost broken(*engine_, nullptr, [](lua_State* L) { luaL_error(L, "registrar broke"); },
                    [this](ScriptFailure kind, const std::string& text) {
                      EXPECT_EQ(kind, ScriptFailure::kOpen);
                      failures_.push_back(text);
                    });
  failures_.clear();
  EXPECT_FALSE(broken.OpenSiteScript(std::nullopt));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_NE(failures_[0].find("registrar broke"), std::string::npos) << failures_[0];
}

TEST_F(ScriptHostTest, WithoutAFailureHandlerFailuresGoToTheLog) {
  // Without a failure handler, the failure text must show up in the log opened in SetUp.
  ScriptHost plain(*engine_);
  ASSERT_TRUE(plain.OpenSiteScript(Script("plain.txt", "function onGetPhotos() error('logged only', 0) end")));
  plain.CallGetPhotos(1);
  EXPECT_NE(LogText().find("logged only"), std::string::npos);
}

// Threads that call in at once take turns: the second enters only when the
// first has left (two threads inside one state corrupt it).
TEST_F(ScriptHostTest, CallsFromSeveralThreadsTakeTurns) {
  // inside counts the calls running in the state at once, and most keeps the highest count. The
  // loop of 2000 steps keeps each call long enough that overlapping calls would be caught.
  ASSERT_TRUE(host_->OpenSiteScript(Script("turns.txt",
                                          "inside, most, calls = 0, 0, 0\n"
                                          "function onGetPhotos(n)\n"
                                          "  inside = inside + 1\n"
                                          "  if inside > most then most = inside end\n"
                                          "  local t = {} for i = 1, 2000 do t[i % 16] = tostring(i + n) end\n"
                                          "  calls = calls + 1\n"
                                          "  inside = inside - 1\n"
                                          "end")));
  std::vector<std::thread> threads;
  // Four threads make 50 calls each, so calls must reach 200. Each call also reads a global, so
  // reads and calls contend for the state.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        host_->CallGetPhotos(t);
        host_->GetScriptGlobalText("calls");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(host_->GetScriptGlobalText("calls"), "200");
  // most stays at 1 only if no two calls were ever inside the state together.
  EXPECT_EQ(host_->GetScriptGlobalText("most"), "1");
  EXPECT_TRUE(failures_.empty()) << failures_[0];
}

// Interrupt reaches a script that never returns, also one that catches errors,
// from another thread; the stop is not a failure, and it holds until cleared.
TEST_F(ScriptHostTest, InterruptStopsARunningScriptFromAnotherThread) {
  // The registered C function cannot capture, so it uses a static atomic. The script's thread sets
  // it, and the test thread reads it.
  static std::atomic<bool> entered;
  entered = false;
  ScriptHost owned(
      *engine_, nullptr, [](lua_State* L) {
        lua_register(L, "entered", [](lua_State*) {
          entered = true;
          return 0;
        });
      },
      [this](ScriptFailure, const std::string& text) { failures_.push_back(text); });
  // The inner loop runs inside pcall, which catches ordinary errors. The interrupt must still end
  // the outer loop and the whole call.
  ASSERT_TRUE(owned.OpenSiteScript(Script("endless.txt",
                                          "function onGetPhotos()\n"
                                          "  entered()\n"
                                          "  while true do pcall(function() while true do end end) end\n"
                                          "end\n"
                                          "function onMatch() return true end")));
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    owned.CallGetPhotos(1);
    returned = true;
  });
  // Interrupt is sent only after the script has reached its endless loop. That way it hits running
  // code and not a call that has yet to start.
  ASSERT_TRUE(test::WaitFor([] { return entered.load(); }));
  EXPECT_FALSE(returned);
  owned.Interrupt();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(failures_.empty()) << failures_[0];
  // The interrupt holds: the next call returns false without a failure. Only after ClearInterrupt
  // does onMatch run and match again.
  EXPECT_FALSE(owned.CallMatch("x", ""));  // still interrupted
  owned.ClearInterrupt();
  EXPECT_TRUE(owned.CallMatch("x", ""));
  EXPECT_TRUE(failures_.empty()) << failures_[0];
}

// A script waiting in star.sleep or for a page that does not answer is
// stopped at once by Interrupt: the wait ends and the script goes no further
// (it cannot take the empty answer for an empty page); nothing failed.
TEST_F(ScriptHostTest, InterruptEndsASleepOrAPageRequestAtOnce) {
  // Requests to the local test server must not go through a proxy from the environment.
  test::BypassProxiesForLoopback();
  std::atomic<int> asked{0};
  // The server reads the request head, counts it and then keeps the connection open without
  // answering. A page request therefore blocks until the host ends it.
  test::RawTcpServer silent([&asked](int fd) {
    test::RawTcpServer::ReadRequestHead(fd);
    ++asked;
    test::RawTcpServer::WaitForClose(fd);
  });
  const std::string waits[] = {
      "star.sleep(600000)",
      "pcall(star.sleep, 600000)",
      "star.gethtml('" + silent.Url("/") + "')",
      "star.gethtmlex('" + silent.Url("/") + "')",
      "star.urldownload2str('" + silent.Url("/") + "')",
      "star.sendhttpdata('" + silent.HostPort() + "', '/', '', '', 1)",
  };
  for (const std::string& wait : waits) {
    SCOPED_TRACE(wait);
    host_->ClearInterrupt();
    ASSERT_TRUE(host_->OpenSiteScript(Script("w.txt", "function onGetPhotos() waiting = true " + wait +
                                                           " after = true end")));
    const int before = asked.load();
    std::thread worker([&] { host_->CallGetPhotos(1); });
    // Sleeps begin at once. A page request counts as waiting only once the server has seen a new
    // request.
    ASSERT_TRUE(test::WaitFor([&] {
      return wait.find("sleep") != std::string::npos ? true : asked.load() > before;
    }));
    // This gives the worker time to be inside the wait, not still before it, when Interrupt
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto interrupted = std::chrono::steady_clock::now();
    host_->Interrupt();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));  // the waits are 10 min, 10 s, 60 s
    // after is set only if the script went on past the wait. An empty text shows that the stop
    // ended the script and did not hand back an empty answer.
    EXPECT_EQ(host_->GetScriptGlobalText("after"), "");
    EXPECT_TRUE(failures_.empty()) << failures_[0];
  }
  // Clears the interrupt so the host is not left stopped.
  host_->ClearInterrupt();
}

// gethtml on a page that answers an error status, or none, gives the script
// the empty text and hands the owner a page failure that says why.
TEST_F(ScriptHostTest, APageThatCannotBeReadIsAPageFailureAndAnEmptyText) {
  test::BypassProxiesForLoopback();
  test::TestHttpServer server;
  server.Server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Server().Get("/fine", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  server.Start();
  ASSERT_TRUE(host_->OpenSiteScript(std::nullopt));
  EXPECT_EQ(test::Eval(host_->State(), "return star.gethtml('" + server.Url("/fine") + "')"), (Calls{"s:ok"}));
  EXPECT_TRUE(failures_.empty());
  // A 404 gives the script the empty text. The page failure names the status and the address.
  EXPECT_EQ(test::Eval(host_->State(), "return star.gethtml('" + server.Url("/gone") + "')"), (Calls{"s:"}));
  EXPECT_EQ(failures_, (Calls{"page|page answered 404: " + server.Url("/gone")}));
  failures_.clear();
  // This request gets no answer at all. The failure text begins with the address and a reason in
  // parentheses, and only that beginning is checked because the reason may vary.
  EXPECT_EQ(test::Eval(host_->State(), "return star.gethtml('http://127.0.0.1:1/x')"), (Calls{"s:"}));
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].rfind("page|page could not be read: http://127.0.0.1:1/x (", 0), 0u) << failures_[0];
  // The other page functions stay silent, as before.
  failures_.clear();
  // gethtmlex on the same 404 page also returns the empty text but reports no failure.
  EXPECT_EQ(test::Eval(host_->State(), "return star.gethtmlex('" + server.Url("/gone") + "')"), (Calls{"s:"}));
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace rivadov
