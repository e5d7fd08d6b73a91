// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt window port: where worker threads meet the window thread. Sent calls
// run on the window thread while the worker waits and return their result;
// posted calls are queued; after the window has closed every call returns at
// once. Also a real listing job talking to the real main window.

#include "ui/qt_window_port.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/settings.h"
#include "engine/album_records.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/listing_job.h"
#include "engine/workers.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "support/engine_fixture.h"
#include "ui/main_window.h"
#include "ui_support.h"

namespace rivadov {
namespace {

using namespace std::chrono_literals;

// The window side: records each call and the thread it ran on.
class FakeWindow : public WindowPort {
 public:
  struct Call {
    std::string what;
    QThread* thread;
  };
  int ShowMessage(const std::string& text, int kind) override {
    Record("message " + text);
    return kind * 10;
  }
  void SetStatusText(const std::string& text) override { Record("status " + text); }
  void ShowTrayBalloon(const std::string& text) override { Record("balloon " + text); }
  bool HasMainWindow() const override { return true; }
  void ListingStarted() override { Record("listing-started"); }
  void ListingEnded() override { Record("listing-ended"); }
  void ShowAndRaise() override { Record("raise"); }
  void ShowNewVersionLabel() override { Record("new-version"); }
  std::string GetPageUrl() override {
    Record("url");
    return "https://shown.example/";
  }
  bool AskAnswer(const std::string& question, std::string& answer, std::string& code) override {
    Record("ask " + question);
    answer = "42";
    code = "abcd";
    return true;
  }
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Record(std::string what) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(what), QThread::currentThread()});
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// Runs `job` on a worker while this (the window) thread keeps handling events.
void RunOnWorkerWhilePumping(const std::function<void()>& job) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    job();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
}

// Runs `job` on a worker and waits for it without handling any event.
bool RunOnWorkerWithoutPumping(const std::function<void()>& job, std::chrono::milliseconds limit = 5s) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    job();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const bool finished = done;
  if (!finished) {
    // Let the stuck call run so the thread can be joined; the test has failed.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  worker.join();
  return finished;
}

// Holds back the calls queued to a port (its receiver is a plain QObject without
// parent) and counts them: once a worker's call is held, the worker is surely
// waiting for it, and the call never runs, as on a window thread that handles no
// event. Window thread only.
class HeldPortCalls : public QObject {
 public:
  HeldPortCalls() { QCoreApplication::instance()->installEventFilter(this); }
  ~HeldPortCalls() override { QCoreApplication::instance()->removeEventFilter(this); }
  int Count() const { return held_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MetaCall || watched->parent() != nullptr ||
        watched->metaObject() != &QObject::staticMetaObject)
      return false;
    ++held_;
    return true;  // dropped: the queued call is destroyed without running
  }

 private:
  int held_ = 0;
};

class QtWindowPortTest : public test::FrameTest {
 protected:
  QThread* WindowThread() { return QThread::currentThread(); }
  FakeWindow window_;
};

TEST_F(QtWindowPortTest, SentCallsFromAWorkerRunOnTheWindowThreadAndReturnTheirResult) {
  QtWindowPort port(*engine_, &window_, nullptr);
  int result = 0;
  std::string url, answer, code;
  bool asked = false;
  QThread* workerThread = nullptr;
  RunOnWorkerWhilePumping([&] {
    workerThread = QThread::currentThread();
    port.SetStatusText("hello");
    result = port.ShowMessage("question", 3);
    url = port.GetPageUrl();
    asked = port.AskAnswer("2*21?", answer, code);
    port.ListingStarted();
  });
  EXPECT_EQ(result, 30);
  EXPECT_EQ(url, "https://shown.example/");
  EXPECT_TRUE(asked);
  EXPECT_EQ(answer, "42");
  EXPECT_EQ(code, "abcd");
  const auto calls = window_.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].what, "status hello");
  EXPECT_EQ(calls[4].what, "listing-started");
  for (const auto& call : calls) {
    EXPECT_EQ(call.thread, WindowThread()) << call.what;
    EXPECT_NE(call.thread, workerThread) << call.what;
  }
  EXPECT_TRUE(port.HasMainWindow());
}

TEST_F(QtWindowPortTest, SentCallsOnTheWindowThreadAreDirectAndPostedCallsAreQueued) {
  QtWindowPort port(*engine_, &window_, nullptr);
  port.SetStatusText("direct");
  EXPECT_EQ(port.GetPageUrl(), "https://shown.example/");
  ASSERT_EQ(window_.Calls().size(), 2u);  // no event handled in between

  port.ShowAndRaise();
  EXPECT_EQ(window_.Calls().size(), 2u);
  // A worker's post returns although the window thread handles nothing.
  EXPECT_TRUE(RunOnWorkerWithoutPumping([&] { port.ShowNewVersionLabel(); }));
  EXPECT_EQ(window_.Calls().size(), 2u);
  Pump();
  const auto calls = window_.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].what, "raise");
  EXPECT_EQ(calls[3].what, "new-version");
  EXPECT_EQ(calls[3].thread, WindowThread());
}

