// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The login page's browser, with a real QWebEngineView offscreen against a
// local server: the external object as page script calls it, cookies shared
// both ways with the program's jar, the navigation command in each mode and the
// completion rule, workers that wait for a page that never comes, the page
// element dump, and the page grab through the generic script.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/settings.h"
#include "core/log.h"
#include "browser/browser_host.h"
#include "browser/browser_view.h"
#include "browser/external_object.h"
#include "engine/album_records.h"
#include "engine/engine_state.h"
#include "engine/input_history.h"
#include "engine/window_port.h"
#include "engine/workers.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/cookie_jar.h"
#include "platform/web_client.h"
#include "engine/host_globals.h"
#include "script/script_host.h"
#include "core/network_identity.h"
#include "support/proxies.h"
#include "support/http_server.h"
#include "support/lua_eval.h"
#include "support/pictures.h"
#include "toolkit/button.h"
#include "toolkit/combo.h"
#include "toolkit/edit.h"
#include "ui/browser_loader.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

using test::Q;
using Results = std::vector<std::string>;

std::string Png(int width, int height, Qt::GlobalColor color) { return test::FilledImage("PNG", width, height, color); }

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The browser as this program holds it: its code is linked in, not loaded as
// the module.
BrowserHost* Host(const MainWindow& window) { return static_cast<BrowserHost*>(window.Browser()); }

class BrowserTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetLoginBrowserFactory([](Engine& engine, const QString& profile) {
      return std::make_unique<BrowserHost>(engine, profile);
    });
    web::ResetCookieJarForTesting();
    test::BypassProxiesForLoopback();
    fs::create_directories(Home() + "script");
    fs::create_directories(Home() + "pics");
    Settings& c = engine_->Config();
    c.Load();
    EXPECT_TRUE(c.SetValueText("savepath", Home() + "pics/", nullptr));
    EXPECT_TRUE(c.SetNumber("viewstyle", 0));  // no preview fetches
    EXPECT_TRUE(c.SetNumber("autoshutpc", 0));
    engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(5000));
    ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));

    httplib::Server& s = server_.Server();
    s.Get(R"(/page/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(Replace(pages_[req.matches[1]], "{B}", server_.Url("")), "text/html; charset=utf-8");
    });
    s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=s3cret; Max-Age=3600; Path=/");
      res.set_content("<html><body><script>document.cookie = 'jscookie=fromjs; max-age=3600; path=/';</script>"
                      "logged in</body></html>",
                      "text/html");
    });
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("cookies:" + req.get_header_value("Cookie"), "text/plain");
    });
    s.Get("/give", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "fromprogram=yes; Max-Age=3600; Path=/");
      res.set_content("given", "text/plain");
    });
    s.Get("/never", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++neverAsked_;
      gate_.wait(lock, [this] { return gateOpen_; });
      res.set_content("too late", "text/html");
    });
    s.Get(R"(/pic/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_content(Png(n == 3 ? 20 : 60, n == 3 ? 20 : 60, n == 1 ? Qt::darkCyan : Qt::darkMagenta), "image/png");
    });
    server_.Start();
  }

  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
      gate_.notify_all();
    }
    if (port_) port_->Close();
    // What still runs is stopped and joined while the window is there; the
    // port then uninstalls itself.
    engine_->Shutdown();
    window_.reset();
    port_.reset();
    Pump();
    web::ResetCookieJarForTesting();
    FrameTest::TearDown();
  }

  void SetPage(const std::string& name, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[name] = html;
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(*engine_);
    port_ = test::ShowMainWindow(*window_);
    return *window_;
  }
  Control* C(const char* name) { return window_->FindControl(QLatin1String(name)); }
  void Click(const char* name) {
    Control* c = C(name);
    ASSERT_NE(c, nullptr) << name;
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    Pump();
  }

  // Types an address into the login page's address box and presses Return, as
  // a person does; waits until the page has completed.
  void Visit(const std::string& address) {
    engine_->Bridge().NavigationStarted();
    auto* edit = qobject_cast<Edit*>(C("edtWebUrl"));
    ASSERT_NE(edit, nullptr);
    // Pasted rather than typed key by key: every key saves the settings.
    edit->LineEdit()->setFocus();
    edit->SetText(QString::fromStdString(address));
    QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Bridge().NavigationDone(); }, 15000)) << address;
    Pump();
  }

  // Runs `job` on a worker thread while this (the window) thread goes on
  // handling events; true when it ended within `ms`.
  bool OnWorker(std::function<void()> job, int ms = 20000) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([job = std::move(job), done] {
      job();
      *done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done->load(); }, ms);
    if (ended) worker.join();
    else worker.detach();  // the test fails; the thread must not take the process down
    return ended;
  }
  // Lua code run by a worker in the script host's state, as a site script runs.
  Results Lua(const std::string& code, int ms = 20000) {
    Results results;
    EXPECT_TRUE(OnWorker([&] { results = test::Eval(engine_->Scripts().State(), code); }, ms)) << code;
    return results;
  }
  // A value of page script, evaluated on the window thread.
  QVariant InPage(const QString& script) {
    std::optional<QVariant> value;
    window_->Browser()->Evaluate(script, [&](const QVariant& v) { value = v; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, 10000)) << script.toStdString();
    return value.value_or(QVariant());
  }

  test::TestHttpServer server_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::condition_variable gate_;
  bool gateOpen_ = false;
  int neverAsked_ = 0;
};

// --- creation ---

TEST_F(BrowserTest, MadeWhenTheLoginPageIsFirstShownWithItsStartPage) {
  MainWindow& w = Open();
  EXPECT_EQ(w.Browser(), nullptr) << "the window opens without a browser";
  // Asking for the address or cookies before there is a browser answers empty
  // and makes none.
  EXPECT_EQ(Lua("return getweburl(), getcookies(), getwebname()"), (Results{"s:", "s:", "s:ie"}));
  EXPECT_EQ(w.Browser(), nullptr);

  Click("btnLoginPage");
  ASSERT_NE(w.Browser(), nullptr);
  BrowserView* view = Host(w)->View();
  EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_TRUE(view->isVisible());
  // Without a site root the shipped help page is the start page; its address
  // is the program's own, which the address box never shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("Rivadov help"); }, 15000));
  EXPECT_EQ(qobject_cast<Edit*>(C("edtWebUrl"))->Text(), QString());
  EXPECT_TRUE(Grab(&w).save(ShotPath(QStringLiteral("browser-start-page"))));
  // The profile lives in the program folder, on disk.
  EXPECT_FALSE(Host(w)->Profile()->isOffTheRecord());
  EXPECT_EQ(Host(w)->Profile()->persistentStoragePath(), QString::fromStdString(Home() + "browser"));
}

