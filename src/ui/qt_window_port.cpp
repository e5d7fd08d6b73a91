// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_window_port.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "ui/desktop_services.h"

namespace rivadov {

// One sent call: the caller waits until the window thread has run it, or until
// Close releases it (then `ran` stays false).
struct QtWindowPort::PendingCall {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ran = false;

  void Finish(bool didRun) {
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    ran = didRun;
    finished.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mutex);
    finished.wait(lock, [this] { return done; });
    return ran;
  }
};

namespace {

// A sent call with a result. The handler stores its result in shared storage, so
// a caller released by Close never sees a half-written value, and a handler
// that finishes after the release writes into storage that is still alive.
template <typename R>
R SendFor(QtWindowPort& port, std::function<R()> handler, R fallback) {
  struct Slot {
    std::mutex mutex;
    R value;
  };
  auto slot = std::make_shared<Slot>();
  const bool ran = port.Send([handler = std::move(handler), slot] {
    R value = handler();
    std::lock_guard lock(slot->mutex);
    slot->value = std::move(value);
  });
  if (!ran) return fallback;
  std::lock_guard lock(slot->mutex);
  return std::move(slot->value);
}

}  // namespace

QtWindowPort::QtWindowPort(Engine& engine, WindowPort* window, QObject* lifetime, QWidget* boxParent)
    : engine_(engine), window_(window), lifetime_(lifetime), boxParent_(boxParent), hasLifetime_(lifetime != nullptr),
      receiver_(new QObject) {
  if (lifetime) QObject::connect(lifetime, &QObject::destroyed, receiver_, [this] { Close(); });
}

QtWindowPort::~QtWindowPort() {
  Close();
  if (&engine_.Port() == this) engine_.SetWindowPort(nullptr);
  if (box_) engine_.SetBoxProvider(nullptr);
  delete receiver_;  // drops the queued calls that never ran
}

bool QtWindowPort::OnWindowThread() const { return QThread::currentThread() == receiver_->thread(); }

bool QtWindowPort::Open() const { return !closed_.load() && (!hasLifetime_ || lifetime_); }

void QtWindowPort::Close() {
  std::vector<std::shared_ptr<PendingCall>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& weak : pending_)
      if (auto call = weak.lock()) waiting.push_back(std::move(call));
    pending_.clear();
  }
  for (auto& call : waiting) call->Finish(false);
}

bool QtWindowPort::Send(const std::function<void()>& handler) {
  if (OnWindowThread()) {
    if (!Open()) return false;
    handler();
    return true;
  }
  auto call = std::make_shared<PendingCall>();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [](const std::weak_ptr<PendingCall>& w) { return w.expired(); }),
                   pending_.end());
    pending_.push_back(call);
    QMetaObject::invokeMethod(
        receiver_,
        [this, call, handler] {
          if (!Open()) {
            call->Finish(false);
            return;
          }
          handler();
          call->Finish(true);
        },
        Qt::QueuedConnection);
  }
  return call->Wait();
}

void QtWindowPort::Post(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  QMetaObject::invokeMethod(
      receiver_,
      [this, handler = std::move(handler)] {
        if (Open()) handler();
      },
      Qt::QueuedConnection);
}

// --- boxes ---

void QtWindowPort::InstallMessageBoxProvider(BoxFunction box) {
  box_ = box ? std::move(box) : BoxFunction([this](const std::string& text, const std::string& caption, unsigned type) {
    return ShowQtMessageBox(text, caption, type, boxParent_);
  });
  engine_.SetBoxProvider([this](const std::string& text, const std::string& caption, unsigned type) {
    return ShowBox(text, caption, type);
  });
}

int QtWindowPort::ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  BoxFunction box = box_;
  std::optional<int> result;
  if (box) result = SendFor<std::optional<int>>(*this, [=] { return std::optional<int>(box(text, caption, type)); }, {});
  if (result) return *result;
  // No window to ask any more: the text is not lost, and the default answers.
  engine_.WriteLog(caption.empty() ? text : "[" + caption + "] " + text);
  return DefaultBoxResult(type);
}

// --- the window port ---

void QtWindowPort::SetPromotion(const std::string& name, const std::string& address) {
  Send([this, name, address] { window_->SetPromotion(name, address); });
}

namespace {

void Echo(const std::string& what, const std::string& text) {
  std::printf("rivadov: %s: %s\n", what.c_str(), text.c_str());
  std::fflush(stdout);
}

}  // namespace

int QtWindowPort::ShowMessage(const std::string& text, int kind) {
  if (echo_) Echo("message " + std::to_string(kind), text);
  return SendFor<int>(*this, [this, text, kind] { return window_->ShowMessage(text, kind); }, 0);
}

void QtWindowPort::SetStatusText(const std::string& text) {
  if (echo_) Echo("status", text);
  Send([this, text] { window_->SetStatusText(text); });
}

void QtWindowPort::SetTitleText(const std::string& text) {
  Send([this, text] { window_->SetTitleText(text); });
}

void QtWindowPort::ShowAndRaise() {
  Post([this] { window_->ShowAndRaise(); });
}

void QtWindowPort::StartPromotionRotation() {
  Post([this] { window_->StartPromotionRotation(); });
}

void QtWindowPort::ShowNewVersionLabel() {
  Post([this] { window_->ShowNewVersionLabel(); });
}

void QtWindowPort::ShowTrayBalloon(const std::string& text) {
  Send([this, text] { window_->ShowTrayBalloon(text); });
}

// The three browser requests: a request that cannot reach the window any more
// is answered as a window without a browser answers it, so that no script
// waits for an answer that cannot come.
void QtWindowPort::Navigate(NavigateCommand command, const std::string& address) {
  if (!Send([this, command, address] { window_->Navigate(command, address); }))
    engine_.Bridge().NavigationCompleted();
}

