// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A script's requests to the embedded browser: the wait for the answer, the
// late answer of a given-up request, and the release when the browser goes.
#include "engine/browser_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/browser_port.h"
#include "platform/event.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;

// A browser that takes each request's number and answers as the test says.
class FakeBrowser : public BrowserPort {
 public:
  explicit FakeBrowser(BrowserBridge& bridge) : bridge_(bridge) {}

  void Navigate(NavigateCommand command, const std::string& address) override {
    navigations.push_back(std::to_string(static_cast<int>(command)) + "|" + address);
    if (completesNavigation) bridge_.NavigationCompleted();
  }
  void RequestPageSource(const std::string* selector) override {
    selectors.push_back(selector ? *selector : "<none>");
    sourceRequests.push_back(bridge_.SourceRequest());
    if (onSource) onSource(sourceRequests.back());
    asked.Set();
  }
  void RunPageScript(const std::string& code) override {
    scripts.push_back(code);
    scriptRequests.push_back(bridge_.ScriptRequest());
    if (onScript) onScript(scriptRequests.back());
  }

  bool completesNavigation = true;
  std::function<void(unsigned)> onSource;
  std::function<void(unsigned)> onScript;
  std::vector<std::string> navigations;
  std::vector<std::string> selectors;
  std::vector<std::string> scripts;
  std::vector<unsigned> sourceRequests;
  std::vector<unsigned> scriptRequests;
  ManualResetEvent asked;

 private:
  BrowserBridge& bridge_;
};

TEST(BrowserBridge, TheSourceAnswerOfTheRequestWaitedForIsReturned) {
  BrowserBridge bridge;
  FakeBrowser browser(bridge);
  browser.onSource = [&](unsigned request) { bridge.AnswerSource(request, "<html>page</html>"); };
  const std::string selector = "img";
  EXPECT_EQ(bridge.Source(browser, &selector), std::optional<std::string>("<html>page</html>"));
  EXPECT_EQ(bridge.Source(browser, nullptr), std::optional<std::string>("<html>page</html>"));
  EXPECT_EQ(browser.selectors, (std::vector<std::string>{"img", "<none>"}));
  // Each request has a number of its own.
  ASSERT_EQ(browser.sourceRequests.size(), 2u);
  EXPECT_NE(browser.sourceRequests[0], browser.sourceRequests[1]);
}

// A worker gave up on the first request; the answer of that request comes
// during the second one's wait and must not pass for the second's answer.
TEST(BrowserBridge, TheLateAnswerOfAGivenUpRequestIsDropped) {
  struct Case {
    const char* name;
    bool answerTheNewRequest;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"only the late answer comes", false, std::nullopt},
      {"the late answer, then the new one", true, std::string("new page")},
  };
  for (const Case& c : cases) {
    BrowserBridge bridge;
    FakeBrowser browser(bridge);
    bridge.SetWaitLimit(0ms);  // nothing comes after the request returns
    EXPECT_EQ(bridge.Source(browser, nullptr), std::nullopt) << c.name;
    const unsigned givenUp = browser.sourceRequests.back();
    browser.onSource = [&](unsigned request) {
      bridge.AnswerSource(givenUp, "old page");
      if (c.answerTheNewRequest) bridge.AnswerSource(request, "new page");
    };
    EXPECT_EQ(bridge.Source(browser, nullptr), c.expected) << c.name;
  }
}

TEST(BrowserBridge, APageScriptHasRunOnlyWhenItsOwnRequestIsAnswered) {
  struct Case {
    const char* name;
    bool answerOwn;
    bool answerOlder;
    bool expected;
  };
  const Case cases[] = {
      {"no answer", false, false, false},
      {"only an older request's answer", false, true, false},
      {"its own answer", true, false, true},
  };
  for (const Case& c : cases) {
    BrowserBridge bridge;
    FakeBrowser browser(bridge);
    bridge.SetWaitLimit(0ms);
    EXPECT_FALSE(bridge.RunScript(browser, "first()")) << c.name;
    const unsigned older = browser.scriptRequests.back();
    browser.onScript = [&](unsigned request) {
      if (c.answerOlder) bridge.AnswerScript(older);
      if (c.answerOwn) bridge.AnswerScript(request);
    };
    EXPECT_EQ(bridge.RunScript(browser, "second()"), c.expected) << c.name;
    EXPECT_EQ(browser.scripts, (std::vector<std::string>{"first()", "second()"})) << c.name;
  }
}

TEST(BrowserBridge, NavigateOpensUnlessShownAndSaysWhetherTheNavigationCompleted) {
  for (const bool completes : {true, false}) {
    BrowserBridge bridge;
    FakeBrowser browser(bridge);
    browser.completesNavigation = completes;
    EXPECT_EQ(bridge.Navigate(browser, "https://a.example/", 0ms), completes);
    EXPECT_EQ(bridge.NavigationDone(), completes);
    EXPECT_EQ(browser.navigations,
              std::vector<std::string>{std::to_string(static_cast<int>(NavigateCommand::kOpenUnlessShown)) +
                                       "|https://a.example/"});
  }
}

// The browser goes while a worker waits: the worker goes on at once, with an
// empty text rather than an older page's.
TEST(BrowserBridge, ReleasingEndsAWaitWithNothingOfAnOlderPage) {
  BrowserBridge bridge;
  FakeBrowser browser(bridge);
  browser.onSource = [&](unsigned request) { bridge.AnswerSource(request, "older page"); };
  ASSERT_EQ(bridge.Source(browser, nullptr), std::optional<std::string>("older page"));
  browser.onSource = nullptr;
  browser.asked.Reset();
  std::optional<std::string> answer;
  std::thread worker([&] { answer = bridge.Source(browser, nullptr); });
  browser.asked.Wait();
  bridge.ReleaseAll();
  worker.join();
  EXPECT_EQ(answer, std::optional<std::string>(""));
  EXPECT_TRUE(bridge.ScriptAnswered());
  EXPECT_TRUE(bridge.NavigationDone());
}

// An answer that came before the release is the answer: the release does not
// wipe it.
TEST(BrowserBridge, ReleasingKeepsAnAnswerThatAlreadyCame) {
  BrowserBridge bridge;
  FakeBrowser browser(bridge);
  browser.onSource = [&](unsigned request) {
    bridge.AnswerSource(request, "this page");
    bridge.ReleaseAll();
  };
  EXPECT_EQ(bridge.Source(browser, nullptr), std::optional<std::string>("this page"));
  EXPECT_EQ(bridge.SourceText(), "this page");
}

}  // namespace
}  // namespace rivadov