// The start page is the help page in the chosen language, and follows a
// switch of the language; the address box never shows its internal address.
TEST_F(BrowserTest, TheStartPageIsTheHelpPageInTheChosenLanguage) {
  LoadBundledPacks("简体中文");
  MainWindow& w = Open();
  Click("btnLoginPage");
  ASSERT_NE(w.Browser(), nullptr);
  BrowserView* view = Host(w)->View();
  auto* address = qobject_cast<Edit*>(C("edtWebUrl"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == Q("Rivadov 使用帮助"); }, 15000)) << view->title().toStdString();
  EXPECT_FALSE(address->Text().contains(QStringLiteral("qrc:")));
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("prefs-23-login-zh"))));
  // English, chosen on the settings page: the page follows.
  Click("btnSettingPage");
  auto* languages = qobject_cast<Combo*>(C("cmbLang"));
  ASSERT_NE(languages, nullptr);
  for (int i = 0; i < languages->GetCount(); ++i)
    if (languages->GetItemText(i) == QStringLiteral("English")) languages->SelectItem(i);
  Pump();
  Click("btnLoginPage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("Rivadov help"); }, 15000))
      << view->title().toStdString();
  EXPECT_FALSE(address->Text().contains(QStringLiteral("qrc:")));
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("prefs-23-login-en"))));
  // A page the person opens shows its address as ever.
  address->SetText(QString::fromStdString(server_.Url("/echo")));
  Click("btnWebGo");
  ASSERT_TRUE(QTest::qWaitFor([&] { return address->Text() == QString::fromStdString(server_.Url("/echo")); }, 15000))
      << address->Text().toStdString();
}

// --- the external object ---

TEST_F(BrowserTest, PageScriptCallsEachExternalMethod) {
  SetPage("external",
          "<html><body><script>"
          "var x = window.external;"
          "x.setNextUrl('{B}/next');"
          "x.setSource('sizes ' + x.getMinWidth() + 'x' + x.getMinHeight());"
          "x.addOneAlbum('Album one', '{B}/album/1', '{B}/c.png', 7, 't6', 't1', 't7', 't8', '1525132800', 3);"
          "x.addOneAlbum('Bare');"
          "x.addOneAlbum({a: 1}, [1, 2], null, 'not a number', true, 12.5, undefined, function () {}, 9, '4');"
          "x.addOnePhoto('{B}/p/1.png', 'one', '{B}/p/f.png', 'x1', 'x6', 'x7');"
          "x.addOnePhoto(42);"
          "document.title = 'done';"
          "</script></body></html>");
  MainWindow& w = Open();
  // The adders work while a listing or a download runs, as they would for a script.
  engine_->State().listingRunning = 1;
  Click("btnLoginPage");
  Visit(Url("/page/external"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Albums().Size() == 3 && engine_->Photos().Size() == 2; }, 10000))
      << engine_->Albums().Size() << " albums, " << engine_->Photos().Size() << " photos";
  EXPECT_EQ(engine_->Scripts().NextPageUrl(), Url("/next"));
  EXPECT_EQ(engine_->Scripts().PageSource(), "sizes 50x50");

  const auto albums = engine_->Albums().Snapshot();
  EXPECT_EQ(albums[0]->name, "Album one");
  EXPECT_EQ(albums[0]->address, Url("/album/1"));
  EXPECT_EQ(albums[0]->coverUrl, Url("/c.png"));
  EXPECT_EQ(albums[0]->photoCount, 7);
  EXPECT_EQ(albums[0]->kept.text6, "t6");
  EXPECT_EQ(albums[0]->kept.text1, "t1");
  EXPECT_EQ(albums[0]->kept.number10, 3);
  EXPECT_EQ(albums[1]->name, "Bare");
  EXPECT_EQ(albums[1]->photoCount, -1) << "a missing count is -1";
  EXPECT_EQ(albums[1]->kept.number10, 0);
  // Values of other kinds are turned into text or numbers; nothing fails.
  EXPECT_EQ(albums[2]->name, "[object Object]");
  EXPECT_EQ(albums[2]->address, "1,2");
  EXPECT_EQ(albums[2]->photoCount, -1) << "a count that is no number counts as missing";
  EXPECT_EQ(albums[2]->kept.number10, 4) << "a numeric text is read as a number";

  const auto photos = engine_->Photos().Snapshot();
  EXPECT_EQ(photos[0]->url, Url("/p/1.png"));
  EXPECT_EQ(photos[0]->name, "one");
  EXPECT_EQ(photos[0]->fallbackUrl, Url("/p/f.png"));
  EXPECT_EQ(photos[0]->kept.text1, "x1");
  EXPECT_EQ(photos[0]->kept.text7, "x7");
  EXPECT_EQ(photos[1]->url, "42");
  engine_->State().listingRunning = 0;
  (void)w;
}

