// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktop_app.h"

#include "desktop/test_hooks.h"

#include "engine/update_check.h"

#include <QApplication>
#include <QEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/product.h"
#include "core/text_format.h"
#include "browser/login_browser.h"
#include "engine/engine.h"
#include "engine/message_kinds.h"
#include "engine/report.h"
#include "platform/cookie_jar.h"
#include "platform/crash_dump.h"
#include "platform/event.h"
#include "platform/files.h"
#include "platform/web_client.h"
#include "platform/program_folder.h"
#include "platform/signals.h"
#include "toolkit/toolkit_log.h"
#include "toolkit/button.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui/window_wall_port.h"

namespace rivadov {
namespace {

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && !b[i];
}

// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C in a terminal) close the main
// window without a question, a job under way stopped first, so shut-down runs
// in its order and the log ends with "exit". The signals only write to a pipe
// (platform/signals.h); the window thread reads it.
class TerminationSignals : public QObject {
 public:
  explicit TerminationSignals(MainWindow* window) {
    if (pipe_.ReadEnd() < 0) return;
    notifier_ = new QSocketNotifier(pipe_.ReadEnd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, window] {
      pipe_.Drain();
      window->CloseForSystem();
    });
  }
  // The notifier goes before the pipe it watches.
  ~TerminationSignals() override { delete notifier_; }

 private:
  TerminationSignalPipe pipe_;
  QSocketNotifier* notifier_ = nullptr;
};

// What the test hooks (test_hooks.h) make the running program do.
class TestSwitches : public QObject {
 public:
  TestSwitches(const TestHooks& hooks, Engine& engine, MainWindow* window, QtWindowPort* port)
      : hooks_(hooks), window_(window) {
    if (hooks_.WatchesFirstPaint()) window->installEventFilter(this);
    if (hooks_.echo) port->EchoForTesting(true);
    if (hooks_.printPlaces) {
      auto* look = new QTimer(this);
      connect(look, &QTimer::timeout, this, [this] { PrintPlaces(); });
      look->start(50);
    }
    for (int i = 0; i < hooks_.busyWorkers; ++i)
      engine.Jobs().Start([&engine, port, i] { KeepCallingThePort(engine, *port, i); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      // After this paint (and its children's) has been handled.
      QTimer::singleShot(0, this, [this] { OnFirstPaint(); });
    }
    return false;
  }

 private:
  void OnFirstPaint() {
    std::fputs("rivadov: first paint\n", stdout);
    if (hooks_.loginPageAfterPaint)
      std::printf("rivadov: window %llu\n", static_cast<unsigned long long>(window_->winId()));
    std::fflush(stdout);
    if (hooks_.crashAfterPaint) std::raise(SIGSEGV);
    if (hooks_.loginPageAfterPaint) OpenLoginPage();
    if (hooks_.quitAfterPaintMs >= 0)
      QTimer::singleShot(hooks_.quitAfterPaintMs, window_, [w = window_] { w->Close(0); });
  }

  // As a click on the login tab: the browser is made and opens its start page.
  // The window's native id is printed then too: it must not change.
  void OpenLoginPage() {
    if (auto* tab = qobject_cast<Button*>(window_->FindControl(QStringLiteral("btnLoginPage")))) tab->Activate();
    LoginBrowser* browser = window_->Browser();
    if (!browser) {
      std::fputs("rivadov: no browser\n", stdout);
      std::fflush(stdout);
      return;
    }
    browser->AddCompletionListener([this, browser](const std::string&) {
      if (ready_) return;  // its frames complete too
      ready_ = true;
      std::printf("rivadov: browser ready, window %llu\n", static_cast<unsigned long long>(window_->winId()));
      std::fflush(stdout);
      if (hooks_.openAddress) browser->Open(*hooks_.openAddress);
    });
  }

  // Where a test's pointer finds the controls it presses: each time one of
  // them is shown and enabled or stops being so, "rivadov: place NAME at X Y"
  // (its centre on the screen) or "rivadov: place NAME off".
  void PrintPlaces() {
    static const char* const kNames[] = {"edtInput", "btnViewAlbum", "btnDownAlbum", "btnContinueRun",
                                         "btnDiscardRun"};
    for (const char* name : kNames) {
      Control* c = window_->FindControl(QLatin1String(name));
      std::string place = "off";
      if (c && c->isVisible() && c->IsEnabled() && c->width() > 0) {
        const QPoint centre = c->mapToGlobal(c->rect().center());
        place = "at " + std::to_string(centre.x()) + " " + std::to_string(centre.y());
      }
      // A control that has just been shown may not have its place yet: a
      // place counts once two looks in a row found it.
      std::string& seen = seenPlaces_[name];
      const bool settled = seen == place;
      seen = place;
      if (!settled) continue;
      std::string& last = places_[name];
      if (last == place) continue;
      last = place;
      std::printf("rivadov: place %s %s\n", name, place.c_str());
      std::fflush(stdout);
    }
  }

  // Until the engine ends (after the window has closed its port).
  static void KeepCallingThePort(Engine& engine, WindowPort& port, int worker) {
    for (long round = 0; !engine.Ending().IsSet(); ++round) {
      const std::string text = "busy worker " + std::to_string(worker) + " round " + std::to_string(round);
      port.SetStatusText(text);
      ReportMessage(engine, text, kReportStatus | kReportBalloon);
      port.GetPageUrl();
      port.ShowNewVersionLabel();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  const TestHooks hooks_;
  MainWindow* window_;
  bool painted_ = false;
  bool ready_ = false;
  std::map<std::string, std::string> places_;      // what PrintPlaces said last, by control
  std::map<std::string, std::string> seenPlaces_;  // what it found at its last look
};

}  // namespace

DesktopArguments ParseDesktopArguments(const std::vector<std::string>& args) {
  DesktopArguments result;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--home" && i + 1 < args.size()) {
      result.home = args[++i];
    } else if (arg.rfind("--home=", 0) == 0) {
      result.home = arg.substr(7);
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() >= 2 && EqualsIgnoringCase(rest[0], "delete")) result.deletePath = rest[1];
  return result;
}

void DeleteWhenPossible(const std::string& path, std::chrono::milliseconds interval,
                        const std::function<bool(const std::string&)>& remove,
                        const std::function<bool(const std::string&)>& exists, ManualResetEvent* stop) {
  auto stillThere = exists ? exists : [](const std::string& p) { return FileExists(p); };
  auto tryRemove = remove ? remove : [](const std::string& p) { return RemoveFile(p); };
  while (stillThere(path)) {
    if (tryRemove(path)) return;
    if (stop) {
      if (stop->WaitFor(interval)) return;
    } else {
      std::this_thread::sleep_for(interval);
    }
  }
}

void StartDeleteWorker(Engine& engine, const std::string& path) {
  engine.Jobs().Start([&engine, path] {
    DeleteWhenPossible(path, std::chrono::milliseconds(1000), {}, {}, &engine.Ending());
  });
}

namespace {

// "--version" among the arguments: the version is printed. Answered before
// anything starts, so it works without a display.
bool PrintVersionIfAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--version") {
      std::printf("rivadov %s (built %s)\n", product::Version(), product::BuildDate());
      return true;
    }
  }
  return false;
}