TEST_F(QtWindowPortTest, AfterCloseEveryCallReturnsAtOnceAndNothingRuns) {
  QtWindowPort port(*engine_, &window_, nullptr);
  port.ShowAndRaise();  // queued before the close: must not run after it
  port.Close();
  int result = -1;
  std::string url = "unchanged", answer;
  bool asked = true;
  EXPECT_TRUE(RunOnWorkerWithoutPumping([&] {
    port.SetStatusText("late");
    result = port.ShowMessage("late", 3);
    url = port.GetPageUrl();
    asked = port.AskAnswer("late?", answer, answer);
    port.ShowNewVersionLabel();
    port.ListingEnded();
  }, 2s));
  port.SetStatusText("late on the window thread");
  Pump();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(url, "");
  EXPECT_FALSE(asked);
  EXPECT_TRUE(window_.Calls().empty());
}

TEST_F(QtWindowPortTest, CloseReleasesWorkersThatWait) {
  QtWindowPort port(*engine_, &window_, nullptr);
  Pump();  // nothing else is left to deliver
  HeldPortCalls held;
  constexpr int kWorkers = 4;
  std::vector<int> results(kWorkers, -1);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&, i] {
      results[i] = port.ShowMessage("waiting", 2);  // its call is held back: it never runs
    });
  }
  // Every worker has queued its call and waits for it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (held.Count() < kWorkers && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(held.Count(), kWorkers);
  port.Close();
  for (auto& w : workers) w.join();  // would hang if the waits were not released
  for (int r : results) EXPECT_EQ(r, 0);
  Pump();
  EXPECT_TRUE(window_.Calls().empty());  // the queued calls never run
}

TEST_F(QtWindowPortTest, DestroyingTheWindowClosesThePort) {
  auto* lifetime = new QObject;
  QtWindowPort port(*engine_, &window_, lifetime);
  EXPECT_FALSE(port.IsClosed());
  delete lifetime;
  EXPECT_TRUE(port.IsClosed());
  int result = -1;
  EXPECT_TRUE(RunOnWorkerWithoutPumping([&] { result = port.ShowMessage("gone", 1); }, 2s));
  EXPECT_EQ(result, 0);
}

TEST_F(QtWindowPortTest, ManyWorkersAndACloseWhileTheyRun) {
  QtWindowPort port(*engine_, &window_, nullptr);
  engine_->SetWindowPort(&port);
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        engine_->Port().SetStatusText("x");
        engine_->Port().GetPageUrl();
        engine_->Port().ShowNewVersionLabel();
        ++calls;
      }
    });
  }
  // Pump until the workers have made a fair number of calls through the port.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (calls < 60 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  port.Close();
  const long atClose = calls;
  EXPECT_TRUE(test::WaitFor([&] { return calls > atClose + 1000; }, 5s));  // they run on, unblocked
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_GT(atClose, 6);
  engine_->SetWindowPort(nullptr);
}

TEST_F(QtWindowPortTest, BoxesFromAWorkerWaitForTheWindowThreadAndAfterCloseGoToTheLog) {
  QtWindowPort port(*engine_, &window_, nullptr);
  QThread* boxThread = nullptr;
  port.InstallMessageBoxProvider([&](const std::string& text, const std::string& caption, unsigned type) {
    boxThread = QThread::currentThread();
    EXPECT_EQ(text, "continue?");
    EXPECT_EQ(caption, "script");
    EXPECT_EQ(type, unsigned(kBoxYesNo));
    return int(kIdNo);
  });
  int result = 0;
  RunOnWorkerWhilePumping([&] { result = engine_->ShowBox("continue?", "script", kBoxYesNo); });
  EXPECT_EQ(result, kIdNo);
  EXPECT_EQ(boxThread, WindowThread());

  port.Close();
  EXPECT_TRUE(RunOnWorkerWithoutPumping([&] {
    result = engine_->ShowBox("too late", "script", kBoxYesNo | kBoxDefaultButton2);
  }, 2s));
  EXPECT_EQ(result, kIdNo);  // the default button
  EXPECT_EQ(CountLogLines("[script] too late"), 1);
}

TEST_F(QtWindowPortTest, BrowserRequestsThatCannotReachTheWindowAreAnsweredAtOnce) {
  QtWindowPort port(*engine_, &window_, nullptr);
  port.Close();
  BrowserBridge& bridge = engine_->Bridge();
  // An older page's text is there, and it must not pass for the answer.
  bridge.AnswerSource(bridge.SourceRequest(), "old");
  // No wait at all: each answer must be in when the request returns.
  bridge.SetWaitLimit(0ms);
  const std::string selector = "img";
  EXPECT_TRUE(bridge.Navigate(port, "https://a.example/", 0ms));
  EXPECT_EQ(bridge.Source(port, &selector), std::optional<std::string>(""));
  EXPECT_TRUE(bridge.RunScript(port, "1+1"));
}

// --- the main window and a real listing job ---

