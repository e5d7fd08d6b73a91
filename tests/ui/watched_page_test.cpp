// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Watched page driven as a person drives it: an input typed on the album
// page, the tab, the interval, Watch it; then a row's Check now, Pause,
// Resume, Open folder and Remove, clicked. A store kept in memory stands
// behind the page here, so what the page shows of each state of a watch (the
// last result, three failures, a verification page, the runs before) and the
// tray's notice are exact; pictures in English and Chinese.

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/watch_store.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "core/text_format.h"
#include "frame_support.h"
#include "platform/qt_text.h"
#include "toolkit/combo.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui/watched_page.h"
#include "ui_support.h"
#include "support/proxies.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::Q;

// Watches kept in memory; a run brings what the test has put in `nextRun`.
class MemoryWatches : public WatchBackend {
 public:
  std::optional<std::vector<Watch>> List(std::string&) override {
    std::lock_guard lock(mutex);
    ++lists;
    return watches;
  }
  std::optional<std::int64_t> Add(const std::string& input, const std::string& folder, std::int64_t every,
                                  std::string&) override {
    std::lock_guard lock(mutex);
    Watch w;
    w.id = ++lastId;
    w.input = input;
    w.folder = folder;
    w.interval = every;
    w.nextDue = 1893456000;  // 2030-01-01
    watches.push_back(w);
    return w.id;
  }
  bool Remove(std::int64_t id, std::string& problem) override {
    std::lock_guard lock(mutex);
    for (auto it = watches.begin(); it != watches.end(); ++it)
      if (it->id == id) {
        watches.erase(it);
        return true;
      }
    problem = "no watch " + std::to_string(id);
    return false;
  }
  bool SetPaused(std::int64_t id, bool paused, std::string&) override {
    std::lock_guard lock(mutex);
    for (Watch& w : watches)
      if (w.id == id) w.paused = paused;
    return true;
  }
  WatchRunOutcome RunNow(std::int64_t id) override {
    std::lock_guard lock(mutex);
    ++runs;
    WatchRunOutcome outcome;
    for (Watch& w : watches)
      if (w.id == id) {
        WatchResult run = nextRun;
        run.when = ++clock;
        w.results.insert(w.results.begin(), run);
        w.lastRun = run.when;
        outcome.ran = true;
        outcome.run = run;
      }
    return outcome;
  }

  std::mutex mutex;
  std::vector<Watch> watches;
  std::int64_t lastId = 0;
  std::int64_t clock = 1765700000;  // 2025-12-14
  WatchResult nextRun;
  int runs = 0, lists = 0;
};

class WatchedPageTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    fs::create_directories(Home() + "pics");
    Settings& c = engine_->Config();
    c.Load();
    EXPECT_TRUE(c.SetValueText("savepath", Home() + "pics/", nullptr));
  }
  void TearDown() override {
    if (port_) port_->Close();
    engine_->Shutdown();
    window_.reset();
    port_.reset();
    FrameTest::TearDown();
  }

  // The window with the store in memory behind its Watched page.
  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(*engine_);
    window_->SetUpdateCheckStarter([](bool) {});
    RecordAddresses(*window_);
    port_ = test::ShowMainWindow(*window_);
    window_->resize(800, 590);  // the size the window opens at
    auto backend = std::make_unique<MemoryWatches>();
    store_ = backend.get();
    Page().SetBackend(std::move(backend));
    EXPECT_TRUE(Settle());
    return *window_;
  }
  WatchedPage& Page() { return *window_->Watched(); }
  // Until the page's workers have answered and their answers are shown.
  bool Settle() {
    const bool done = QTest::qWaitFor([&] { return Page().Pending() == 0; }, 20000);
    Pump();
    return done;
  }
  Control* C(const char* name) {
    Control* c = window_->FindControl(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  void Click(Control* c) {
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    Pump();
  }
  Control* Part(std::int64_t id, const char* name) {
    Container* row = Page().RowOf(id);
    return row ? row->FindSubControl(QLatin1String(name)) : nullptr;
  }
  void TypeInput(const std::string& text) {
    auto* edit = qobject_cast<Edit*>(C("edtInput"));
    ASSERT_NE(edit, nullptr);
    edit->LineEdit()->selectAll();
    QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
  }
  // Picks the interval as a person does (the list's item by its text).
  void ChooseInterval(int index) {
    auto* every = qobject_cast<Combo*>(C("cmbWatchEvery"));
    ASSERT_NE(every, nullptr);
    ASSERT_EQ(every->GetCount(), 6);
    every->SelectItem(index);
    Pump();
  }
  QString Pack(const char* key) const { return ToQString(engine_->GetLangText(key)); }
  std::string Format(const char* key, std::initializer_list<FormatArg> args) const {
    return FormatText(engine_->GetLangText(key), args);
  }

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
  MemoryWatches* store_ = nullptr;
};

TEST_F(WatchedPageTest, AddCheckPauseResumeOpenAndRemoveAsAPersonDoes) {
  LoadBundledPacks("English");
  MainWindow& w = Open();
  TypeInput("https://shop.example/store/");
  Click(C("btnWatchPage"));
  ASSERT_EQ(w.CurrentPage(), WatchedPage::kPageIndex);
  EXPECT_TRUE(C("txtWatchHint")->isVisible());
  EXPECT_EQ(C("txtWatchInput")->Text(), Q("https://shop.example/store/"));
  // One day unless chosen; six hours chosen.
  EXPECT_EQ(qobject_cast<Combo*>(C("cmbWatchEvery"))->Text(), Q("1 day"));
  ChooseInterval(2);
  Click(C("btnWatchAdd"));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Page().Watches().size(), 1u);
  const std::int64_t id = Page().Watches()[0].id;
  EXPECT_EQ(Page().Watches()[0].interval, 6 * 3600);
  EXPECT_EQ(Page().Watches()[0].folder, Home() + "pics/");
  EXPECT_FALSE(C("txtWatchHint")->isVisible());
  EXPECT_EQ(Part(id, "watchInput")->Text(), Q("https://shop.example/store/"));
  EXPECT_TRUE(Part(id, "watchState")->Text().startsWith(Q("Every 6 hours, next check ")))
      << Part(id, "watchState")->Text().toStdString();
  EXPECT_EQ(Part(id, "watchResult")->Text(), Q("Not checked yet"));
  EXPECT_FALSE(Part(id, "watchNew")->isVisible());

  // Check now: the run happens on a worker, the row says what it brought and
  // the tray says so; a click on the notice opens the folder.
  store_->nextRun.newPictures = 12;
  store_->nextRun.there = 30;
  store_->nextRun.gone = 2;
  store_->nextRun.newAlbums = 1;
  Click(Part(id, "btnWatchRun"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(store_->runs, 1);
  EXPECT_EQ(w.LastTrayNotice(), "12 new pictures from shop.example/store");
  EXPECT_TRUE(Part(id, "watchResult")->Text().endsWith(Q(": 12 new, 30 already there, 2 gone, new albums: 1")))
      << Part(id, "watchResult")->Text().toStdString();
  EXPECT_TRUE(Part(id, "watchNew")->isVisible());
  EXPECT_TRUE(Page().IsMarkedNew(id));
  openedAddresses.clear();
  w.TrayNoticeClicked();
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], Home() + "pics/");
  // A second run with one picture: the singular; a run with none: no notice.
  store_->nextRun = WatchResult();
  store_->nextRun.newPictures = 1;
  Click(Part(id, "btnWatchRun"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w.LastTrayNotice(), "1 new picture from shop.example/store");
  store_->nextRun = WatchResult();
  Click(Part(id, "btnWatchRun"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w.LastTrayNotice(), "1 new picture from shop.example/store");
  EXPECT_EQ(store_->runs, 3);
  // The runs before the last stand on the row, newest first.
  EXPECT_TRUE(Part(id, "watchRuns")->isVisible());
  EXPECT_TRUE(Part(id, "watchRuns")->Text().startsWith(Q("Earlier (new / gone): ")));
  EXPECT_TRUE(Part(id, "watchRuns")->Text().contains(Q("+1 / -0")));
  EXPECT_TRUE(Part(id, "watchRuns")->Text().contains(Q("+12 / -2")));
  EXPECT_TRUE(Part(id, "watchRuns")->ToolTip().startsWith(Q("Last runs:\n")));
  EXPECT_EQ(Part(id, "watchRuns")->ToolTip().count(QLatin1Char('\n')), 3);

  // Pause, then resume.
  EXPECT_EQ(Part(id, "btnWatchPause")->Text(), Q("Pause"));
  Click(Part(id, "btnWatchPause"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Page().Watches()[0].paused);
  EXPECT_EQ(Part(id, "watchState")->Text(), Q("Every 6 hours, paused"));
  EXPECT_EQ(Part(id, "btnWatchPause")->Text(), Q("Resume"));
  Click(Part(id, "btnWatchPause"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Page().Watches()[0].paused);
  EXPECT_EQ(Part(id, "btnWatchPause")->Text(), Q("Pause"));

  // Open folder.
  openedAddresses.clear();
  Click(Part(id, "btnWatchFolder"));
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], Home() + "pics/");

  // Remove: the row goes, the hint comes back.
  Click(Part(id, "btnWatchRemove"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Page().Watches().empty());
  EXPECT_EQ(Page().RowOf(id), nullptr);
  EXPECT_TRUE(C("txtWatchHint")->isVisible());
}

TEST_F(WatchedPageTest, AddWithoutAnInputSaysWhatToDo) {
  LoadBundledPacks("English");
  Open();
  TypeInput("   ");
  Click(C("btnWatchPage"));
  Click(C("btnWatchAdd"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Page().Watches().empty());
  EXPECT_TRUE(C("txtWatchNote")->isVisible());
  EXPECT_EQ(C("txtWatchNote")->Text(), Pack("watch_no_input"));
}

// What a row says of each state a watch can be in.
TEST_F(WatchedPageTest, EachRowSaysTheStateOfItsWatch) {
  LoadBundledPacks("English");
  Open();
  WatchResult ok;
  ok.when = 1765700000;
  ok.newPictures = 3;
  ok.there = 7;
  ok.failed = 2;
  WatchResult deferred;
  deferred.when = 1765700100;
  deferred.outcome = WatchOutcome::kDeferred;
  const struct {
    const char* input;
    int failures;
    const char* reason;
    const char* wall;
    std::vector<WatchResult> runs;
    std::string result;
    bool red;
  } cases[] = {
      {"a", 0, "", "", {ok}, ": 3 new, 7 already there, 0 gone, new albums: 0, 2 failed", false},
      {"b", 2, "HTTP 500", "", {ok}, ": 3 new, 7 already there, 0 gone, new albums: 0, 2 failed", false},
      {"c", 3, "HTTP 500", "", {ok}, "Failed three times: HTTP 500", true},
      {"d", 0, "", "https://shop.example/check", {ok}, "Blocked by a verification page: https://shop.example/check", true},
      {"e", 0, "", "", {deferred, ok}, ": the site asked to wait; checked again at its next turn", false},
  };
  {
    std::lock_guard lock(store_->mutex);
    for (const auto& c : cases) {
      Watch v;
      v.id = ++store_->lastId;
      v.input = c.input;
      v.interval = 86400;
      v.failuresInRow = c.failures;
      v.lastReason = c.reason;
      v.wall = c.wall;
      v.results = c.runs;
      store_->watches.push_back(v);
    }
  }
  Page().Refresh();
  ASSERT_TRUE(Settle());
  std::int64_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ++id;
    const QString result = Part(id, "watchResult")->Text();
    EXPECT_TRUE(result.endsWith(QString::fromStdString(c.result))) << result.toStdString();
    EXPECT_EQ(Part(id, "watchResult")->GetAttribute(QStringLiteral("textcolor")) == Q("#FFC62828"), c.red);
  }
}

// New since the person last looked: marked until the page is left, and not
// again in the next window (what was seen is kept in the program folder).
TEST_F(WatchedPageTest, TheMarkOfNewPicturesGoesOnceThePersonHasLooked) {
  LoadBundledPacks("English");
  MainWindow& w = Open();
  TypeInput("https://shop.example/a");
  Click(C("btnWatchPage"));
  Click(C("btnWatchAdd"));
  ASSERT_TRUE(Settle());
  const std::int64_t id = Page().Watches().at(0).id;
  store_->nextRun.newPictures = 4;
  Click(Part(id, "btnWatchRun"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Part(id, "watchNew")->isVisible());
  // Still marked while the page is shown; gone once the person leaves it.
  Click(C("btnDownPage"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Page().IsMarkedNew(id));
  Click(C("btnWatchPage"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Part(id, "watchNew")->isVisible());
  // A run of the timer (another process) seen at the next look at the store:
  // marked, with its notice.
  {
    std::lock_guard lock(store_->mutex);
    WatchResult run;
    run.when = ++store_->clock;
    run.newPictures = 5;
    store_->watches[0].results.insert(store_->watches[0].results.begin(), run);
  }
  Page().Refresh();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w.LastTrayNotice(), "5 new pictures from shop.example/a");
  EXPECT_TRUE(Part(id, "watchNew")->isVisible());
  Click(C("btnDownPage"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Page().IsMarkedNew(id));
  // The next window knows it was seen.
  const std::vector<Watch> kept = store_->watches;
  port_->Close();
  window_.reset();
  port_.reset();
  window_ = std::make_unique<MainWindow>(*engine_);
  window_->SetUpdateCheckStarter([](bool) {});
  port_ = test::ShowMainWindow(*window_);
  auto backend = std::make_unique<MemoryWatches>();
  backend->watches = kept;
  store_ = backend.get();
  ASSERT_TRUE(Settle());
  Page().SetBackend(std::move(backend));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Page().IsMarkedNew(id));
  EXPECT_FALSE(Part(id, "watchNew")->isVisible());
  EXPECT_TRUE(window_->LastTrayNotice().empty());  // what was there at start is no news
}

// Pictures of the page in English and in Chinese, at the window's size: two
// watches, one new with earlier runs, one that failed three times.
TEST_F(WatchedPageTest, PicturesInEnglishAndChinese) {
  for (const char* pack : {"English", "简体中文"}) {
    SCOPED_TRACE(pack);
    LoadBundledPacks(pack);
    Open();
    {
      std::lock_guard lock(store_->mutex);
      Watch a;
      a.id = 1;
      a.input = "https://shop.example/store/spring-collection";
      a.folder = Home() + "pics/";
      a.interval = 6 * 3600;
      a.nextDue = 1765760000;
      for (int i = 0; i < 5; ++i) {
        WatchResult r;
        r.when = 1765700000 - i * 6 * 3600;
        r.newPictures = i == 0 ? 12 : i;
        r.there = 480;
        r.gone = i % 2;
        r.newAlbums = i == 0 ? 1 : 0;
        a.results.push_back(r);
      }
      Watch b;
      b.id = 2;
      b.input = "1234567890";
      b.interval = 86400;
      b.paused = true;
      b.failuresInRow = 3;
      b.lastReason = "404";
      WatchResult r;
      r.when = 1765600000;
      b.results.push_back(r);
      store_->watches = {a, b};
      store_->lastId = 2;
    }
    TypeInput("https://shop.example/store/summer");
    Click(C("btnWatchPage"));
    Page().Refresh();
    ASSERT_TRUE(Settle());
    ASSERT_NE(Page().RowOf(1), nullptr);
    EXPECT_TRUE(Part(1, "watchNew")->isVisible());
    const QString name = QStringLiteral("watched-%1").arg(QLatin1String(pack == std::string("English") ? "en" : "zh"));
    EXPECT_TRUE(Grab(window_.get()).save(ShotPath(name)));
    port_->Close();
    window_.reset();
    port_.reset();
  }
}

// The page with the program folder's own store and the engine's runner, as
// in the program: a local shop of two albums with two pictures each.
class StoredWatchesTest : public WatchedPageTest {
 protected:
  void SetUp() override {
    WatchedPageTest::SetUp();
    test::BypassProxiesForLoopback();
    Settings& c = engine_->Config();
    EXPECT_TRUE(c.SetNumber("minwidth", 0));
    EXPECT_TRUE(c.SetNumber("minheight", 0));
    EXPECT_TRUE(c.SetNumber("needno", 1));
    fs::create_directories(Home() + "script");
    server_.Server().Get(R"(/pic/(\d+)/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
      ++picturesAsked_;
      res.set_content(test::FilledImage("PNG", 60, 40, Qt::darkCyan), "image/png");
    });
    server_.Start();
    const std::string root = server_.Url("");
    const std::string script =
        "function onMatch(input) return string.find(input, '" + root + "', 1, true) == 1 end\n"
        "function onGetAlbums(input)\n"
        "  for i = 1, 2 do AddOneAlbum('', 'A' .. i, '" + root + "/album/' .. i, '', 2, '', '', '', '1525132800', i) end\n"
        "end\n"
        "function onGetPhotos(n)\n"
        "  AddOnePhoto('', 'p1', '', '" + root + "/pic/' .. n .. '/1.png')\n"
        "  AddOnePhoto('', 'p2', '', '" + root + "/pic/' .. n .. '/2.png')\n"
        "end\n";
    const std::string& folder = engine_->ProgramFolder();
    test::WriteFileBytes(folder + "script/shop.txt", script);
    test::WriteFileBytes(folder + "script/script.xml", "<script name=\"shop\" desc=\"shop\" ver=\"1\"/>\r\n");
    Settings& config = engine_->Config();
    config.catalogue.Load(config.scriptFolder.Get());
  }
  MainWindow& OpenWithTheStore() {
    window_ = std::make_unique<MainWindow>(*engine_);
    window_->SetUpdateCheckStarter([](bool) {});
    RecordAddresses(*window_);
    port_ = test::ShowMainWindow(*window_);
    window_->resize(800, 590);
    EXPECT_TRUE(Settle());
    return *window_;
  }
  // The store as the command line sees it.
  std::vector<Watch> Stored() {
    WatchStore store;
    EXPECT_TRUE(store.Open(WatchStorePath(engine_->ProgramFolder()))) << store.Problem();
    return store.List();
  }
  // Until the run under way has ended and its result is shown.
  bool RunEnds(std::int64_t id) {
    const bool ended = QTest::qWaitFor([&] { return !Page().IsRunning(id) && Page().Pending() == 0; }, 60000);
    Pump();
    return ended;
  }

  test::TestHttpServer server_;
  std::atomic<int> picturesAsked_{0};
};

TEST_F(StoredWatchesTest, AddCheckNowPauseAndRemoveWithTheProgramsStore) {
  LoadBundledPacks("English");
  MainWindow& w = OpenWithTheStore();
  const std::string shop = server_.Url("/shop");
  TypeInput(shop);
  Click(C("btnWatchPage"));
  ChooseInterval(1);  // one hour
  Click(C("btnWatchAdd"));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Page().Watches().size(), 1u);
  const std::int64_t id = Page().Watches()[0].id;
  std::vector<Watch> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].input, shop);
  EXPECT_EQ(stored[0].interval, 3600);
  EXPECT_EQ(stored[0].folder, Home() + "pics/");
  EXPECT_TRUE(stored[0].albums.empty());  // all, those that appear later too

  // Check now: four new pictures, stored; the tray says so.
  Click(Part(id, "btnWatchRun"));
  EXPECT_TRUE(Page().IsRunning(id));
  EXPECT_FALSE(Part(id, "btnWatchRun")->IsEnabled());
  ASSERT_TRUE(RunEnds(id));
  EXPECT_EQ(picturesAsked_.load(), 4);
  for (const char* file : {"1.A1/1.p1.png", "1.A1/2.p2.png", "2.A2/1.p1.png", "2.A2/2.p2.png"})
    EXPECT_TRUE(fs::exists(Home() + "pics/" + file)) << file;
  const std::string name = shop.substr(shop.find("://") + 3);
  EXPECT_EQ(w.LastTrayNotice(), "4 new pictures from " + name);
  EXPECT_TRUE(Part(id, "watchResult")->Text().endsWith(Q(": 4 new, 0 already there, 0 gone, new albums: 2")))
      << Part(id, "watchResult")->Text().toStdString();
  EXPECT_TRUE(Part(id, "watchNew")->isVisible());
  // The run itself opens no folder: the notice is the way to it.
  EXPECT_TRUE(openedAddresses.empty()) << openedAddresses.front();
  openedAddresses.clear();
  w.TrayNoticeClicked();
  ASSERT_FALSE(openedAddresses.empty());
  EXPECT_EQ(openedAddresses.back(), Home() + "pics/");

  // Again: nothing fetched again, nothing new, no notice.
  const std::string noticeBefore = w.LastTrayNotice();
  Click(Part(id, "btnWatchRun"));
  ASSERT_TRUE(RunEnds(id));
  EXPECT_EQ(picturesAsked_.load(), 4);
  EXPECT_TRUE(Part(id, "watchResult")->Text().endsWith(Q(": 0 new, 4 already there, 0 gone, new albums: 0")))
      << Part(id, "watchResult")->Text().toStdString();
  EXPECT_EQ(w.LastTrayNotice(), noticeBefore);
  EXPECT_EQ(Stored().at(0).results.size(), 2u);

  // Pause: the store says so; resume.
  Click(Part(id, "btnWatchPause"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Stored().at(0).paused);
  EXPECT_EQ(Part(id, "watchState")->Text(), Q("Every 1 hour, paused"));
  Click(Part(id, "btnWatchPause"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Stored().at(0).paused);

  // Remove.
  Click(Part(id, "btnWatchRemove"));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Page().RowOf(id), nullptr);
  EXPECT_TRUE(C("txtWatchHint")->isVisible());
}

// A run of the timer (`rivadov-cli watch run --due`, another process) is seen
// at the next look at the store: its notice and its mark. While a listing or
// a download of the window runs, Check now waits its turn and says so.
TEST_F(StoredWatchesTest, ARunOfTheTimerIsNoticedAndCheckNowWaitsForTheWindowsJob) {
  LoadBundledPacks("English");
  std::int64_t id = 0;
  {
    WatchStore store;
    ASSERT_TRUE(store.Open(WatchStorePath(engine_->ProgramFolder()))) << store.Problem();
    Watch watch;
    watch.input = "https://shop.example/b/";
    watch.folder = Home() + "pics/b/";
    id = store.Add(watch, 1765700000);
    ASSERT_GT(id, 0);
  }
  MainWindow& w = OpenWithTheStore();
  Click(C("btnWatchPage"));
  ASSERT_TRUE(Settle());
  ASSERT_NE(Page().RowOf(id), nullptr);
  EXPECT_TRUE(w.LastTrayNotice().empty());
  {
    WatchStore store;
    ASSERT_TRUE(store.Open(WatchStorePath(engine_->ProgramFolder())));
    WatchResult result;
    result.when = static_cast<std::int64_t>(std::time(nullptr));
    result.newPictures = 7;
    result.there = 3;
    ASSERT_TRUE(store.RecordResult(id, result));
  }
  Page().Refresh();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(w.LastTrayNotice(), "7 new pictures from shop.example/b");
  EXPECT_TRUE(Part(id, "watchNew")->isVisible());
  openedAddresses.clear();
  w.TrayNoticeClicked();
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], Home() + "pics/b/");
  // A second click on the same notice does nothing more.
  w.TrayNoticeClicked();
  EXPECT_EQ(openedAddresses.size(), 1u);

  engine_->State().listingRunning = 1;  // as while the window lists
  Click(Part(id, "btnWatchRun"));
  EXPECT_FALSE(Page().IsRunning(id));
  EXPECT_TRUE(C("txtWatchNote")->isVisible());
  EXPECT_EQ(C("txtWatchNote")->Text(), Pack("watch_wait_for_job"));
  engine_->State().listingRunning = 0;
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Stored().at(0).results.size(), 1u);  // nothing ran
}

}  // namespace
}  // namespace rivadov