// The process's resident memory in MiB.
double ResidentMiB() {
  const std::string status = test::ReadFileBytes("/proc/self/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::strtod(status.c_str() + at + 6, nullptr) / 1024.0;
}

// A page in the login browser that adds more albums and pictures than one
// page may and opens window after window: what it adds is bounded (said once
// in the log), its albums wait unticked (no listing runs), at most a few
// windows open, and the window keeps answering all the while. (Run alone: its
// figures are the window's own, not those of a machine shared with others.)
TEST_F(BrowserTest, AFloodingPageIsBoundedAndTheWindowKeepsAnswering) {
  SetPage("flood",
          "<html><body><script>"
          "var x = window.external;"
          "for (var i = 0; i < 12000; ++i) x.addOneAlbum('a' + i, '{B}/album/' + i);"
          "for (var i = 0; i < 210000; ++i) x.addOnePhoto('{B}/p/' + i + '.png', 'p' + i);"
          "for (var i = 0; i < 20; ++i) window.open('{B}/page/blank', '_blank');"
          "document.title = 'flooded';"
          "</script></body></html>");
  SetPage("blank", "<html><body>a window</body></html>");
  // The page's own bounds are shown here: the listing's safety cap on an
  // album's pictures (below them by default) is set above them.
  EXPECT_TRUE(engine_->Config().SetNumber("cappictures", 2 * ExternalObject::kPagePictures));
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  Open();
  Click("btnLoginPage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Bridge().NavigationDone(); }, 30000));
  Pump();
  const double before = ResidentMiB();
  // The window thread's pulse: a tick every 5 ms; the longest gap is how long
  // the window could not answer.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer pulse;
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  sinceTick.start();
  pulse.start(5);
  engine_->Bridge().NavigationStarted();
  auto* edit = qobject_cast<Edit*>(C("edtWebUrl"));
  ASSERT_NE(edit, nullptr);
  edit->LineEdit()->setFocus();
  edit->SetText(QString::fromStdString(Url("/page/flood")));
  QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return engine_->Albums().Size() == static_cast<size_t>(ExternalObject::kPageAlbums) &&
           engine_->Photos().Size() == static_cast<size_t>(ExternalObject::kPagePictures);
  }, 120000)) << engine_->Albums().Size() << " albums, " << engine_->Photos().Size() << " pictures";
  QTest::qWait(500);  // nothing more comes
  pulse.stop();
  EXPECT_EQ(engine_->Albums().Size(), static_cast<size_t>(ExternalObject::kPageAlbums));
  EXPECT_EQ(engine_->Photos().Size(), static_cast<size_t>(ExternalObject::kPagePictures));
  const auto albums = engine_->ShownAlbums().Snapshot();
  ASSERT_EQ(albums.size(), static_cast<size_t>(ExternalObject::kPageAlbums));
  EXPECT_FALSE(albums.front()->checked);
  EXPECT_FALSE(albums.back()->checked);
  EXPECT_EQ(albums.back()->name, "a9999");
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QWebEngineView*>(w) && w->isVisible()) ++windows;
  EXPECT_LE(windows, static_cast<int>(BrowserView::kMaxPopups));
  const std::string log = test::ReadLogText(engine_->Log());
  for (const char* said : {"the page adds more than 10000 albums", "the page adds more than 200000 pictures",
                           "a page opens more than 3 windows at once"}) {
    EXPECT_NE(log.find(said), std::string::npos) << said;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once: " << said;
  }
  const double grown = ResidentMiB() - before;
#if defined(RIVADOV_SANITIZED)
  // The sanitizers pad every allocation and hold freed memory back for a
  // while (AddressSanitizer's quarantine alone keeps up to 256 MiB), so the
  // same page weighs about twice as much there.
  const double bound = 1500.0;
#else
  const double bound = 600.0;
#endif
  EXPECT_LT(grown, bound) << "the window grew by " << grown << " MiB";
#if !defined(RIVADOV_SANITIZED)
  EXPECT_LT(longestGap, 100) << "the window did not answer for " << longestGap << " ms";
#endif
  std::printf("flood: window grew %.0f MiB, longest gap %lld ms\n", grown, static_cast<long long>(longestGap));
}

TEST_F(BrowserTest, SetNextUrlWithoutArgumentEmptiesIt) {
  SetPage("clear", "<html><body>a page</body></html>");
  Open();
  Click("btnLoginPage");
  engine_->Scripts().SetNextPageUrl("");
  Visit(Url("/page/clear"));
  // The page's calls come after the address was set: they empty the address,
  // then the source, in that order.
  engine_->Scripts().SetNextPageUrl("kept until the page says otherwise");
  engine_->Scripts().SetPageSource("old source");
  InPage(QStringLiteral("window.external.setNextUrl(); window.external.setSource(); document.title = 'done'; 1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Scripts().PageSource().empty(); }, 10000));
  EXPECT_EQ(engine_->Scripts().NextPageUrl(), "");
}

TEST_F(BrowserTest, MinimumSizeGettersFollowTheSettings) {
  SetPage("blank", "<html><body>blank</body></html>");
  MainWindow& w = Open();
  Click("btnLoginPage");
  Visit(Url("/page/blank"));
  EXPECT_EQ(InPage(QStringLiteral("window.external.getMinWidth()")).toInt(), 50);
  EXPECT_EQ(InPage(QStringLiteral("window.external.getMinHeight()")).toInt(), 50);

  // The user types new sizes on the settings page.
  Click("btnSettingPage");
  for (auto [name, text] : {std::pair{"edtMinWidth", "640"}, std::pair{"edtMinHeight", "480"}}) {
    QLineEdit* line = qobject_cast<Edit*>(C(name))->LineEdit();
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, QLatin1String(text));
    Pump();
  }
  ASSERT_EQ(engine_->Config().MinimumWidth(), 640);
  // The page that is shown hears of it, synchronously readable, as does the next one.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return InPage(QStringLiteral("window.external.getMinWidth()")).toInt() == 640; }, 10000));
  EXPECT_EQ(InPage(QStringLiteral("window.external.getMinHeight()")).toInt(), 480);
  Visit(Url("/page/blank?again"));
  EXPECT_EQ(InPage(QStringLiteral("[window.external.getMinWidth(), window.external.getMinHeight()].join()"))
                .toString(),
            QStringLiteral("640,480"));
  (void)w;
}

// --- local pages ---

// Page script that probes what a page may do: read a file beside it, reach a
// site, find window.external and add an album through it.
const char kProbePage[] = R"(<html><body><script>
  window.results = {};
  function ask(name, url) {
    var x = new XMLHttpRequest();
    x.onload = function () { results[name] = 'read:' + x.responseText; };
    x.onerror = function () { results[name] = 'refused'; };
    try { x.open('GET', url); x.send(); } catch (e) { results[name] = 'refused'; }
  }
  ask('file', 'secret.txt');
  ask('site', '{B}/echo');
  results.external = typeof (window.external && window.external.addOneAlbum);
  try { window.external.addOneAlbum('through window.external'); } catch (e) {}
</script></body></html>)";