class RecordingMainWnd : public MainWindow {
 public:
  using MainWindow::MainWindow;
  void ListingStarted() override {
    Record("listing-started");
    MainWindow::ListingStarted();
  }
  void ListingEnded() override {
    Record("listing-ended");
    MainWindow::ListingEnded();
  }
  void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) override {
    Record("album");
    MainWindow::AlbumAdded(album);
  }
  void SetStatusText(const std::string& text) override {
    Record("status");
    MainWindow::SetStatusText(text);
  }
  void DownloadEnded() override {
    Record("download-ended");
    MainWindow::DownloadEnded();
  }
  int Count(const std::string& what) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& c : calls_) n += c.first == what;
    return n;
  }
  bool AllOnWindowThread() {
    std::lock_guard lock(mutex_);
    for (const auto& c : calls_)
      if (c.second != QThread::currentThread()) return false;
    return true;
  }

 private:
  void Record(const std::string& what) {
    std::lock_guard lock(mutex_);
    calls_.push_back({what, QThread::currentThread()});
  }
  std::mutex mutex_;
  std::vector<std::pair<std::string, QThread*>> calls_;
};

class WindowListingTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    window_ = std::make_unique<RecordingMainWnd>(*engine_);
    ASSERT_TRUE(window_->CreateMainWindow());
    qtPort_ = std::make_unique<QtWindowPort>(*engine_, window_.get(), window_.get());
    engine_->SetWindowPort(qtPort_.get());
  }
  void TearDown() override {
    if (qtPort_) qtPort_->Close();
    EXPECT_TRUE(engine_->Jobs().WaitIdle(10s));
    engine_->SetWindowPort(nullptr);
    qtPort_.reset();
    window_.reset();  // before the engine it belongs to
    EngineTest::TearDown();
  }
  std::unique_ptr<RecordingMainWnd> window_;
  std::unique_ptr<QtWindowPort> qtPort_;
};

TEST_F(WindowListingTest, EveryNoticeOfAListingRunsOnTheWindowThread) {
  InstallScript("x", "function onMatch(i) return true end\n"
                     "function onGetAlbums(i, p) for n = 1, 3 do AddOneAlbum('', 'a' .. n, 'http://x/' .. n, '', n) end end\n");
  SetCatalogue({"x"});
  ASSERT_TRUE(BeginAlbumListing(*engine_, {"shop", "", "0"}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (engine_->Jobs().Running() > 0 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(engine_->Jobs().Running(), 0);
  EXPECT_EQ(window_->Count("listing-started"), 1);
  EXPECT_EQ(window_->Count("album"), 3);
  EXPECT_EQ(window_->Count("listing-ended"), 1);
  EXPECT_GE(window_->Count("status"), 1);
  EXPECT_TRUE(window_->AllOnWindowThread());
  EXPECT_EQ(engine_->Albums().Size(), 3u);
  EXPECT_EQ(engine_->State().listingRunning, 0);
}

TEST_F(WindowListingTest, ClosingTheWindowWhileAListingRunsLetsTheJobRunOutWithoutTheWindow) {
  InstallScript("slow", "function onMatch(i) return true end\n"
                        "function onGetAlbums(i, p) for n = 1, 400 do\n"
                        "  AddOneAlbum('', 'a' .. n, 'http://x/' .. n, '', n); star.sleep(1) end end\n");
  SetCatalogue({"slow"});
  ASSERT_TRUE(BeginAlbumListing(*engine_, {"shop", "", "0"}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (window_->Count("album") < 5 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_GE(window_->Count("album"), 5);
  qtPort_->Close();  // the window has closed; the worker is mid-listing
  const int shown = window_->Count("album");
  EXPECT_TRUE(engine_->Jobs().WaitIdle(10s));  // no event is handled from here on: no wait may depend on one
  Pump();
  EXPECT_LE(window_->Count("album"), shown + 1);
  EXPECT_EQ(window_->Count("listing-ended"), 0);
  EXPECT_EQ(engine_->Albums().Size(), 400u);  // the engine's own records are complete
}

// An end hook runs on the window thread and starts a download from there: the
// download's worker enters the script only once the hook has left it.
TEST_F(WindowListingTest, AJobAnEndHookStartsEntersTheScriptOnlyAfterTheHook) {
  EXPECT_TRUE(engine_->Config().SetValueText("savepath", Home(), nullptr));
  InstallScript("x", "function onMatch(i) return true end\n"
                     "function onGetAlbums() AddOneAlbum('', 'a1', 'http://x/1', '', 1) end\n"
                     "local function busy() local t = {} for i = 1, 200000 do t[i % 64] = tostring(i) end end\n"
                     "function onGetPhotos() photosAfterHook = hookdone end\n"
                     "function OnGetAlbumEnd() StartDownAlbum() busy() hookdone = 1 end\n"
                     "function OnAlbumsDownEnd() downEnd = tostring(photosAfterHook) end\n");
  SetCatalogue({"x"});
  ASSERT_TRUE(BeginAlbumListing(*engine_, {"shop", "", "0"}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((engine_->Jobs().Running() > 0 || window_->Count("download-ended") == 0) && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(window_->Count("download-ended"), 1);
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("downEnd"), "1");
  EXPECT_EQ(engine_->State().downloadRunning, 0);
}

}  // namespace
}  // namespace rivadov
