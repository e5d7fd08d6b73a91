// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge between a script's worker and the embedded browser: a request
// (run a page script, get the page source, navigate), the wait for its answer
// with a time-out, and the answer the browser hands back. One per engine.
//
// The waiting side makes one call per request kind (RunScript, Source,
// Navigate); it returns when the answer is in or the wait limit has passed, so
// that a lost answer cannot hang a job. The browser side answers with one call
// per kind. Every source and page-script request has a number: the browser
// takes it when the request reaches it and hands it back with the answer. A
// worker that gave up on an answer asks again under a new number, so the late
// answer of the old request is dropped instead of answering the new one with
// an older page.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/event.h"

namespace rivadov {

class BrowserPort;

class BrowserBridge {
 public:
  // The longest a worker waits for an answer of the browser (tests shorten it).
  static constexpr std::chrono::milliseconds kDefaultWaitLimit{30000};

  // --- the waiting side ---

  // Asks for the shown page's source (with a selector: its element listing)
  // and waits for it; nothing when no answer came within the wait limit.
  std::optional<std::string> Source(BrowserPort& browser, const std::string* selector);
  // Runs page script in the shown page and waits until it has run; false when
  // it had not within the wait limit.
  bool RunScript(BrowserPort& browser, const std::string& code);
  // Opens `address` unless the shown page has it, then waits at most `wait`
  // for the navigation to complete (0: not at all); whether it completed.
  bool Navigate(BrowserPort& browser, const std::string& address, std::chrono::milliseconds wait);

  // --- the browser side ---

  // The number of the latest source or page-script request: the browser takes
  // it when the request reaches it and hands it back with the answer.
  unsigned SourceRequest() const { return sourceRequest_.load(); }
  unsigned ScriptRequest() const { return scriptRequest_.load(); }
  // The answers. One to a request other than the latest is dropped.
  void AnswerSource(unsigned request, const std::string& text);
  void AnswerScript(unsigned request);
  // A navigation began on the browser's own account (back, forward): the wait
  // for a navigation lasts until it completes.
  void NavigationStarted() { navigated_.Reset(); }
  // The navigation completed, or there is nothing to wait for.
  void NavigationCompleted() { navigated_.Set(); }

  // Whether the latest request has its answer (a wait on the browser's own
  // thread runs its event loop until then).
  bool SourceAnswered() const { return sourceAnswered_.IsSet(); }
  bool ScriptAnswered() const { return scriptAnswered_.IsSet(); }
  bool NavigationDone() const { return navigated_.IsSet(); }
  // Waits for the navigation under way (tests that drive the browser).
  bool WaitForNavigation(std::chrono::milliseconds wait) { return navigated_.WaitFor(wait); }
  // The latest source answer handed over.
  std::string SourceText() const;

  // The browser is gone or the engine ends: every wait ends at once, a source
  // request not yet answered with an empty text.
  void ReleaseAll();

  std::chrono::milliseconds WaitLimit() const { return std::chrono::milliseconds(waitLimitMs_.load()); }
  void SetWaitLimit(std::chrono::milliseconds limit) { waitLimitMs_ = static_cast<int>(limit.count()); }

 private:
  mutable std::mutex mutex_;  // guards sourceText_ and orders an answer against a new request
  std::string sourceText_;
  std::atomic<unsigned> sourceRequest_{0};
  std::atomic<unsigned> scriptRequest_{0};
  ManualResetEvent sourceAnswered_;
  ManualResetEvent scriptAnswered_;
  ManualResetEvent navigated_;
  std::atomic<int> waitLimitMs_{static_cast<int>(kDefaultWaitLimit.count())};
};

}  // namespace rivadov
