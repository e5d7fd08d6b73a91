// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every function the README promises to site scripts, the `star` module and the
// global functions, called from Lua in a fresh script state: each is there and
// answers a simple call with the kinds of values it documents.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/net_routines.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "platform/message_box.h"
#include "platform/web_client.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/lua_eval.h"

namespace rivadov {
namespace {

using Types = std::vector<std::string>;

// The Lua type of each value test::Eval describes; an error stays as it is.
Types TypesOf(const std::vector<std::string>& values) {
  Types types;
  for (const std::string& v : values) {
    if (v == "nil") types.push_back("nil");
    else if (v == "true" || v == "false") types.push_back("boolean");
    else if (v.rfind("n:", 0) == 0) types.push_back("number");
    else if (v.rfind("s:", 0) == 0) types.push_back("string");
    else types.push_back(v);
  }
  return types;
}

struct DocumentedFunction {
  const char* name;  // as a script reaches it
  const char* call;  // a simple call, as Lua code
  Types results;     // the documented kinds of its results, in order
};

const Types kNothing;
const Types kString{"string"};
const Types kNumber{"number"};
const Types kBoolean{"boolean"};
const Types kTwoNumbers{"number", "number"};
const Types kTwoStrings{"string", "string"};
const Types kStarted{"boolean", "string"};  // started, message

// The `star` table of the README.
const DocumentedFunction kStarFunctions[] = {
    {"msgbox", "star.msgbox('text', 'caption', 4)", kNumber},
    {"log", "star.log('text', home .. 'log.txt')", kBoolean},
    {"md5", "star.md5('text')", kString},
    {"trim", "star.trim('  text  ')", kString},
    {"utf8s2ms", "star.utf8s2ms('text')", kString},
    {"startswith", "star.startswith('//host/a.jpg', 'http:')", kString},
    {"reversefind", "star.reversefind('a/b/c', '/')", kNumber},
    {"unescapeunicode", "star.unescapeunicode('\\\\u0041')", kString},
    {"filterinvalidfilename", "star.filterinvalidfilename('a:b')", kString},
    {"unescapexml", "star.unescapexml('&amp;')", kString},
    {"encodeurlutf8", "star.encodeurlutf8('a b')", kString},
    {"encodeurlgbk", "star.encodeurlgbk('a b')", kString},
    {"getfilesize", "star.getfilesize(home .. 'five.txt')", kTwoNumbers},
    {"getimagesize", "star.getimagesize(home .. 'five.txt')", kTwoNumbers},
    {"getimagesizeurl", "star.getimagesizeurl(url .. '/page')", kTwoNumbers},
    {"gethtml", "star.gethtml(url .. '/page')", kString},
    {"gethtmlex", "star.gethtmlex(host .. '/page')", kString},
    {"urldownload2str", "star.urldownload2str(url .. '/page')", kString},
    {"openurl", "star.openurl('http://example.com/')", kBoolean},
    {"sendhttpdata", "star.sendhttpdata(host, '/page', '', '', 1)", kTwoStrings},
    {"exec", "star.exec('/bin/sh -c true')", kStarted},
    {"run", "star.run('/bin/sh -c true')", kStarted},
    {"createprocess", "star.createprocess('/bin/sh -c true')", kStarted},
    {"open", "star.open('/bin/sh -c true')", kStarted},
    {"runbat", "star.runbat('exit 0', home .. 'bat')", kBoolean},
    {"sleep", "star.sleep(1)", kNothing},
    {"getcurrenttime", "star.getcurrenttime()", Types(7, "number")},
    {"renderpage", "star.renderpage('ftp://example.com/')", Types{"nil", "string"}},
    {"gethtmls", "star.gethtmls({url .. '/page'})", Types{"table"}},
    {"getimagesizeurls", "star.getimagesizeurls({url .. '/page'})", Types{"table", "table"}},
    {"prefetch", "star.prefetch({url .. '/page'})", kNothing},
};

// The global functions of the README.
const DocumentedFunction kGlobalFunctions[] = {
    {"AddOneAlbum", "AddOneAlbum('', 'album', 'http://a/', '', 3)", kNumber},
    {"AddOnePhoto", "AddOnePhoto('', 'picture', '', 'http://a/1.jpg')", kNumber},
    {"AddOneImage", "AddOneImage('', 'picture', '', 'http://a/1.jpg')", kNumber},
    {"print", "print('text', 1)", kNothing},
    {"msgprint", "msgprint('text')", kNothing},
    {"msgtip", "msgtip('text')", kNothing},
    {"msgbox", "msgbox('text', 'caption', 4)", kNumber},
    {"settitle", "settitle('title')", kNothing},
    {"input", "input('http://input/')", kNothing},
    {"setsavepath", "setsavepath('folder')", kNothing},
    {"StartGetAlbum", "StartGetAlbum()", kNothing},
    {"StartDownAlbum", "StartDownAlbum()", kNothing},
    {"navigate", "navigate('http://page/')", kString},
    {"navigateWaitCompleted", "navigateWaitCompleted('http://page/', 10)", kNothing},
    {"getsource", "getsource()", kString},
    {"getcookies", "getcookies()", kString},
    {"getweburl", "getweburl()", kString},
    {"getwebname", "getwebname()", kString},
    {"runjs", "runjs('1 + 1')", kNothing},
    {"getNextUrlOfJs", "getNextUrlOfJs()", kString},
    {"getSourceOfJs", "getSourceOfJs()", kString},
    {"getver", "getver()", {"number", "string"}},
    {"getlangid", "getlangid()", kNumber},
    {"getg_tk", "getg_tk('text')", kString},
    {"getroute", "getroute(12345)", {"string", "string", "string", "number"}},
    {"answerquestion", "answerquestion('question?')", {"string", "string", "string"}},
    {"openwall", "openwall('http://page/login')", kBoolean},
};

class ScriptFunctionsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    test::BypassProxiesForLoopback();
    ::unsetenv("RIVADOV_ROUTE_HOST");  // getroute answers at once, as without a network
    server_.Server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/html");
    });
    server_.Start();
    test::WriteFileBytes(Home() + "five.txt", "12345");
    engine_->SetAddressOpener({"/bin/sh", "-c", ":"});
    engine_->SetBoxProvider([](const std::string&, const std::string&, unsigned) { return int(kIdYes); });
    port_.canStartJobs = true;
  }
  void TearDown() override {
    web::CloseThreadConnections();
    EngineTest::TearDown();
  }

  // Opens a fresh script state and runs `code` in it.
  std::vector<std::string> RunFresh(const std::string& code) {
    if (!engine_->Scripts().OpenSiteScript(std::nullopt)) return {"error:the script state did not open"};
    lua_State* L = engine_->Scripts().State();
    test::Eval(L, "url = '" + server_.Url("") + "'; host = '" + server_.HostPort() + "'; home = '" + Home() + "'");
    return test::Eval(L, code);
  }
  void ExpectDocumented(const DocumentedFunction& f, const std::string& access) {
    EXPECT_EQ(RunFresh("return type(" + access + ")"), (std::vector<std::string>{"s:function"})) << access;
    EXPECT_EQ(TypesOf(RunFresh(std::string("return ") + f.call)), f.results) << f.call;
  }

  test::TestHttpServer server_;
};

TEST_F(ScriptFunctionsTest, EveryStarFunctionAnswersWithItsDocumentedKindsOfValue) {
  EXPECT_EQ(RunFresh("return type(star), star == package.loaded.star"), (std::vector<std::string>{"s:table", "true"}));
  for (const DocumentedFunction& f : kStarFunctions) ExpectDocumented(f, std::string("star.") + f.name);
}

TEST_F(ScriptFunctionsTest, EveryGlobalFunctionAnswersWithItsDocumentedKindsOfValue) {
  for (const DocumentedFunction& f : kGlobalFunctions) {
    // navigateWaitCompleted lets a shown page settle for seconds; without a
    // window it answers at once, with the same (no) values.
    port_.hasMainWindow = std::string(f.name) != "navigateWaitCompleted";
    ExpectDocumented(f, f.name);
  }
  port_.hasMainWindow = true;
  // The global msgbox is not star's: it only logs in a batch or without a window.
  // visit is navigate under another name, for the scripts that use it.
  EXPECT_EQ(RunFresh("return msgbox ~= star.msgbox, type(visit)"), (std::vector<std::string>{"true", "s:function"}));
}

}  // namespace
}  // namespace rivadov