void QtWindowPort::ListingStarted() {
  Send([this] { window_->ListingStarted(); });
}

void QtWindowPort::ListingEnded() {
  Send([this] { window_->ListingEnded(); });
}

void QtWindowPort::DownloadStarted() {
  Send([this] { window_->DownloadStarted(); });
}

void QtWindowPort::DownloadEnded() {
  Send([this] { window_->DownloadEnded(); });
}

void QtWindowPort::AlbumAdded(const std::shared_ptr<AlbumRecord>& album) {
  Send([this, album] { window_->AlbumAdded(album); });
}

void QtWindowPort::AlbumViewCleared() {
  Send([this] { window_->AlbumViewCleared(); });
}

void QtWindowPort::CoverReady(const std::shared_ptr<AlbumRecord>& album) {
  Send([this, album] { window_->CoverReady(album); });
}

void QtWindowPort::PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
  Post([this, album, picture, pictures, albumBytes] { window_->PictureStored(album, picture, pictures, albumBytes); });
}

// The run's progress is posted: the download does not wait for the window.
void QtWindowPort::AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) {
  Post([this, album, name, pictures, progress] { window_->AlbumStarted(album, name, pictures, progress); });
}

void QtWindowPort::PictureEnded(const PictureReport& picture, const DownloadProgress& progress) {
  Post([this, picture, progress] { window_->PictureEnded(picture, progress); });
}

void QtWindowPort::AlbumEnded(int album, const DownloadProgress& progress) {
  Post([this, album, progress] { window_->AlbumEnded(album, progress); });
}

void QtWindowPort::ProgressChanged(const DownloadProgress& progress) {
  Post([this, progress] { window_->ProgressChanged(progress); });
}

void QtWindowPort::RunEnded(const DownloadProgress& progress) {
  Post([this, progress] { window_->RunEnded(progress); });
}

void QtWindowPort::OpenFolder(const std::string& folder) {
  Send([this, folder] { window_->OpenFolder(folder); });
}

void QtWindowPort::PageGrabStarted() {
  Send([this] { window_->PageGrabStarted(); });
}

void QtWindowPort::PageGrabEnded() {
  Send([this] { window_->PageGrabEnded(); });
}

// The cookie text comes from page script, so the window answers in a callback;
// the caller waits for it, but never longer than a browser answer may take.
std::string QtWindowPort::GetPageCookies() {
  struct Slot {
    ManualResetEvent done;
    std::mutex mutex;
    std::string text;
  };
  auto slot = std::make_shared<Slot>();
  auto finish = [slot](const std::string& text) {
    {
      std::lock_guard lock(slot->mutex);
      slot->text = text;
    }
    slot->done.Set();
  };
  if (!Send([this, finish] { window_->RequestPageCookies(finish); })) return {};
  AwaitOnWindowThread([slot] { return slot->done.IsSet(); });
  if (!slot->done.WaitFor(engine_.Bridge().WaitLimit())) {
    engine_.LogText("log_browser_cookie_timeout", "the browser did not answer the cookie request in time");
    return {};
  }
  std::lock_guard lock(slot->mutex);
  return slot->text;
}

void QtWindowPort::RequestPageSource(const std::string* selector) {
  std::optional<std::string> copy;
  if (selector) copy = *selector;
  BrowserBridge& bridge = engine_.Bridge();
  const unsigned request = bridge.SourceRequest();
  if (!Send([this, copy] { window_->RequestPageSource(copy ? &*copy : nullptr); }))
    bridge.AnswerSource(request, std::string());
  AwaitOnWindowThread([&bridge] { return bridge.SourceAnswered(); });
}

void QtWindowPort::RunPageScript(const std::string& code) {
  BrowserBridge& bridge = engine_.Bridge();
  const unsigned request = bridge.ScriptRequest();
  if (!Send([this, code] { window_->RunPageScript(code); })) bridge.AnswerScript(request);
  AwaitOnWindowThread([&bridge] { return bridge.ScriptAnswered(); });
}

// The page answers through the window thread's event loop. A worker simply
// waits for its event; a script running on the window thread itself (an end
// hook) would wait for an answer that can never come while it blocks, so the
// loop runs here until the answer is in, at most as long as a worker waits.
void QtWindowPort::AwaitOnWindowThread(const std::function<bool()>& answered) {
  if (!OnWindowThread() || answered()) return;
  QElapsedTimer elapsed;
  elapsed.start();
  const auto limit = engine_.Bridge().WaitLimit().count();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (answered() || elapsed.elapsed() >= limit || !Open()) loop.quit();
  });
  poll.start();
  loop.exec();
}

std::string QtWindowPort::GetPageUrl() {
  return SendFor<std::string>(*this, [this] { return window_->GetPageUrl(); }, {});
}

void QtWindowPort::StartGuide() {
  Post([this] { window_->StartGuide(); });
}

bool QtWindowPort::StartListingFromScript() {
  return SendFor<bool>(*this, [this] { return window_->StartListingFromScript(); }, false);
}

bool QtWindowPort::StartDownloadFromScript() {
  return SendFor<bool>(*this, [this] { return window_->StartDownloadFromScript(); }, false);
}

bool QtWindowPort::AskAnswer(const std::string& question, std::string& answer, std::string& code) {
  struct Answer {
    bool asked = false;
    std::string answer, code;
  };
  const Answer result = SendFor<Answer>(
      *this,
      [this, question] {
        Answer a;
        a.asked = window_->AskAnswer(question, a.answer, a.code);
        return a;
      },
      Answer{});
  if (!result.asked) return false;
  answer = result.answer;
  code = result.code;
  return true;
}

}  // namespace rivadov
