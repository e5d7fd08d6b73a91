// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded browser's share of the window port: what scripts ask of the
// shown page. Without a browser every request answers at once: empty texts,
// and the browser bridge's answers are left for the caller's bounded wait.
//
// Each call is one request to the window (their numbers in traces:
// WindowMessage, window_port.h) and is sent: it returns after the window has
// handled it. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>

namespace rivadov {

// The navigation commands of Navigate. Any other number acts as kOpen.
enum class NavigateCommand : int {
  kOpen = 0,             // navigate to the address (when not empty) and show it in the address box
  kBack = 1,             // go back in the history
  kForward = 2,          // go forward in the history
  kShowAddress = 3,      // only put the address into the address box when it differs; no navigation
  kOpenUnlessShown = 4,  // open the address unless the shown page has it; then only set the navigation event
};

class BrowserPort {
 public:
  virtual ~BrowserPort() = default;

  // A navigation command for the browser.
  virtual void Navigate(NavigateCommand command, const std::string& address) { (void)command, (void)address; }

  // A page grab starts and ends.
  virtual void PageGrabStarted() {}
  virtual void PageGrabEnded() {}

  // The cookie text of the shown page.
  virtual std::string GetPageCookies() { return {}; }
  // The window side of GetPageCookies for a browser that answers later: `done` gets
  // the text on the window thread, once, possibly after this returns. The
  // window port's GetPageCookies waits for it (at most the bridge's wait limit).
  virtual void RequestPageCookies(std::function<void(const std::string&)> done) { done(GetPageCookies()); }
  // Asks the browser for the shown page's source (or, with
  // a selector, its element listing); the browser hands it to the engine's
  // browser bridge (AnswerSource), possibly after returning.
  virtual void RequestPageSource(const std::string* selector) { (void)selector; }
  // Runs script code in the shown page; the browser tells
  // the bridge (AnswerScript) when it has run.
  virtual void RunPageScript(const std::string& code) { (void)code; }
  // The address of the shown page.
  virtual std::string GetPageUrl() { return {}; }
};

}  // namespace rivadov