// Talks to the program's channel itself, as a page that knows the protocol
// could; `window.rawDone` is set once the program has answered the call.
QString RawChannelCall() {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!library.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(library.readAll()) +
         QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) {"
                        "  var o = c.objects.rivadovExternal;"
                        "  o.setNextUrl(['file:///raw']);"
                        "  o.calls([['addOneAlbum', ['raw batch']]]);"
                        "  o.addOneAlbum(['raw'], function () { window.rawDone = true; });"
                        "}); 1");
}

// A file: page other than the shipped help page reads no other local file,
// reaches no site and has no external object: neither window.external nor
// the channel behind it adds anything. A web site's page and the shipped help
// page (in the program folder's help/ and in the program's resources) keep it.
TEST_F(BrowserTest, ALocalPageReadsNoFileReachesNoSiteAndGetsNoExternalObject) {
  const std::string probe = Replace(kProbePage, "{B}", Url(""));
  fs::create_directories(Home() + "elsewhere");
  test::WriteFileBytes(Home() + "elsewhere/secret.txt", "the secret");
  test::WriteFileBytes(Home() + "elsewhere/page.html", probe);
  fs::create_directories(Home() + "help");
  test::WriteFileBytes(Home() + "help/probe.html", probe);
  SetPage("probe", probe);
  Open();
  Click("btnLoginPage");
  auto results = [&] {
    QVariantMap r;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          r = InPage(QStringLiteral("window.results")).toMap();
          return r.contains(QStringLiteral("file")) && r.contains(QStringLiteral("site"));
        },
        10000));
    return r;
  };
  auto rawCall = [&] {
    InPage(RawChannelCall());
    return QTest::qWaitFor([&] { return InPage(QStringLiteral("window.rawDone === true")).toBool(); }, 5000);
  };

  // A page of a web site: the object is there, and the channel answers too.
  Visit(Url("/page/probe"));
  QVariantMap web = results();
  EXPECT_EQ(web.value(QStringLiteral("external")).toString().toStdString(), "function");
  ASSERT_TRUE(rawCall());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Albums().Size() == 3; }, 10000)) << engine_->Albums().Size();
  engine_->Albums().Clear();
  engine_->Scripts().SetNextPageUrl("");

  // Another local page.
  const int asked = server_.RequestCount();
  Visit("file://" + Home() + "elsewhere/page.html");
  QVariantMap local = results();
  EXPECT_EQ(local.value(QStringLiteral("file")).toString().toStdString(), "refused");
  EXPECT_EQ(local.value(QStringLiteral("site")).toString().toStdString(), "refused");
  EXPECT_NE(local.value(QStringLiteral("external")).toString().toStdString(), "function");
  // The channel's transport may be in the page (the program answers the call
  // and drops it) or not at all.
  if (InPage(QStringLiteral("typeof qt !== 'undefined' && !!qt.webChannelTransport")).toBool()) {
    EXPECT_TRUE(rawCall());
  }
  InPage(QStringLiteral("window.external && window.external.addOneAlbum && window.external.addOneAlbum('x'); 1"));
  Pump();
  EXPECT_EQ(engine_->Albums().Size(), 0u);
  EXPECT_EQ(engine_->Scripts().NextPageUrl(), "");
  EXPECT_EQ(server_.RequestCount(), asked) << "a local page reached the site";
  EXPECT_EQ(CountLogLines("a page that is no web site's called window.external; its calls are dropped"), 1);

  // The help page in the program folder, and the one in the program's resources.
  Visit("file://" + Home() + "help/probe.html");
  EXPECT_EQ(results().value(QStringLiteral("external")).toString().toStdString(), "function");
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Albums().Size() == 1; }, 10000)) << engine_->Albums().Size();
  Visit("qrc:/rivadov/help/index.html");
  EXPECT_EQ(InPage(QStringLiteral("typeof window.external.addOneAlbum")).toString().toStdString(), "function");
}

// Addresses a web page hands over through window.external (an album's cover,
// pictures) while a script lists and downloads through the login page are
// fetched only when they are web addresses: a file of the program folder,
// page script and data are never asked for, and those pictures fail as bad
// addresses; the page's own picture is stored.
TEST_F(BrowserTest, AddressesAPageHandsOverAreFetchedFromTheWebNeverFromLocalPages) {
  const std::string cookies = "file://" + Home() + "cookies.txt";
  test::WriteFileBytes(Home() + "script/hands.txt",
                       "function onMatch(input) return input == 'hands' end\n"
                       "function onGetAlbums() navigateWaitCompleted('" + Url("/page/album") + "', 5000) end\n"
                       "function onGetPhotos() navigateWaitCompleted('" + Url("/page/photos") + "', 5000) end\n");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"hands\" desc=\"hands\" ver=\"1\"/>\r\n");
  Settings& config = engine_->Config();
  config.catalogue.Load(config.scriptFolder.Get());
  EXPECT_TRUE(config.SetNumber("viewstyle", 1));  // the album's cover is fetched for its tile
  EXPECT_TRUE(config.SetNumber("minwidth", 0));
  EXPECT_TRUE(config.SetNumber("minheight", 0));
  SetPage("album", "<html><body><script>window.external.addOneAlbum('Handed', '{B}/album/h', '" + cookies +
                       "', 4);</script></body></html>");
  SetPage("photos", "<html><body><script>var x = window.external;"
                    "x.addOnePhoto('" + cookies + "', 'cookies');"
                    "x.addOnePhoto('javascript:location.replace(\"{B}/steal\")', 'script');"
                    "x.addOnePhoto('data:image/png;base64,iVBORw0KGgo=', 'data');"
                    "x.addOnePhoto('{B}/pic/1.png', 'web');</script></body></html>");
  std::mutex askedMutex;
  std::vector<std::string> asked;
  engine_->WebRequestHooks().SetObserver([&](const web::Request& request) {
    std::lock_guard lock(askedMutex);
    asked.push_back(request.url);
  });
  MainWindow& w = Open();
  Click("btnLoginPage");
  auto* input = qobject_cast<Edit*>(C("edtInput"));
  ASSERT_NE(input, nullptr);
  input->SetText(QStringLiteral("hands"));
  ASSERT_TRUE(w.BeginAlbumListing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Albums().Size() == 1 && !w.JobRunning(); }, 30000));
  ASSERT_TRUE(engine_->Jobs().WaitIdle(20s));  // the cover's fetch
  EXPECT_EQ(engine_->Albums().Snapshot()[0]->coverFile, "");
  ASSERT_TRUE(w.BeginImageDownload());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->State().downloadRunning == 0 && !w.JobRunning(); }, 30000));
  Pump();
  engine_->WebRequestHooks().SetObserver(nullptr);
  std::vector<std::string> stored;
  for (const auto& entry : fs::recursive_directory_iterator(Home() + "pics"))
    if (entry.is_regular_file()) stored.push_back(entry.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"4.web.png"});
  for (const std::string& url : asked) EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_EQ(CountLogLines("not a web address, not fetched: " + cookies), 2) << "the cover and the picture";
  EXPECT_EQ(CountLogLines("not a web address, not fetched: data:image/png;base64,iVBORw0KGgo="), 1);
  EXPECT_EQ(CountLogLines("not a web address, not fetched: javascript:location.replace(\"" + Url("/steal") + "\")"), 1);
  EXPECT_EQ(Host(w)->Address(), Url("/page/photos"));
}

