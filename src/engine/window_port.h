// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window port: the one seam between the engine and a window.
//
// A window serves three concerns, each its own interface so that every job
// sees only what it calls: the frame (frame_port.h: status line, boxes,
// balloons, title, promotion), the album view (album_port.h: the jobs' notices
// and tiles) and the browser (browser_port.h: what scripts ask of the shown
// page). A front end implements all three in one object, the window port, and
// installs it in its engine (Engine::SetWindowPort). The desktop program runs
// each call on the window thread; the command line runs it on the calling
// thread and prints; tests record the calls.
#pragma once

#include "engine/album_port.h"
#include "engine/browser_port.h"
#include "engine/frame_port.h"

namespace rivadov {

class Engine;

// The number of each window call, as traces of the window side name it: the
// calls began as window messages numbered up from 1024. This is the one place
// that keeps them.
enum class WindowMessage : int {
  kTrayIcon = 1025,             // the tray icon was clicked
  kSetPromotion = 1026,         // FramePort::SetPromotion
  kShowMessage = 1027,          // FramePort::ShowMessage
  kSetStatusText = 1028,        // FramePort::SetStatusText
  kSetTitleText = 1029,         // FramePort::SetTitleText
  kShowAndRaise = 1030,         // FramePort::ShowAndRaise
  kShowNewVersionLabel = 1031,  // FramePort::ShowNewVersionLabel
  kNavigate = 1033,             // BrowserPort::Navigate
  kListingStarted = 1034,       // AlbumPort::ListingStarted
  kListingEnded = 1035,         // AlbumPort::ListingEnded
  kDownloadStarted = 1036,      // AlbumPort::DownloadStarted
  kDownloadEnded = 1037,        // AlbumPort::DownloadEnded
  kAlbumAdded = 1040,           // AlbumPort::AlbumAdded
  kCoverReady = 1041,           // AlbumPort::CoverReady
  kPageGrabStarted = 1042,      // BrowserPort::PageGrabStarted
  kPageGrabEnded = 1043,        // BrowserPort::PageGrabEnded
  kGetPageCookies = 1044,       // BrowserPort::GetPageCookies
  kRequestPageSource = 1045,    // BrowserPort::RequestPageSource
  kRunPageScript = 1046,        // BrowserPort::RunPageScript
  kGetPageUrl = 1047,           // BrowserPort::GetPageUrl
  kNavigationCompleted = 1048,  // the shown page has loaded (the browser's own)
  kStartGuide = 1049,           // AlbumPort::StartGuide
};

class WindowPort : public FramePort, public AlbumPort, public BrowserPort {
 public:
  ~WindowPort() override = default;
};

// A port with no window: texts go nowhere, boxes answer 0, listings still keep
// the engine's state right.
class NullWindowPort : public WindowPort {
 public:
  explicit NullWindowPort(Engine& engine) : engine_(engine) {}
  int ShowMessage(const std::string&, int) override { return 0; }
  void SetStatusText(const std::string&) override {}
  void ShowTrayBalloon(const std::string&) override {}
  bool HasMainWindow() const override { return false; }
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;

 private:
  Engine& engine_;
};

}  // namespace rivadov
