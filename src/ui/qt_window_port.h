// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// QtWindowPort: the engine's window port in the desktop program, and the one
// place where threads are crossed.
//
// Every call is handed to the window side (a WindowPort living on the window
// thread, normally the main window) and runs there:
//  - "sent" calls: from the window thread a direct call; from any other thread
//    the call is queued to the window thread and the caller waits until it has
//    run, then gets its result (what Qt::BlockingQueuedConnection does, with one
//    difference: Close can release the wait);
//  - "posted" calls (showing the window, the new-version label, the promotion
//    rotation, the download's progress, the guide): queued; the caller goes on
//    at once.
//
// After Close (the window has closed), or once the window object is gone, every
// call returns at once with its "nothing happened" answer (0, empty texts,
// false), callers that were waiting are released, and a queued call that had not
// run yet never runs: no deadlock and no use of destroyed widgets while workers
// still run. The port itself must outlive every worker that may call it.
//
// The port also serves its engine's message boxes (InstallMessageBoxProvider):
// a QMessageBox on the window thread, the asking worker waiting until it closes.
#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/window_port.h"

class QObject;
class QWidget;

namespace rivadov {

class Engine;

class QtWindowPort : public WindowPort {
 public:
  // The port of `engine`'s window: `window` handles every call on the thread
  // that constructs the port (the window thread). `lifetime` is the object
  // whose destruction closes the port (the window); `boxParent` the parent of
  // message boxes. Both may be null.
  QtWindowPort(Engine& engine, WindowPort* window, QObject* lifetime, QWidget* boxParent = nullptr);
  ~QtWindowPort() override;
  QtWindowPort(const QtWindowPort&) = delete;
  QtWindowPort& operator=(const QtWindowPort&) = delete;

  // Refuses every later call and releases the callers that wait. Window thread.
  void Close();
  // Tests of the real program: every status line and message also goes to
  // standard output ("rivadov: status: TEXT", "rivadov: message KIND: TEXT",
  // UTF-8), where a test that drives the window can read what it says.
  void EchoForTesting(bool on) { echo_ = on; }
  bool IsClosed() const { return closed_.load(); }

  // The engine's box (AppContext::ShowBox) through this port. The box function
  // shows the box on the window thread (ShowQtMessageBox by default; tests give
  // another). After Close a box is a log line and answers its default button.
  using BoxFunction = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;
  void InstallMessageBoxProvider(BoxFunction box = nullptr);
  int ShowBox(const std::string& text, const std::string& caption, unsigned type);

  // --- WindowPort ---
  void SetPromotion(const std::string& name, const std::string& address) override;
  void StartPromotionRotation() override;
  int ShowMessage(const std::string& text, int kind) override;
  void SetStatusText(const std::string& text) override;
  void SetTitleText(const std::string& text) override;
  void ShowAndRaise() override;
  void ShowNewVersionLabel() override;
  void ShowTrayBalloon(const std::string& text) override;
  bool HasMainWindow() const override { return true; }
  bool PostToWindow(const std::function<void()>& call) override {
    Post(call);
    return true;
  }
  void Navigate(NavigateCommand command, const std::string& address) override;
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) override;
  void AlbumViewCleared() override;
  void CoverReady(const std::shared_ptr<AlbumRecord>& album) override;
  void PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) override;
  void AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) override;
  void PictureEnded(const PictureReport& picture, const DownloadProgress& progress) override;
  void AlbumEnded(int album, const DownloadProgress& progress) override;
  void RunEnded(const DownloadProgress& progress) override;
  void ProgressChanged(const DownloadProgress& progress) override;
  void OpenFolder(const std::string& folder) override;
  void PageGrabStarted() override;
  void PageGrabEnded() override;
  std::string GetPageCookies() override;
  void RequestPageSource(const std::string* selector) override;
  void RunPageScript(const std::string& code) override;
  std::string GetPageUrl() override;
  void StartGuide() override;
  bool StartListingFromScript() override;
  bool StartDownloadFromScript() override;
  bool AskAnswer(const std::string& question, std::string& answer, std::string& code) override;

  // Runs `handler` on the window thread and waits for it (a sent call); false
  // when the port refused it or was closed before it ran.
  bool Send(const std::function<void()>& handler);
  // Queues `handler` to the window thread (a posted call).
  void Post(std::function<void()> handler);

 private:
  struct PendingCall;

  bool OnWindowThread() const;
  // On the window thread: runs its event loop until `answered` (a browser
  // answer that comes in a callback), the browser wait has passed, or the
  // port closes. Elsewhere: returns at once.
  void AwaitOnWindowThread(const std::function<bool()>& answered);
  // Window thread: whether a handler may still run.
  bool Open() const;

  Engine& engine_;
  WindowPort* window_;
  QPointer<QObject> lifetime_;
  QPointer<QWidget> boxParent_;
  bool hasLifetime_;
  QObject* receiver_;  // lives on the window thread; queued calls are delivered to it
  std::atomic<bool> closed_{false};
  std::atomic<bool> echo_{false};
  std::mutex mutex_;  // guards pending_ and orders posting against Close
  std::vector<std::weak_ptr<PendingCall>> pending_;
  BoxFunction box_;
};

}  // namespace rivadov