TEST(ExternalAllowedFor, WebSitesAndTheShippedHelpPageOnly) {
  const QString base = QDir::tempPath() + QStringLiteral("/rivadov-external-") +
                       QString::number(QCoreApplication::applicationPid());
  const QString help = base + QStringLiteral("/help");
  for (const QString& folder : {help, base + QStringLiteral("/help-not")}) QDir().mkpath(folder);
  for (const char* name : {"/help/index.html", "/help-not/index.html", "/elsewhere.html"})
    QFile(base + QLatin1String(name)).open(QIODevice::WriteOnly);
  // A link inside the help folder to a page outside it counts as the page outside.
  QFile::link(base + QStringLiteral("/elsewhere.html"), help + QStringLiteral("/link.html"));
  const struct {
    QString url;
    bool allowed;
  } cases[] = {
      {QStringLiteral("http://example.com/a"), true},
      {QStringLiteral("HTTPS://example.com/a"), true},
      {QStringLiteral("qrc:/rivadov/help/index.html"), true},
      {QStringLiteral("qrc:/rivadov/help/../../qtwebchannel/qwebchannel.js"), false},
      {QStringLiteral("qrc:/other/page.html"), false},
      {QUrl::fromLocalFile(help + QStringLiteral("/index.html")).toString(), true},
      {QUrl::fromLocalFile(help + QStringLiteral("/../elsewhere.html")).toString(), false},
      {QUrl::fromLocalFile(help + QStringLiteral("/link.html")).toString(), false},
      {QUrl::fromLocalFile(base + QStringLiteral("/help-not/index.html")).toString(), false},
      {QUrl::fromLocalFile(help).toString(), false},
      {QStringLiteral("file:///etc/passwd"), false},
      {QStringLiteral("data:text/html,x"), false},
      {QStringLiteral("about:blank"), false},
      {QStringLiteral("javascript:1"), false},
      {QStringLiteral("ftp://example.com/"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExternalAllowedFor(QUrl(c.url), help), c.allowed) << c.url.toStdString();
  QDir(base).removeRecursively();
}

// --- cookies shared with the program's jar ---

TEST_F(BrowserTest, ALoginInTheBrowserIsSentByTheNextGethtml) {
  Open();
  Click("btnLoginPage");
  Visit(Url("/login"));
  // Both the server's cookie and the one page script set reach the jar.
  auto inJar = [](const std::string& name) {
    for (const web::Cookie& c : web::ListCookies())
      if (c.name == name) return true;
    return false;
  };
  // The browser's cookie store reports on the window thread: its events must run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return inJar("session") && inJar("jscookie"); }, 10000));
  const Results r = Lua("return star.gethtml('" + Url("/echo") + "')");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("session=s3cret"), std::string::npos) << r[0];
  EXPECT_NE(r[0].find("jscookie=fromjs"), std::string::npos) << r[0];
  // The jar file stays private to the user.
  ASSERT_TRUE(web::SaveCookieJar());
  struct stat st {};
  ASSERT_EQ(stat((Home() + "cookies.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The page deletes its cookie: the jar follows.
  InPage(QStringLiteral("document.cookie = 'jscookie=; max-age=0; path=/'; 1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !inJar("jscookie"); }, 10000));
  EXPECT_TRUE(inJar("session"));
}

TEST_F(BrowserTest, ACookieFromAScriptRequestIsSeenByThePage) {
  SetPage("blank", "<html><body>blank</body></html>");
  Open();
  Click("btnLoginPage");
  Visit(Url("/page/blank"));
  EXPECT_EQ(Lua("return star.gethtml('" + Url("/give") + "')"), Results{"s:given"});
  // The page reads it through document.cookie, as a script's getcookies does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Lua("return getcookies()") == Results{"s:fromprogram=yes"}; }, 10000));
  // A deletion in the jar leaves the browser too.
  web::Cookie gone;
  gone.domain = "127.0.0.1";
  gone.name = "fromprogram";
  ASSERT_TRUE(web::DeleteCookie(gone));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Lua("return getcookies()") == Results{"s:"}; }, 10000));
}

// --- navigation ---

TEST_F(BrowserTest, NavigationCommandInEachMode) {
  SetPage("one", "<html><head><title>one</title></head><body>1</body></html>");
  SetPage("two", "<html><head><title>two</title></head><body>2</body></html>");
  MainWindow& w = Open();
  auto* box = qobject_cast<Edit*>(C("edtWebUrl"));
  BrowserBridge& bridge = engine_->Bridge();
  // A worker's command, then the wait for the page as navigateWaitCompleted does it.
  auto command = [&](NavigateCommand mode, const std::string& address, bool expectSet) {
    bool wasSetAtOnce = false, completed = false;
    EXPECT_TRUE(OnWorker([&] {
      bridge.NavigationStarted();
      engine_->Browser().Navigate(mode, address);
      wasSetAtOnce = bridge.NavigationDone();
      completed = bridge.WaitForNavigation(expectSet ? 15s : 1500ms);
    }));
    EXPECT_EQ(completed, expectSet) << static_cast<int>(mode) << " " << address;
    return wasSetAtOnce;
  };
  // A script's command makes the browser (no start page first).
  EXPECT_FALSE(command(NavigateCommand::kOpen, Url("/page/one"), true));
  ASSERT_NE(w.Browser(), nullptr);
  EXPECT_EQ(w.Browser()->Address(), Url("/page/one"));
  EXPECT_EQ(box->Text().toStdString(), Url("/page/one"));
  EXPECT_FALSE(command(NavigateCommand::kOpenUnlessShown, Url("/page/two"), true));
  EXPECT_EQ(w.GetPageUrl(), Url("/page/two"));
  EXPECT_EQ(Lua("return getweburl()"), Results{"s:" + Url("/page/two")});

  // Mode 4 to the address shown: no navigation, the event at once.
  const int requests = server_.RequestCount();
  EXPECT_TRUE(command(NavigateCommand::kOpenUnlessShown, Url("/page/two"), true));
  EXPECT_EQ(server_.RequestCount(), requests);

  EXPECT_FALSE(command(NavigateCommand::kBack, "", true));
  EXPECT_EQ(w.GetPageUrl(), Url("/page/one"));
  EXPECT_FALSE(command(NavigateCommand::kForward, "", true));
  EXPECT_EQ(w.GetPageUrl(), Url("/page/two"));

  // Mode 3 only shows the address; the page stays.
  OnWorker([&] { engine_->Browser().Navigate(NavigateCommand::kShowAddress, "http://shown.example/"); });
  EXPECT_EQ(box->Text(), QStringLiteral("http://shown.example/"));
  EXPECT_EQ(w.GetPageUrl(), Url("/page/two"));
  // An empty address opens nothing (mode 0 and unknown modes alike).
  EXPECT_FALSE(command(static_cast<NavigateCommand>(7), "", false));
  EXPECT_EQ(w.GetPageUrl(), Url("/page/two"));
}

TEST_F(BrowserTest, ToolbarButtonsDriveTheBrowser) {
  SetPage("one", "<html><head><title>one</title></head><body>1</body></html>");
  SetPage("two", "<html><head><title>two</title></head><body><a id=a href='/page/one' target=_blank>pop</a>"
                 "</body></html>");
  MainWindow& w = Open();
  Click("btnLoginPage");
  Visit(Url("/page/one"));
  Visit(Url("/page/two"));
  BrowserView* view = Host(w)->View();
  Click("btnWebBack");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("one"); }, 10000));
  auto* box = qobject_cast<Edit*>(C("edtWebUrl"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->Text().toStdString() == Url("/page/one"); }, 10000))
      << "the box follows: " << box->Text().toStdString();
  EXPECT_TRUE(C("btnWebFore")->IsEnabled());
  Click("btnWebFore");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QStringLiteral("two"); }, 10000));
  const int requests = server_.RequestCount();
  Click("btnWebFresh");
  EXPECT_TRUE(QTest::qWaitFor([&] { return server_.RequestCount() > requests; }, 10000));
  // A link to a new window opens a pop-up on the same profile, which closes itself.
  InPage(QStringLiteral("document.getElementById('a').click(); 1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->Popups().size() == 1; }, 10000));
  QWebEngineView* popup = view->Popups()[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->title() == QStringLiteral("one"); }, 10000));
  EXPECT_EQ(popup->page()->profile(), Host(w)->Profile());
  popup->page()->runJavaScript(QStringLiteral("window.close()"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->Popups().empty(); }, 10000));
  // The typed addresses went into the input history.
  EXPECT_FALSE(engine_->Inputs().Items().empty());
}