// What keeps the program from using its folder or the person's files is said
// in the window once it shows: a program folder that cannot be written to
// (read-only, not a folder), as the command line says it, and the files that
// are not used (the settings, the cookies).
void ReportStartProblemsWhenShown(Engine& engine, MainWindow* window, const std::string& folder) {
  if (std::string why; !ProgramFolderUsable(folder, &why)) {
    QTimer::singleShot(0, window, [&engine, folder, why] {
      const std::string format =
          engine.ScreenText("tip_program_folder_unusable", "The program folder %s cannot be used: %s.");
      ReportMessage(engine, FormatText(format, {folder, why}), kReportStatus | kReportBox, kMessageError);
    });
  }
  if (!engine.RefusedFiles().empty()) {
    QTimer::singleShot(0, window, [&engine] {
      for (const std::string& text : engine.RefusedFiles()) ReportMessage(engine, text, kReportStatus);
    });
  }
}

}  // namespace

int RunDesktop(int& argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv)) return 0;
  // Read once, before anything starts.
  const TestHooks testHooks = TestHooks::FromEnvironment();
  InstallCrashHandlers();
  PrepareBrowserEngine(std::getenv("QT_QPA_PLATFORM") && std::string(std::getenv("QT_QPA_PLATFORM")) == "offscreen");
  QApplication app(argc, argv);  // removes Qt's own options from argv
  app.setQuitOnLastWindowClosed(false);
  // Ties the windows to the installed desktop entry (its name and icon in the
  // task bar; the application id on Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral("rivadov"));
  const DesktopArguments args = ParseDesktopArguments(std::vector<std::string>(argv + 1, argv + argc));

  const std::string folder = ResolveProgramFolder(args.home);
  SetCrashDumpFolder(folder);
  // The cookie jar is the process's, shared with the login page's browser.
  web::UseCookieJarFile(folder + web::kCookieJarFileName);
  // The program's engine: it outlives the window and its port, and joins its
  // workers before it goes.
  // A named program folder keeps its own settings and input history.
  Engine engine(AppOptions{folder, {}, ProgramFolderNamed(args.home)});
  engine.Start();  // bundled files, AppInfo, settings, language packs, the log's first line
  RouteToolkitReportsToLog(engine.Log());
  if (args.deletePath) StartDeleteWorker(engine, *args.deletePath);

  auto* window = new MainWindow(engine);
  // The port outlives the window: workers still running at the end may call it.
  auto* port = new QtWindowPort(engine, window, window, window);
  // The window's start-up (and its update buttons) start the update check; its
  // end takes the "checking" text off the status line.
  window->SetUpdateCheckStarter([&engine, window, port](bool manual) {
    StartUpdateCheck(engine, manual, [window, port] { port->Post([window] { window->UpdateCheckEnded(); }); });
  });
  engine.SetWindowPort(port);
  port->InstallMessageBoxProvider();
  // Walls a download meets are handed to the window's login page.
  auto walls = std::make_unique<WindowWallPort>(engine, window, [port](std::function<void()> call) {
    port->Post(std::move(call));
  });
  TestSwitches testSwitches(testHooks, engine, window, port);
  TerminationSignals terminationSignals(window);
  // The session ending (log-out, shut-down) closes as a signal does.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, window, [window](QSessionManager&) {
    window->CloseForSystem();
  });

  window->CreateMainWindow();
  // Where it was closed last, or centred, never larger than the screen.
  window->PlaceOnScreen();
  ReportStartProblemsWhenShown(engine, window, folder);
  window->ShowModal();

  // Shut-down: the window first (workers now get their answers at once), then
  // the engine's jobs are stopped and their threads joined, then the log with
  // its "exit" line. Settings are not saved here.
  port->Close();
  delete window;
  // No wall waits for the window any more; a job may still be inside a call
  // the gate made before, so the port itself goes once the jobs have ended.
  walls->Detach();
  engine.Shutdown();
  walls.reset();
  // Cookie changes of the last second (a page's log-out, say) are written now.
  web::ShutdownWebClient();
  SetToolkitLogHook(nullptr);
  engine.Stop();
  delete port;  // uninstalls itself from the engine
  return 0;
}

}  // namespace rivadov
