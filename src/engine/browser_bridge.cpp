// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/browser_bridge.h"

#include <algorithm>

#include "engine/browser_port.h"

namespace rivadov {

std::optional<std::string> BrowserBridge::Source(BrowserPort& browser, const std::string* selector) {
  {
    std::lock_guard lock(mutex_);
    // The number goes up and the event is reset under the lock, so an answer to the earlier number
    // cannot set this wait: after request 4 timed out, this makes 5 and a late AnswerSource(4) is
    // dropped.
    ++sourceRequest_;
    sourceAnswered_.Reset();
  }
  browser.RequestPageSource(selector);
  // After ReleaseAll the wait ends at once and the text returned is empty unless an answer had
  // come.
  if (!sourceAnswered_.WaitFor(WaitLimit())) return std::nullopt;
  return SourceText();
}

bool BrowserBridge::RunScript(BrowserPort& browser, const std::string& code) {
  {
    std::lock_guard lock(mutex_);
    ++scriptRequest_;
    scriptAnswered_.Reset();
  }
  browser.RunPageScript(code);
  return scriptAnswered_.WaitFor(WaitLimit());
}

bool BrowserBridge::Navigate(BrowserPort& browser, const std::string& address, std::chrono::milliseconds wait) {
  // Reset before the command, so a completion the browser reports during Navigate still ends the
  // wait.
  navigated_.Reset();
  browser.Navigate(NavigateCommand::kOpenUnlessShown, address);
  // A negative wait counts as zero, which only tells whether the navigation event is already set.
  return navigated_.WaitFor(std::max(std::chrono::milliseconds(0), wait));
}

void BrowserBridge::AnswerSource(unsigned request, const std::string& text) {
  std::lock_guard lock(mutex_);
  // The text is kept only for the latest number.
  if (request != sourceRequest_.load()) return;
  sourceText_ = text;
  sourceAnswered_.Set();
}

void BrowserBridge::AnswerScript(unsigned request) {
  std::lock_guard lock(mutex_);
  if (request == scriptRequest_.load()) scriptAnswered_.Set();
}

std::string BrowserBridge::SourceText() const {
  std::lock_guard lock(mutex_);
  return sourceText_;
}

void BrowserBridge::ReleaseAll() {
  {
    std::lock_guard lock(mutex_);
    // An older page's text must not pass for the answer that never came.
    if (!sourceAnswered_.IsSet()) sourceText_.clear();
    sourceAnswered_.Set();
    scriptAnswered_.Set();
  }
  navigated_.Set();
}

}  // namespace rivadov