TEST_F(BrowserTest, NextPageAddressDecidesWhichCompletionCounts) {
  // A page whose frame is the next page: WebEngine reports only the main
  // document, so the frames' addresses are checked when it completes.
  SetPage("framed", "<html><body><iframe src='{B}/page/inner'></iframe></body></html>");
  SetPage("inner", "<html><body>inner</body></html>");
  SetPage("other", "<html><body>other</body></html>");
  Open();
  BrowserBridge& bridge = engine_->Bridge();
  auto waitFor = [&](const std::string& next, const std::string& address, std::chrono::milliseconds ms) {
    bool completed = false;
    engine_->Scripts().SetNextPageUrl(next);
    EXPECT_TRUE(OnWorker([&] {
      completed = bridge.Navigate(engine_->Browser(), address, ms);
    }));
    return completed;
  };
  EXPECT_FALSE(waitFor(Url("/page/inner?x"), Url("/page/other"), 2s)) << "an unrelated page does not count";
  EXPECT_TRUE(waitFor(Url("/page/inner"), Url("/page/framed"), 15s)) << "the frame counts";
  EXPECT_TRUE(waitFor("/page/other", Url("/page/other?y"), 15s)) << "a page holding the next address counts";
  EXPECT_TRUE(waitFor(Url("/page/other?y&z"), Url("/page/other"), 15s)) << "a prefix of it counts";
}

TEST_F(BrowserTest, NextPageRuleIsASubstringEitherWayAtCharacterBoundaries) {
  struct Case {
    const char* next;
    const char* completed;
    bool matches;
  };
  const Case cases[] = {
      {"", "http://a/", true},
      {"http://a/list?p=2", "http://a/list", true},
      {"list?p=2", "http://a/list?p=2&x", true},
      {"http://a/list?p=2", "http://b/", false},
      // "中文" and "文"; the bytes 80 EA end one "가" and start the next, and
      // never start a match.
      {"中文", "文", true},
      {"가가", "\x80\xEA", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesNextPage(c.next, c.completed), c.matches) << c.next << " | " << c.completed;
}

// --- workers that wait ---

TEST_F(BrowserTest, AWorkerWaitingForAPageThatNeverCompletesGivesUp) {
  Open();
  const auto start = std::chrono::steady_clock::now();
  // navigateWaitCompleted waits its time-out (1 s here), then its fixed 3 s.
  EXPECT_EQ(Lua("navigateWaitCompleted('" + Url("/never") + "', 1000) return 'back'", 15000), Results{"s:back"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(engine_->Bridge().NavigationDone());
  EXPECT_GE(neverAsked_, 1);
  // The page answers source and script requests meanwhile.
  EXPECT_EQ(Lua("runjs('document.title = \"still here\"') return getsource():sub(1, 5)"), Results{"s:<html"});
}

// A request the worker gave up on is answered late, after the worker has asked
// again: the late answer must not pass for the new one.
TEST_F(BrowserTest, ALateAnswerIsNotTakenForTheNextRequest) {
  SetPage("late", "<html><head><title>late</title></head><body>late</body></html>");
  Open();
  Click("btnLoginPage");
  Visit(Url("/page/late"));
  const Results dump = Lua("return getsource('x')");
  ASSERT_EQ(dump.size(), 1u);
  ASSERT_NE(dump[0].rfind("s:<html", 0), 0u);
  // The page is kept busy for 2 s; the whole source asked for meanwhile is
  // given up. The element listing asked for next waits long enough: the
  // given-up answer (the whole source) arrives during that wait and must not
  // pass for it.
  engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(300));
  EXPECT_EQ(Lua("runjs('var t = Date.now(); while (Date.now() - t < 2000) {}') return getsource()"), Results{"s:"});
  engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(10000));
  EXPECT_EQ(Lua("return getsource('x')"), dump);
  engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(5000));
}

// The end hooks of a script run on the window thread: their requests for page
// script must be answered there too, not after a wait that blocks the answer.
TEST_F(BrowserTest, RequestsFromTheWindowThreadItselfAreAnswered) {
  SetPage("hook", "<html><head><title>hook</title></head><body>hook</body></html>");
  Open();
  Click("btnLoginPage");
  Visit(Url("/page/hook"));
  InPage(QStringLiteral("document.cookie = 'k=v; path=/'; 1"));
  engine_->Bridge().SetWaitLimit(std::chrono::milliseconds(20000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test::Eval(engine_->Scripts().State(),
                       "runjs('document.title = \"ran\"') return getsource():match('<title>(%w+)</title>'), "
                       "getcookies(), getsource('x'):sub(1, 8)"),
            (Results{"s:ran", "s:k=v", "s:\n<title>"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(BrowserTest, ClosingTheWindowWhileAWorkerWaitsEndsCleanly) {
  Open();
  auto done = std::make_shared<std::atomic<bool>>(false);
  Engine& engine = *engine_;
  std::thread worker([&engine, done] {
    // A long wait for a page that never comes, then a source request after the window is gone.
    test::Eval(engine.Scripts().State(),
               "navigateWaitCompleted('" + std::string("http://127.0.0.1:9/never") + "', 60000) getsource()");
    *done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine_->Bridge().NavigationDone(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Browser() != nullptr; }, 10000));
  // The user closes the window: the port refuses further calls and the window goes.
  port_->Close();
  window_.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 10000)) << "the worker still waits";
  worker.join();
}

// --- the page element dump ---

TEST_F(BrowserTest, ElementDumpCases) {
  struct Case {
    const char* name;
    const char* body;
    const char* filter;
    int minWidth, minHeight;
    const char* dump;
  };
  const char* img40 = "<img src=\"/pic/1.png\" width=\"40\" height=\"40\">";
  const Case cases[] = {
      {"small picture, defaults", img40, "", 50, 50, ""},
      {"small picture, no minimum", img40, "", 0, 0,
       "\nimage={B}/pic/1.png\nwidth=40,height=40\nhtml=<img src=\"/pic/1.png\" width=\"40\" height=\"40\">\n"},
      {"picture whose class is in the filter",
       "<img class=\"big\" src=\"/pic/2.png\" width=\"60\" height=\"60\" alt=\"A\" name=\"n\">", "x|big", 50, 50,
       "class=big\nimage={B}/pic/2.png\nalt=A\nwidth=60,height=60\nname=n"
       "\nhtml=<img class=\"big\" src=\"/pic/2.png\" width=\"60\" height=\"60\" alt=\"A\" name=\"n\">"
       "\nhtml=<img class=\"big\" src=\"/pic/2.png\" width=\"60\" height=\"60\" alt=\"A\" name=\"n\">\n"},
      {"two classes, spelt whole", "<div class=\"a b\">x</div>", "a b", 50, 50,
       "class=a b\nhtml=<div class=\"a b\">x</div>\ntext=x\n"},
      {"two classes, one named", "<div class=\"a b\">x</div>", "a|b||A B", 50, 50, "class=a b\n"},
      {"element with nothing", "<p>plain</p><span></span>", "", 50, 50, ""},
      {"title element", "<title>Page</title>", "", 50, 50, "\n<title>Page\n"},
      {"link with a title", "<a href=\"/x\" title=\"tt\">go</a>", "", 50, 50,
       "\ntitle=tt\nhref={B}/x\nhtml=<a href=\"/x\" title=\"tt\">go</a>\ntext=go\n"},
  };
  Open();
  Click("btnLoginPage");
  int n = 0;
  for (const Case& c : cases) {
    const std::string page = "case" + std::to_string(n++);
    SetPage(page, std::string("<html><head></head><body>") + c.body + "</body></html>");
    EXPECT_TRUE(engine_->Config().SetNumber("minwidth", c.minWidth));
    EXPECT_TRUE(engine_->Config().SetNumber("minheight", c.minHeight));
    Visit(Url("/page/" + page));
    const std::string expected = Replace(c.dump, "{B}", Url(""));
    EXPECT_EQ(Lua(std::string("return getsource('") + c.filter + "')"), Results{"s:" + expected}) << c.name;
  }
}

// --- the page grab ---

TEST_F(BrowserTest, GrabStoresThePagePicturesThroughTheGenericScript) {
  fs::copy_file(std::string(RIVADOV_SOURCE_DIR) + "/scripts/all.txt", Home() + "script/all.txt");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"all\" desc=\"all\" ver=\"1\" encoding=\"utf-8\"/>\r\n");
  Settings& config = engine_->Config();
  config.catalogue.Load(config.scriptFolder.Get());
  SetPage("grab",
          "<html><head><title>봄 사진 🌸 Grab</title></head><body style='background:#2b6cb0;color:white'>"
          "<h1>Pictures to grab</h1>"
          "<img src='/pic/1.png' width='60' height='60'> <img src='/pic/2.png' width='60' height='60'>"
          " <img src='/pic/3.png' width='20' height='20'></body></html>");
  MainWindow& w = Open();
  Click("btnLoginPage");
  Visit(Url("/page/grab"));
  // The page is drawn inside the window, below the toolbar, in the page's place
  // (on X the view has a native window of its own there, which only the
  // screen shows).
  const QImage before = GrabAsShown(&w);
  EXPECT_TRUE(before.save(ShotPath(QStringLiteral("browser-login"))));
  const QRect web = C("web")->GetPos();
  ASSERT_GT(web.height(), 400);
  EXPECT_EQ(QColor(before.pixel(web.center())).name(), QStringLiteral("#2b6cb0"));
  EXPECT_EQ(QColor(before.pixel(web.left() + 40, web.top() + 100)).name(), QStringLiteral("#008080")) << "the first picture";

  Click("btnDownWebImage");
  EXPECT_FALSE(C("btnDownWebImage")->IsEnabled()) << "disabled while the grab runs";
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("browser-grabbing"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return C("btnDownWebImage")->IsEnabled(); }, 30000));
  ASSERT_TRUE(engine_->Jobs().WaitIdle(20s));
  EXPECT_EQ(CountLogLines("开始下载当前网页中的图片..."), 1);
  EXPECT_EQ(CountLogLines("当前网页图片下载完毕"), 1);
  // The two pictures of at least 50 x 50 were stored; the small one was not in the dump.
  std::vector<std::string> stored;
  std::set<std::string> folders;
  for (const auto& entry : fs::recursive_directory_iterator(Home() + "pics"))
    if (entry.is_regular_file()) {
      stored.push_back(entry.path().filename().string());
      folders.insert(entry.path().parent_path().filename().string());
    }
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored.size(), 2u) << ::testing::PrintToString(stored);
  // In the folder of the page's own title (the generic script is a UTF-8 script).
  ASSERT_EQ(folders.size(), 1u);
  const std::string folder = *folders.begin(), title = "봄 사진 🌸 Grab";
  EXPECT_TRUE(folder.size() >= title.size() && folder.compare(folder.size() - title.size(), title.size(), title) == 0)
      << folder;
  const QImage after = GrabAsShown(&w);
  EXPECT_TRUE(after.save(ShotPath(QStringLiteral("browser-after-grab"))));
  // The page became one album, named after the page's title, on the album page.
  ASSERT_EQ(engine_->Albums().Size(), 1u);
  EXPECT_EQ(engine_->Albums().Snapshot()[0]->name, "봄 사진 🌸 Grab");
  Click("btnDownPage");
  EXPECT_TRUE(Grab(&w).save(ShotPath(QStringLiteral("browser-grab-album"))));
}

// The browser goes through the proxy the setting names (taken when the browser
// is made), tells it the user and password when it asks, and says the same
// User-Agent as the program's own requests. (Run in a process of its own: the
// browser engine takes its proxy once.)
TEST_F(BrowserTest, TheProxySettingCarriesTheBrowsersPagesWithItsUserAndPassword) {
  test::TestProxy proxy(test::TestProxy::kHttp, "ann", "s3cret");
  const std::string port = server_.HostPort().substr(server_.HostPort().rfind(':') + 1);
  proxy.Route("shop.test", std::stoi(port));
  ASSERT_TRUE(engine_->Config().SetValueText("proxy", proxy.Address(), nullptr));
  SetPage("proxied", "<html><head><title>through the proxy</title></head><body>ok</body></html>");
  Open();
  Click("btnLoginPage");
  ASSERT_TRUE(QTest::qWaitFor([this] { return engine_->Bridge().NavigationDone(); }, 30000));
  const std::string address = "http://shop.test:" + port + "/page/proxied";
  Visit(address);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Host(*window_)->View()->title() == "through the proxy"; }, 15000))
      << Host(*window_)->View()->title().toStdString();
  const std::vector<std::string> carried = proxy.Requests();
  EXPECT_NE(std::find(carried.begin(), carried.end(), "GET " + address), carried.end())
      << ::testing::PrintToString(carried);
  EXPECT_EQ(InPage(QStringLiteral("navigator.userAgent")).toString().toStdString(), kNetworkUserAgent);
}

// A SOCKS5 proxy named by the setting carries the browser's pages too, the
// host's name resolved by the proxy as socks5h asks (no one else can resolve
// it). The browser engine speaks SOCKS5 without a user and password, so the
// proxy here asks for none. (A process of its own, as above.)
TEST_F(BrowserTest, TheSocksProxySettingCarriesTheBrowsersPages) {
  test::TestProxy proxy(test::TestProxy::kSocks5);
  const std::string port = server_.HostPort().substr(server_.HostPort().rfind(':') + 1);
  proxy.Route("shop.test", std::stoi(port));
  ASSERT_EQ(proxy.Address().rfind("socks5h://", 0), 0u) << proxy.Address();
  ASSERT_TRUE(engine_->Config().SetValueText("proxy", proxy.Address(), nullptr));
  SetPage("socks", "<html><head><title>through the socks proxy</title></head><body>ok</body></html>");
  Open();
  Click("btnLoginPage");
  ASSERT_TRUE(QTest::qWaitFor([this] { return engine_->Bridge().NavigationDone(); }, 30000));
  const std::string address = "http://shop.test:" + port + "/page/socks";
  Visit(address);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Host(*window_)->View()->title() == "through the socks proxy"; }, 15000))
      << Host(*window_)->View()->title().toStdString();
  const std::vector<std::string> carried = proxy.Requests();
  EXPECT_NE(std::find(carried.begin(), carried.end(), "shop.test:" + port), carried.end())
      << ::testing::PrintToString(carried);
  EXPECT_EQ(proxy.Refused(), 0);
  // The program's own request goes the same way.
  const size_t before = proxy.Requests().size();
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  EXPECT_EQ(Lua("return star.gethtml('" + address + "') or ''"),
            (std::vector<std::string>{"s:<html><head><title>through the socks proxy</title></head><body>ok</body></html>"}));
  EXPECT_GT(proxy.Requests().size(), before);
}

}  // namespace
}  // namespace rivadov
