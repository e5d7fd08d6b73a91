// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album layer of the main window, driven as a person drives it: typed
// inputs, Return, clicks on tiles and buttons, against a local shop server and
// a small site script. Also the tiles' text and preview rules, and inputs that
// would hurt: long names, previews that are no pictures or never come, a
// thousand albums.

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "core/product.h"
#include "core/settings.h"
#include "core/language_packs.h"
#include "core/lang_text.h"
#include "core/text_format.h"
#include "toolkit/combo.h"
#include "engine/album_records.h"
#include "engine/download_control.h"
#include "engine/download_history.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "engine/input_history.h"
#include "engine/listing_job.h"
#include "engine/run_journal.h"
#include "engine/window_port.h"
#include "engine/workers.h"
#include "frame_support.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "toolkit/button.h"
#include "toolkit/container.h"
#include "toolkit/edit.h"
#include "toolkit/image_cache.h"
#include "ui/album_tiles.h"
#include "toolkit/list.h"
#include "ui/popup_menu.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui_support.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

using test::Q;

std::string PngBytes(int width, int height, Qt::GlobalColor color = Qt::darkCyan) {
  return test::FilledImage("PNG", width, height, color);
}

std::string NumberedCover(int n, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((n * 47) % 360, 120, 210));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(std::min(width, height) / 3);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
  painter.end();
  return test::EncodedImage(image);
}

std::string LocalTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local {};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// What the buttons of the state table show at one moment.
struct ControlStates {
  bool viewEnabled, downEnabled, selallVisible, selallChecked, guideVisible;
  bool operator==(const ControlStates& o) const {
    return viewEnabled == o.viewEnabled && downEnabled == o.downEnabled && selallVisible == o.selallVisible &&
           guideVisible == o.guideVisible && (!selallVisible || selallChecked == o.selallChecked);
  }
};
std::ostream& operator<<(std::ostream& os, const ControlStates& s) {
  return os << "{view " << s.viewEnabled << ", down " << s.downEnabled << ", selall " << s.selallVisible << "/"
            << s.selallChecked << ", guide " << s.guideVisible << "}";
}

// The main window that notes the control states right after each job message.
class ObservedWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  ControlStates States() {
    auto* selall = qobject_cast<CheckBox*>(FindControl(QStringLiteral("selall")));
    return {FindControl(QStringLiteral("btnViewAlbum"))->IsEnabled(),
            FindControl(QStringLiteral("btnDownAlbum"))->IsEnabled(), selall->IsVisible(), selall->GetCheck(),
            FindControl(QStringLiteral("btnGuide"))->IsVisible()};
  }
  void ListingStarted() override {
    MainWindow::ListingStarted();
    afterListingStart.push_back(States());
  }
  void ListingEnded() override {
    MainWindow::ListingEnded();
    afterListingEnd.push_back(States());
  }
  void DownloadStarted() override {
    MainWindow::DownloadStarted();
    afterDownloadStart.push_back(States());
  }
  void DownloadEnded() override {
    MainWindow::DownloadEnded();
    afterDownloadEnd.push_back(States());
  }
  std::vector<ControlStates> afterListingStart, afterListingEnd, afterDownloadStart, afterDownloadEnd;
};

class AlbumWindowTest : public test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ClearImageCache();
    test::BypassProxiesForLoopback();
    fs::create_directories(Home() + "script");
    fs::create_directories(Home() + "pics");
    Settings& c = engine_->Config();
    c.Load();
    EXPECT_TRUE(c.SetValueText("savepath", Home() + "pics/", nullptr));
    EXPECT_TRUE(c.SetNumber("minwidth", 0));
    EXPECT_TRUE(c.SetNumber("minheight", 0));
    EXPECT_TRUE(c.SetNumber("needno", 1));
    EXPECT_TRUE(c.SetNumber("viewstyle", 1));
    EXPECT_TRUE(c.SetNumber("autoshutpc", 0));
    // Covers of 150 x 150 in a colour of their own with their number; album 5's
    // is wide (300 x 200, drawn scaled), album 6's small (100 x 80, at its size).
    server_.Server().Get(R"(/cover/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_content(NumberedCover(n, n == 5 ? 300 : n == 6 ? 100 : 150, n == 5 ? 200 : n == 6 ? 80 : 150),
                      "image/png");
    });
    server_.Server().Get(R"(/big/(\d+)\.png)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(PngBytes(300, 200, Qt::darkMagenta), "image/png");
    });
    server_.Server().Get(R"(/pic/(\d+)/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(gateMutex_);
        ++picturesAsked_[req.path];
      }
      res.set_content(PngBytes(60, 40), "image/png");
    });
    server_.Server().Get("/notapicture.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("this is no picture at all", "image/png");
    });
    // Never answers while the test runs: held until the test lets it go.
    server_.Server().Get(R"(/silent/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(gateMutex_);
      silentAlbums_.insert(req.matches[1]);
      gateChanged_.notify_all();
      gateChanged_.wait(lock, [this] { return gateOpen_; });
      res.status = 404;
    });
    // A cover that comes only once the test lets it go.
    server_.Server().Get(R"(/held/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(gateMutex_);
      ++heldAsked_;
      gateChanged_.notify_all();
      gateChanged_.wait(lock, [this] { return gateOpen_; });
      res.set_content(NumberedCover(std::stoi(req.matches[1]), 150, 150), "image/png");
    });
    // Holds a listing half way until the test lets it go.
    server_.Server().Get("/gate", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(gateMutex_);
      ++gateAsked_;
      gateChanged_.notify_all();
      gateChanged_.wait(lock, [this] { return gateOpen_; });
      res.set_content("open", "text/plain");
    });
    server_.Start();
  }

  void TearDown() override {
    OpenGate();
    if (port_) port_->Close();
    // What still runs is stopped and joined while the window is there; the
    // port then uninstalls itself.
    engine_->Shutdown();
    window_.reset();
    port_.reset();
    FrameTest::TearDown();
  }

  void OpenGate() {
    std::lock_guard lock(gateMutex_);
    gateOpen_ = true;
    gateChanged_.notify_all();
  }
  void CloseGate() {
    std::lock_guard lock(gateMutex_);
    gateOpen_ = false;
    gateAsked_ = 0;
  }

  // A shop script: `count` albums named A1, A2, ... with two pictures each.
  // cover: "cover", "big", "notapicture", "silent" or "" (none).
  void InstallShop(int count, const std::string& cover = "cover", const std::string& longName = "",
                   int gateAfter = -1) {
    const std::string root = server_.Url("");
    std::string coverExpr = "''";
    if (cover == "notapicture") coverExpr = "'" + root + "/notapicture.png'";
    else if (!cover.empty()) coverExpr = "'" + root + "/" + cover + "/' .. i .. '.png'";
    std::string script =
        "function onMatch(input) return string.find(input, '" + root + "', 1, true) == 1 end\n"
        "function onGetAlbums(input)\n"
        "  for i = 1, " + std::to_string(count) + " do\n"
        "    if i == " + std::to_string(gateAfter) + " then star.gethtml('" + root + "/gate') end\n"
        "    local name = 'A' .. i\n"
        "    if i == 1 and '" + longName + "' ~= '' then name = '" + longName + "' end\n"
        "    AddOneAlbum('', name, '" + root + "/album/' .. i, " + coverExpr + ", 2, '', '', '', '1525132800', i)\n"
        "  end\n"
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

  // The bundled guide script with its pictures, as a first start installs it.
  void InstallBundledGuide() {
    const fs::path source = fs::path(RIVADOV_SOURCE_DIR) / "scripts";
    const std::string folder = engine_->ProgramFolder() + "script/";
    fs::copy_file(source / "guide.txt", folder + "guide.txt", fs::copy_options::overwrite_existing);
    fs::copy(source / "guide", folder + "guide", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::WriteFileBytes(folder + "script.xml", "<script name=\"guide\" desc=\"Guide\" ver=\"1\" encoding=\"utf-8\"/>\r\n");
  }
  // Picks a language on the settings page as a person does.
  void ChooseLanguage(const char* utf8Name) {
    auto* languages = qobject_cast<Combo*>(C("cmbLang"));
    ASSERT_NE(languages, nullptr);
    for (int i = 0; i < languages->GetCount(); ++i)
      if (languages->GetItemText(i) == Q(utf8Name)) languages->SelectItem(i);
    Pump();
    ASSERT_EQ(ToQString(engine_->Config().Language()), Q(utf8Name));
  }
  static bool HasChinese(const QString& text) {
    for (QChar ch : text)
      if (ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF) return true;
    return false;
  }

  ObservedWindow& Open() {
    window_ = std::make_unique<ObservedWindow>(*engine_);
    RecordAddresses(*window_);
    port_ = test::ShowMainWindow(*window_);
    return *window_;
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
  // Types into the input box as a person does and presses Return.
  void TypeInputAndReturn(const std::string& text) {
    auto* edit = qobject_cast<Edit*>(C("edtInput"));
    ASSERT_NE(edit, nullptr);
    edit->LineEdit()->selectAll();
    QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
    QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  }
  // Until a job has asked the gate once and waits there.
  bool WaitGateAskedOnce() {
    return QTest::qWaitFor(
        [&] {
          std::lock_guard lock(gateMutex_);
          return gateAsked_ == 1;
        },
        20000);
  }
  bool WaitListingEnds(size_t ends, int ms = 20000) {
    return QTest::qWaitFor([&] { return window_->afterListingEnd.size() >= ends; }, ms);
  }
  // The queue is idle once its workers have ended; the last previews they
  // handed over are posted to the window, so they are taken in here too.
  bool WaitCoversIdle(int ms = 20000) {
    const bool idle = QTest::qWaitFor(
        [&] { return window_->CoverQueue().Running() == 0 && window_->CoverQueue().Waiting() == 0; }, ms);
    Pump();
    return idle;
  }
  Container* TileAt(int i) { return qobject_cast<Container*>(qobject_cast<Container*>(C("tileLay"))->ItemAt(i)); }
  Control* Part(int tile, const char* name) {
    Container* t = TileAt(tile);
    return t ? t->FindSubControl(QLatin1String(name)) : nullptr;
  }

  test::TestHttpServer server_;
  std::unique_ptr<ObservedWindow> window_;
  std::unique_ptr<QtWindowPort> port_;
  std::mutex gateMutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = false;
  int gateAsked_ = 0;
  int heldAsked_ = 0;
  std::set<std::string> silentAlbums_;  // albums whose preview was asked
  std::map<std::string, int> picturesAsked_;  // picture address path -> times
};

// --- the whole way: type, Return, tiles, untick, download ---

TEST_F(AlbumWindowTest, ListTickAndDownloadAsAPersonDoes) {
  InstallShop(3);
  ObservedWindow& w = Open();
  const ControlStates afterInit{true, false, false, false, true};
  EXPECT_EQ(w.States(), afterInit);

  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.afterListingStart.size(), 1u);
  EXPECT_EQ(w.afterListingStart[0], (ControlStates{false, false, false, false, false}));
  EXPECT_EQ(w.afterListingEnd[0], (ControlStates{true, true, true, true, true}));

  ASSERT_EQ(w.TileCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Part(i, "itemNum")->Text(), Q("Count: 2"));
    EXPECT_EQ(Part(i, "itemDate")->Text().toStdString(), LocalTime(1525132800));
    EXPECT_TRUE(Part(i, "itemDate")->IsVisible());
    EXPECT_EQ(Part(i, "albumname")->Text(), QString::number(i + 1) + Q(".A") + QString::number(i + 1));
    EXPECT_EQ(Part(i, "albumname")->ToolTip(), Q("A") + QString::number(i + 1));
    EXPECT_EQ(Part(i, "itemNum")->ToolTip().toStdString(), server_.Url("/cover/" + std::to_string(i + 1) + ".png"));
    EXPECT_TRUE(qobject_cast<CheckBox*>(Part(i, "itemCheck"))->GetCheck());
  }
  // Every preview arrives and is drawn at its own size (150 high).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < 3; ++i)
          if (!Part(i, "albumpre")->GetAttribute(QStringLiteral("bkimage")).contains(Q("dest='0,0,150,150'")))
            return false;
        return true;
      },
      20000));
  // The input went into the history.
  EXPECT_EQ(engine_->Inputs().Items().front(), server_.Url("/shop"));

  // Untick the second album by its box, and tick-untick-tick the first by its preview.
  Click(Part(1, "itemCheck"));
  EXPECT_FALSE(qobject_cast<CheckBox*>(Part(1, "itemCheck"))->GetCheck());
  Click(Part(0, "albumpre"));
  EXPECT_FALSE(qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck());
  Click(Part(0, "albumpre"));
  EXPECT_TRUE(qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck());

  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  ASSERT_EQ(w.afterDownloadStart.size(), 1u);
  // Album 2 is unticked, so select all is too.
  EXPECT_EQ(w.afterDownloadStart[0], (ControlStates{false, false, true, false, false}));
  EXPECT_EQ(w.afterDownloadEnd[0], (ControlStates{true, true, true, false, true}));
  const std::string pics = Home() + "pics/";
  EXPECT_TRUE(fs::exists(pics + "1.A1/1.p1.png"));
  EXPECT_TRUE(fs::exists(pics + "1.A1/2.p2.png"));
  EXPECT_FALSE(fs::exists(pics + "2.A2"));
  EXPECT_TRUE(fs::exists(pics + "3.A3/1.p1.png"));
  EXPECT_TRUE(fs::exists(pics + "3.A3/2.p2.png"));
  // The finished download opens the picture folder.
  ASSERT_FALSE(openedAddresses.empty());
}

// Download pressed again on the same album list, after ticking another
// album: the second download is a run of the journal too, with the albums,
// their ticks and its pictures, so that a crash after it can be continued.
// Before, only the first press's run was kept.
TEST_F(AlbumWindowTest, EveryDownloadOfTheSameListIsARunOfTheJournal) {
  InstallShop(3);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 3);
  Click(Part(1, "itemCheck"));  // album 2 is left out the first time
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == 1; }, 20000));
  Click(Part(1, "itemCheck"));  // and ticked for the second
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == 2; }, 20000));
  std::vector<JournalRunSummary> runs = engine_->Journal().Runs();
  ASSERT_EQ(runs.size(), 2u);
  const struct {
    std::vector<bool> ticks;
    int stored;
  } expected[] = {{{true, false, true}, 4}, {{true, true, true}, 2}};
  for (size_t r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const JournalRunSummary& run = runs[r];
    EXPECT_EQ(run.run.input, server_.Url("/shop"));
    EXPECT_EQ(run.run.script, "shop");
    EXPECT_EQ(run.run.state, "finished");
    EXPECT_EQ(run.albums, 3);
    std::vector<bool> ticks;
    for (const JournalAlbum& album : engine_->Journal().Albums(run.run.id)) ticks.push_back(album.ticked);
    EXPECT_EQ(ticks, expected[r].ticks);
    // The second stores album 2's pictures; albums 1 and 3 are already there.
    EXPECT_EQ(run.stored, expected[r].stored);
    EXPECT_EQ(engine_->Journal().Pictures(run.run.id, 2).size(), r == 0 ? 0u : 2u);
  }
}

// --- names in many scripts, listed and downloaded through the window ---

// Pages titled in Korean, Arabic and with an emoji, each listed by the shipped
// generic script (a UTF-8 script, as its catalogue entry says) and downloaded
// with the Download button: the tile, the folder and the files carry the
// page's own names, and every picture is stored.
TEST_F(AlbumWindowTest, NamesOfManyScriptsReachTheTilesAndTheDisk) {
  const std::string source = RIVADOV_SOURCE_DIR "/scripts/";
  test::WriteFileBytes(Home() + "script/all.txt", test::ReadFileBytes(source + "all.txt"));
  test::WriteFileBytes(Home() + "script/script.xml", test::ReadFileBytes(source + "script.xml"));
  engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  ASSERT_EQ(engine_->Config().catalogue.Snapshot().size(), 1u);
  ASSERT_TRUE(engine_->Config().catalogue.Snapshot()[0].IsUtf8());

  const struct {
    const char* title;
    std::vector<std::string> srcs;   // as the page writes them
    std::vector<std::string> files;  // as stored
    const char* contentType;
  } albums[] = {
      {"봄 사진", {"img/봄꽃-1.jpg", "img/%EB%B4%84%EA%BD%83-2.jpg"}, {"1.봄꽃-1.jpg", "2.봄꽃-2.jpg"},
       "text/html; charset=utf-8"},
      {"صور الربيع", {"img/ربيع-1.jpg"}, {"1.ربيع-1.jpg"}, "text/html; charset=UTF-8"},
      {"🌸 Spring", {"img/🌸.jpg", "img/🌸-2.jpg"}, {"1.🌸.jpg", "2.🌸-2.jpg"}, "text/html"},
  };
  const std::string jpeg = test::FilledImage("jpg", 60, 40);
  test::TestHttpServer site;
  for (size_t i = 0; i < std::size(albums); ++i) {
    std::string page = "<html><head><title>" + std::string(albums[i].title) + "</title></head><body>\n";
    for (const std::string& src : albums[i].srcs) page += "<img src=\"" + src + "\">\n";
    page += "</body></html>\n";
    site.Server().Get("/album/" + std::to_string(i + 1) + ".html",
                      [page, type = std::string(albums[i].contentType)](const httplib::Request&, httplib::Response& res) {
                        res.set_content(page, type);
                      });
  }
  // Pictures are asked for by their UTF-8 names (the server hands the
  // handler the path with its escapes decoded).
  site.Server().Get(R"(/album/img/.*)", [jpeg](const httplib::Request& req, httplib::Response& res) {
    for (const char* known : {"봄꽃-1", "봄꽃-2", "ربيع-1", "🌸", "🌸-2"})
      if (req.path == "/album/img/" + std::string(known) + ".jpg") return res.set_content(jpeg, "image/jpeg");
    res.status = 404;
  });
  site.Start();

  ObservedWindow& w = Open();
  const std::string pics = Home() + "pics/";
  for (size_t i = 0; i < std::size(albums); ++i) {
    SCOPED_TRACE(albums[i].title);
    TypeInputAndReturn(site.Url("/album/" + std::to_string(i + 1) + ".html"));
    ASSERT_TRUE(WaitListingEnds(i + 1));
    ASSERT_EQ(w.TileCount(), 1);
    EXPECT_EQ(Part(0, "albumname")->ToolTip(), Q(albums[i].title));
    EXPECT_EQ(Part(0, "albumname")->Text(), Q("1.") + Q(albums[i].title));
    ASSERT_TRUE(WaitCoversIdle());
    Click(C("btnDownAlbum"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == i + 1; }, 20000));
    const std::string folder = pics + "1." + albums[i].title + "/";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::set<std::string> stored;
    for (const auto& file : fs::directory_iterator(folder)) {
      stored.insert(file.path().filename().string());
      EXPECT_EQ(test::ReadFileBytes(file.path().string()), jpeg) << file.path();
    }
    EXPECT_EQ(stored, std::set<std::string>(albums[i].files.begin(), albums[i].files.end()));
  }
  // One folder per album, and nothing else.
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(pics)) folders.insert(entry.path().filename().string());
  EXPECT_EQ(folders, (std::set<std::string>{"1.봄 사진", "1.صور الربيع", "1.🌸 Spring"}));
}

// A gallery that its page builds with script (the photo list fetched, then
// the thumbnails and the links to the originals made in the page), listed by
// the shipped generic script, which has the page rendered by the page
// renderer, and downloaded with the Download button: the originals are stored,
// byte for byte, and nothing else.
TEST_F(AlbumWindowTest, AGalleryBuiltWithScriptIsRenderedAndItsOriginalsStored) {
  test::ScopedEnvironment renderer("RIVADOV_RENDER", RIVADOV_RENDER_PATH);
  const std::string source = RIVADOV_SOURCE_DIR "/scripts/";
  test::WriteFileBytes(Home() + "script/all.txt", test::ReadFileBytes(source + "all.txt"));
  test::WriteFileBytes(Home() + "script/script.xml", test::ReadFileBytes(source + "script.xml"));
  engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());

  const std::string fixtures = RIVADOV_SOURCE_DIR "/tests/fixtures/js_gallery/";
  std::map<std::string, std::string> originals, thumbnails;
  const struct {
    const char* name;
    int width, height;
    Qt::GlobalColor colour;
  } photos[] = {{"harbour", 1200, 800, Qt::darkBlue}, {"lighthouse", 800, 1200, Qt::darkYellow},
                {"dunes", 1600, 900, Qt::darkRed}};
  for (const auto& p : photos) {
    originals[std::string(p.name) + ".jpg"] = test::FilledImage("jpg", p.width, p.height, p.colour);
    thumbnails[std::string(p.name) + ".jpg"] = test::FilledImage("jpg", p.width / 10, p.height / 10, p.colour);
  }
  test::TestHttpServer site;
  for (const char* file : {"index.html", "gallery.js", "api/photos"}) {
    const std::string text = test::ReadFileBytes(fixtures + file);
    const std::string type = std::string(file) == "index.html"   ? "text/html; charset=utf-8"
                             : std::string(file) == "gallery.js" ? "text/javascript"
                                                                 : "application/json";
    site.Server().Get(std::string("/js/") + file, [text, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(text, type);
    });
  }
  site.Server().Get(R"(/js/(originals|thumbs)/([a-z]+\.jpg))", [&](const httplib::Request& req, httplib::Response& res) {
    const auto& files = req.matches[1] == "originals" ? originals : thumbnails;
    const auto found = files.find(req.matches[2]);
    if (found == files.end()) return void(res.status = 404);
    res.set_content(found->second, "image/jpeg");
  });
  site.Start();

  ObservedWindow& w = Open();
  TypeInputAndReturn(site.Url("/js/index.html"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 1);
  EXPECT_EQ(Part(0, "albumname")->Text(), Q("1.Summer by the sea"));
  ASSERT_TRUE(WaitCoversIdle());
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == 1; }, 30000));
  const std::string folder = Home() + "pics/1.Summer by the sea/";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::map<std::string, std::string> stored;
  for (const auto& file : fs::directory_iterator(folder))
    stored[file.path().filename().string()] = test::ReadFileBytes(file.path().string());
  // Stored under the numbered names of the default naming, the originals' bytes.
  std::map<std::string, std::string> expected;
  int n = 0;
  for (const auto& p : photos) expected[std::to_string(++n) + "." + p.name + ".jpg"] = originals[std::string(p.name) + ".jpg"];
  EXPECT_EQ(stored.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = stored.find(name);
    ASSERT_NE(found, stored.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name;
  }
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("js-gallery-stored"))));
}

// --- a program folder and a picture folder of any characters ---

// The program folder <tmp>/łukasz/淺水灣/ and the picture folder Été/ in it.
class AnyCharactersWindowTest : public AlbumWindowTest {
 protected:
  AnyCharactersWindowTest() { programFolder_ = Home() + "łukasz/淺水灣/"; }
  void SetUp() override {
    AlbumWindowTest::SetUp();
    fs::create_directories(programFolder_ + "Été");
    EXPECT_TRUE(engine_->Config().SetValueText("savepath", programFolder_ + "Été/", nullptr));
  }
};

TEST_F(AnyCharactersWindowTest, TheWindowListsAndDownloadsAnAlbum) {
  ASSERT_EQ(engine_->ProgramFolder(), programFolder_);
  InstallShop(2);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 2);
  EXPECT_EQ(Part(1, "albumname")->Text(), Q("2.A2"));
  Click(Part(1, "itemCheck"));  // only the first album
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  const std::string pics = programFolder_ + "Été/";
  EXPECT_TRUE(fs::exists(pics + "1.A1/1.p1.png"));
  EXPECT_TRUE(fs::exists(pics + "1.A1/2.p2.png"));
  EXPECT_FALSE(fs::exists(pics + "2.A2"));
  EXPECT_FALSE(fs::exists(Home() + "pics/1.A1"));
  // The run and the history are the program folder's; the finished download
  // opens the picture folder by its own name.
  EXPECT_TRUE(fs::exists(programFolder_ + "journal.db"));
  ASSERT_FALSE(openedAddresses.empty());
  EXPECT_NE(openedAddresses.back().find("Été"), std::string::npos) << openedAddresses.back();
}

// --- a download a crash cut off ---

class UnfinishedRunTest : public AlbumWindowTest {
 protected:
  // The journal as a kill leaves it: the shop's three albums listed with the
  // second unticked, the first album's pictures named, its first stored and
  // its second waiting, the third album not yet begun. The run is "unfinished".
  // `keep`: settings the run kept beside the person's (a journal from another
  // version may hold values these settings refuse).
  std::int64_t WriteCutOffRun(const std::map<std::string, std::string>& keep = {}) {
    RunJournal& journal = engine_->Journal();
    EXPECT_TRUE(journal.IsOpen()) << journal.Problem();
    JournalRun run;
    run.started = static_cast<std::int64_t>(std::time(nullptr));
    run.input = server_.Url("/shop");
    run.albumLimit = 0;
    const Settings& config = engine_->Config();
    for (const char* key : kRunShapingKeys)
      if (std::optional<std::string> value = config.ValueText(key)) run.settings[key] = *value;
    for (const auto& [key, value] : keep) run.settings[key] = value;
    const std::int64_t id = journal.BeginRun(run);
    journal.SetScript(id, "shop");
    for (int n = 1; n <= 3; ++n) {
      JournalAlbum album;
      album.number = n;
      album.name = "A" + std::to_string(n);
      album.address = server_.Url("/album/" + std::to_string(n));
      album.count = 2;
      album.ticked = n != 2;
      journal.AddAlbum(id, album);
    }
    const std::string folder = Home() + "pics/1.A1/";
    std::vector<JournalPicture> pictures;
    for (int k = 1; k <= 2; ++k) {
      JournalPicture p;
      p.album = 1;
      p.number = k;
      p.name = "p" + std::to_string(k);
      p.url = server_.Url("/pic/1/" + std::to_string(k) + ".png");
      p.target = folder + std::to_string(k) + ".p" + std::to_string(k) + ".png";
      pictures.push_back(p);
    }
    journal.SetPictures(id, 1, folder, pictures);
    fs::create_directories(Home() + "pics/1.A1");
    test::WriteFileBytes(Home() + "pics/1.A1/1.p1.png", storedBefore_);
    journal.SetPictureState(id, 1, 1, JournalState::kStored, "", storedBefore_.size());
    journal.Flush();
    return id;
  }

  std::optional<JournalRunSummary> Summary(std::int64_t id) {
    for (const JournalRunSummary& s : engine_->Journal().Runs())
      if (s.run.id == id) return s;
    return std::nullopt;
  }

  bool WaitForBar(ObservedWindow& w) {
    return QTest::qWaitFor([&] { return w.OfferedRun() != 0 && C("ctrlRunBar")->isVisible(); }, 20000);
  }

  const std::string storedBefore_ = PngBytes(60, 40, Qt::red);
};

// At start the bar above the albums says that the last download did not
// finish (its input, pictures stored and waiting); Continue brings back its
// albums ticked as they were and goes on where it stopped: the picture it
// stored is not asked for again, the unticked album is left alone, and the
// run ends finished.
TEST_F(UnfinishedRunTest, ContinueShowsTheRunsAlbumsAndGoesOn) {
  LoadBundledPacks("English");
  InstallShop(3);
  const std::int64_t id = WriteCutOffRun();
  // Since the run began the person chose another picture folder and turned
  // the numbering off: the run keeps its own, and the person's come back
  // once it has ended.
  fs::create_directories(Home() + "other");
  Settings& config = engine_->Config();
  const std::string other = Home() + "other/";
  EXPECT_TRUE(config.SetValueText("savepath", other, nullptr));
  EXPECT_TRUE(config.SetNumber("needno", 0));
  ASSERT_TRUE(config.Save());
  ObservedWindow& w = Open();
  ASSERT_TRUE(WaitForBar(w));
  EXPECT_EQ(w.OfferedRun(), id);
  const QString line = C("txtRunBar")->Text();
  EXPECT_TRUE(line.startsWith(Q("The last download did not finish: "))) << line.toStdString();
  // Waiting: album 1's second picture and the two of album 3, ticked and not
  // reached yet.
  EXPECT_TRUE(line.endsWith(Q("(1 picture stored, 3 waiting)"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromStdString(server_.Url("/shop")))) << line.toStdString();
  EXPECT_EQ(C("btnContinueRun")->Text(), Q("Continue"));
  EXPECT_EQ(C("btnDiscardRun")->Text(), Q("Discard"));
  // The bar lies above the album area, below the list header.
  EXPECT_LT(C("ctrlRunBar")->mapTo(&w, QPoint(0, 0)).y(), C("tileLay")->mapTo(&w, QPoint(0, 0)).y());
  EXPECT_GT(C("ctrlRunBar")->mapTo(&w, QPoint(0, 0)).y(), C("lstAlbum")->mapTo(&w, QPoint(0, 0)).y());

  Click(C("btnContinueRun"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_FALSE(C("ctrlRunBar")->isVisible());
  EXPECT_EQ(w.OfferedRun(), 0);
  ASSERT_EQ(w.TileCount(), 3);
  EXPECT_TRUE(qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck());
  EXPECT_FALSE(qobject_cast<CheckBox*>(Part(1, "itemCheck"))->GetCheck());
  EXPECT_TRUE(qobject_cast<CheckBox*>(Part(2, "itemCheck"))->GetCheck());
  EXPECT_FALSE(qobject_cast<CheckBox*>(C("selall"))->GetCheck());  // not every album is ticked
  EXPECT_EQ(qobject_cast<Edit*>(C("edtInput"))->Text().toStdString(), server_.Url("/shop"));
  EXPECT_TRUE(Grab(&w).save(ShotPath(QStringLiteral("albums-continued"))));
  // The download starts on its own and ends.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  const std::string pics = Home() + "pics/";
  EXPECT_EQ(test::ReadFileBytes(pics + "1.A1/1.p1.png"), storedBefore_);
  EXPECT_EQ(test::ReadFileBytes(pics + "1.A1/2.p2.png"), PngBytes(60, 40));
  EXPECT_FALSE(fs::exists(pics + "2.A2"));
  EXPECT_EQ(test::ReadFileBytes(pics + "3.A3/1.p1.png"), PngBytes(60, 40));
  EXPECT_EQ(test::ReadFileBytes(pics + "3.A3/2.p2.png"), PngBytes(60, 40));
  {
    std::lock_guard lock(gateMutex_);
    const std::map<std::string, int> expected = {{"/pic/1/2.png", 1}, {"/pic/3/1.png", 1}, {"/pic/3/2.png", 1}};
    EXPECT_EQ(picturesAsked_, expected);
  }
  EXPECT_TRUE(fs::is_empty(Home() + "other"));
  EXPECT_EQ(config.PictureFolder(), other);
  EXPECT_EQ(int(config.NumberFolders()), 0);
  const std::optional<JournalRunSummary> after = Summary(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->run.state, "finished");
  EXPECT_EQ(after->stored, 4);
  EXPECT_EQ(after->waiting, 0);
}

// A run whose kept settings these settings refuse (here a numbering value
// from elsewhere) does not go on with the person's instead: the status line
// says why, nothing is listed or fetched, the person's settings stay, and the
// bar stays for Discard.
TEST_F(UnfinishedRunTest, ARunWhoseSettingsAreRefusedDoesNotGoOn) {
  LoadBundledPacks("English");
  InstallShop(3);
  const std::int64_t id = WriteCutOffRun({{"needno", "7"}});
  Settings& config = engine_->Config();
  const std::string folder = config.PictureFolder();
  const std::int32_t numbering = int(config.NumberFolders());
  ObservedWindow& w = Open();
  ASSERT_TRUE(WaitForBar(w));
  Click(C("btnContinueRun"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return C("txtStatus")->Text().startsWith(Q("Run ")); }, 20000))
      << C("txtStatus")->Text().toStdString();
  const std::string status = C("txtStatus")->Text().toStdString();
  EXPECT_EQ(status.rfind("Run " + std::to_string(id) + " cannot go on: ", 0), 0u) << status;
  EXPECT_NE(status.find("needno"), std::string::npos) << status;
  EXPECT_TRUE(Grab(&w).save(ShotPath(QStringLiteral("albums-run-refused"))));
  QTest::qWait(300);
  EXPECT_EQ(w.TileCount(), 0);
  {
    std::lock_guard lock(gateMutex_);
    EXPECT_TRUE(picturesAsked_.empty());
  }
  EXPECT_EQ(config.PictureFolder(), folder);
  EXPECT_EQ(int(config.NumberFolders()), numbering);
  EXPECT_TRUE(C("ctrlRunBar")->isVisible());
  EXPECT_TRUE(C("btnDiscardRun")->IsEnabled());
  const std::optional<JournalRunSummary> after = Summary(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->run.state, "unfinished");
}

// A journal edited to name a script outside the script folder, or a picture
// folder that is not the person's to write into, does not go on: the status
// line gives the run's number and the reason, no script runs, nothing is
// fetched or made, and the bar stays for Discard.
TEST_F(UnfinishedRunTest, ContinueRefusesAScriptOrFolderTheJournalShouldNotName) {
  LoadBundledPacks("English");
  InstallShop(3);
  const std::int64_t id = WriteCutOffRun();
  RunJournal& journal = engine_->Journal();
  std::map<std::string, std::string> settings = journal.LoadRun(id)->settings;
  ObservedWindow& w = Open();
  ASSERT_TRUE(WaitForBar(w));
  // Each press reads the run again from the journal, edited in between.
  const struct {
    std::string script, savepath, reason;
  } cases[] = {
      {"../script/shop", "", "which is not a name of the script folder"},
      {"shop", "/", "is the root folder"},
      {"shop", Home() + "gone/", "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    journal.SetScript(id, c.script);
    std::map<std::string, std::string> edited = settings;
    if (!c.savepath.empty()) edited["savepath"] = c.savepath;
    journal.SetSettings(id, edited);
    ASSERT_TRUE(journal.Flush());
    ASSERT_TRUE(C("btnContinueRun")->IsEnabled());
    Click(C("btnContinueRun"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return C("txtStatus")->Text().toStdString().find(c.reason) != std::string::npos; }, 20000))
        << C("txtStatus")->Text().toStdString();
    const std::string status = C("txtStatus")->Text().toStdString();
    EXPECT_EQ(status.rfind("Run " + std::to_string(id) + " cannot go on: ", 0), 0u) << status;
    EXPECT_TRUE(C("ctrlRunBar")->isVisible());
    EXPECT_TRUE(C("btnDiscardRun")->IsEnabled());
  }
  EXPECT_TRUE(Grab(&w).save(ShotPath(QStringLiteral("albums-run-folder-refused"))));
  QTest::qWait(300);
  EXPECT_EQ(w.TileCount(), 0);
  {
    std::lock_guard lock(gateMutex_);
    EXPECT_TRUE(picturesAsked_.empty());
  }
  EXPECT_FALSE(fs::exists(Home() + "gone"));
  const std::optional<JournalRunSummary> after = Summary(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->run.state, "unfinished");
}

// Discard hides the bar and marks the run stopped: it stays in the journal
// (the command line can still take it up), its pictures stay, and the next
// start offers nothing.
TEST_F(UnfinishedRunTest, DiscardHidesTheBarAndKeepsTheRunAndItsPictures) {
  InstallShop(3);
  const std::int64_t id = WriteCutOffRun();
  ObservedWindow& w = Open();
  ASSERT_TRUE(WaitForBar(w));
  Click(C("btnDiscardRun"));
  EXPECT_FALSE(C("ctrlRunBar")->isVisible());
  EXPECT_EQ(w.OfferedRun(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::optional<JournalRunSummary> s = Summary(id);
    return s && s->run.state == "stopped";
  }, 20000));
  EXPECT_EQ(engine_->Journal().NewestUnfinished(), id);  // `download --resume` still finds it
  EXPECT_EQ(test::ReadFileBytes(Home() + "pics/1.A1/1.p1.png"), storedBefore_);
  EXPECT_EQ(w.TileCount(), 0);
  EXPECT_TRUE(picturesAsked_.empty());
  // The next look (the next start) finds nothing to offer.
  w.LookForUnfinishedRun();
  QTest::qWait(300);
  EXPECT_EQ(w.OfferedRun(), 0);
  EXPECT_FALSE(C("ctrlRunBar")->isVisible());
}

// A finished run, or none, offers nothing; a listing of the person's own
// hides an offer.
TEST_F(UnfinishedRunTest, NothingIsOfferedWithoutAnUnfinishedRunAndAListingHidesTheOffer) {
  InstallShop(3);
  {
    ObservedWindow& w = Open();
    QTest::qWait(300);
    EXPECT_EQ(w.OfferedRun(), 0);
    EXPECT_FALSE(C("ctrlRunBar")->isVisible());
  }
  WriteCutOffRun();
  ObservedWindow& w = *window_;
  w.LookForUnfinishedRun();
  ASSERT_TRUE(WaitForBar(w));
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_EQ(w.OfferedRun(), 0);
  EXPECT_FALSE(C("ctrlRunBar")->isVisible());
}

TEST_F(AlbumWindowTest, NameOpensTheAlbumSelectAllAndTheSearchBar) {
  InstallShop(12);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 12);

  Click(Part(2, "albumname"));
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], server_.Url("/album/3"));

  // selall was checked: a click unticks every shown album, another ticks them again.
  Click(C("selall"));
  for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) EXPECT_FALSE(a->checked);
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(qobject_cast<CheckBox*>(Part(i, "itemCheck"))->GetCheck());
  Click(C("selall"));
  for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) EXPECT_TRUE(a->checked);

  // The search bar: "A1" finds A1, A10, A11, A12; the tiles are made again, ticked.
  Click(Part(0, "itemCheck"));
  w.ShowSearchBar(true);
  Pump();
  EXPECT_TRUE(C("ctrlFilter")->IsVisible());
  auto* filter = qobject_cast<Edit*>(C("mEdtFilter"));
  QTest::keyClicks(filter->LineEdit(), QStringLiteral("A1"));
  QTest::keyClick(filter->LineEdit(), Qt::Key_Return);
  Pump();
  ASSERT_EQ(w.TileCount(), 4);
  EXPECT_EQ(Part(0, "albumname")->Text(), Q("1.A1"));
  EXPECT_TRUE(qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck());
  EXPECT_EQ(Part(3, "albumname")->Text(), Q("12.A12"));
  // The previews come back at once from their files.
  ASSERT_TRUE(WaitCoversIdle());
  // Clear brings every album back.
  Click(C("btnFilterClear"));
  EXPECT_EQ(filter->Text(), QString());
  EXPECT_EQ(w.TileCount(), 12);
}

// Select all says whether every shown album is ticked: unticking one album
// unticks it, ticking the last one ticks it again, and without albums (a
// search that finds none, a listing that lists none) it is disabled.
TEST_F(AlbumWindowTest, SelectAllFollowsTheAlbumsTicks) {
  InstallShop(3);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.TilesArriving(); }, 5000));
  auto* selall = qobject_cast<CheckBox*>(C("selall"));
  ASSERT_NE(selall, nullptr);
  auto tick = [&](int i) { return qobject_cast<CheckBox*>(Part(i, "itemCheck")); };
  EXPECT_TRUE(selall->IsEnabled());
  EXPECT_TRUE(selall->GetCheck());

  // By the box and by the preview.
  Click(Part(1, "itemCheck"));
  EXPECT_FALSE(tick(1)->GetCheck());
  EXPECT_FALSE(selall->GetCheck());
  Click(Part(2, "albumpre"));
  EXPECT_FALSE(selall->GetCheck());
  Click(Part(1, "itemCheck"));
  EXPECT_FALSE(selall->GetCheck()) << "album 3 is still unticked";
  Click(Part(2, "albumpre"));
  EXPECT_TRUE(selall->GetCheck());

  // An unticked select all ticks every album and is ticked after its click.
  Click(Part(0, "itemCheck"));
  ASSERT_FALSE(selall->GetCheck());
  Click(selall);
  EXPECT_TRUE(selall->GetCheck());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick(i)->GetCheck()) << i;
  for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) EXPECT_TRUE(a->checked);
  // A ticked one unticks every album and is unticked after its click.
  Click(selall);
  EXPECT_FALSE(selall->GetCheck());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tick(i)->GetCheck()) << i;
  Click(selall);
  EXPECT_TRUE(selall->GetCheck());

  // A search that finds nothing leaves no album to tick; clearing it brings them back.
  w.ShowSearchBar(true);
  Pump();
  auto* filter = qobject_cast<Edit*>(C("mEdtFilter"));
  QTest::keyClicks(filter->LineEdit(), QStringLiteral("nothing like it"));
  QTest::keyClick(filter->LineEdit(), Qt::Key_Return);
  Pump();
  ASSERT_EQ(w.TileCount(), 0);
  EXPECT_FALSE(selall->IsEnabled());
  Click(C("btnFilterClear"));
  ASSERT_EQ(w.TileCount(), 3);
  EXPECT_TRUE(selall->IsEnabled());
  EXPECT_TRUE(selall->GetCheck());
}

TEST_F(AlbumWindowTest, SelectAllIsDisabledAfterAListingOfNoAlbums) {
  InstallShop(0);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 0);
  auto* selall = qobject_cast<CheckBox*>(C("selall"));
  ASSERT_NE(selall, nullptr);
  EXPECT_FALSE(selall->IsEnabled());
  EXPECT_FALSE(C("btnDownAlbum")->IsEnabled());
}

// An album's address comes from a page or a script: a click on its name (or
// the menu's "open") hands only a web page's address to the desktop, never a
// local file it would run or open.
TEST_F(AlbumWindowTest, OnlyAWebPagesAddressIsOpenedForAnAlbum) {
  const std::string root = server_.Url("");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(input) return string.find(input, '" + root + "', 1, true) == 1 end\n"
                       "function onGetAlbums(input)\n"
                       "  AddOneAlbum('', 'web', '" + root + "/album/1', '', 2, '', '', '', '1525132800', 1)\n"
                       "  AddOneAlbum('', 'file', 'file:///usr/share/applications/x.desktop', '', 2, '', '', '', "
                       "'1525132800', 2)\n"
                       "  AddOneAlbum('', 'script', 'javascript:alert(1)', '', 2, '', '', '', '1525132800', 3)\n"
                       "end\n"
                       "function onGetPhotos(n) end\n");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"shop\" ver=\"1\"/>\r\n");
  Settings& config = engine_->Config();
  config.catalogue.Load(config.scriptFolder.Get());
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 3);
  Click(Part(1, "albumname"));
  Click(Part(2, "albumname"));
  EXPECT_TRUE(openedAddresses.empty());
  Click(Part(0, "albumname"));
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], root + "/album/1");
}

// A preview that arrives while a search hides its album is only kept: the
// album's tile shows it at once when the search is cleared.
TEST_F(AlbumWindowTest, APreviewForAnAlbumASearchHidesIsKeptForItsNextTile) {
  InstallShop(6, "held");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gateMutex_);
        return heldAsked_ >= CoverFetchQueue::kMaxRunning;
      },
      20000))
      << server_.RequestCount() << " requests; running " << w.CoverQueue().Running() << ", waiting "
      << w.CoverQueue().Waiting() << "; tiles " << w.TileCount();
  auto* filter = qobject_cast<Edit*>(C("mEdtFilter"));
  filter->SetText(QStringLiteral("A6"));
  Click(C("btnFilterFind"));
  ASSERT_EQ(w.TileCount(), 1);
  OpenGate();
  ASSERT_TRUE(WaitCoversIdle());
  Pump();
  for (const AlbumPtr& a : engine_->Albums().Snapshot()) EXPECT_FALSE(a->coverFile.empty()) << a->name;
  EXPECT_TRUE(Part(0, "albumpre")->GetAttribute(QStringLiteral("bkimage")).contains(Q("dest='0,0,150,150'")));
  const int asked = server_.RequestCount();
  Click(C("btnFilterClear"));
  ASSERT_EQ(w.TileCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(Part(i, "albumpre")->GetAttribute(QStringLiteral("bkimage")).isEmpty()) << i;
  EXPECT_EQ(server_.RequestCount(), asked);  // shown from the files kept
}

// A sort makes every tile again, ticked, in the new order.
TEST_F(AlbumWindowTest, ASortRebuildsTheGrid) {
  InstallShop(3, "");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  Click(Part(0, "itemCheck"));
  SortAlbumList(*engine_, 1);  // by number, descending first
  Pump();
  ASSERT_EQ(w.TileCount(), 3);
  EXPECT_EQ(Part(0, "albumname")->Text(), Q("3.A3"));
  EXPECT_EQ(Part(2, "albumname")->Text(), Q("1.A1"));
  EXPECT_TRUE(qobject_cast<CheckBox*>(Part(2, "itemCheck"))->GetCheck());
  for (const AlbumPtr& a : engine_->ShownAlbums().Snapshot()) EXPECT_TRUE(a->checked);
}

TEST_F(AlbumWindowTest, TheAlbumLimitOfTheSettingsPage) {
  InstallShop(5, "");
  ObservedWindow& w = Open();
  C("edtMaxAlbum")->SetText(QStringLiteral("2"));
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_EQ(w.TileCount(), 2);
}

TEST_F(AlbumWindowTest, TheLoginPageAddressGoesIntoTheInputHistory) {
  ObservedWindow& w = Open();
  Click(C("btnLoginPage"));
  EXPECT_EQ(w.CurrentPage(), 0);
  auto* address = qobject_cast<Edit*>(C("edtWebUrl"));
  QTest::keyClicks(address->LineEdit(), QStringLiteral("https://shop.example/"));
  QTest::keyClick(address->LineEdit(), Qt::Key_Return);
  ASSERT_FALSE(engine_->Inputs().Items().empty());
  EXPECT_EQ(engine_->Inputs().Items().front(), "https://shop.example/");
  // The go button does the same.
  address->SetText(QStringLiteral("https://other.example/"));
  Click(C("btnWebGo"));
  EXPECT_EQ(engine_->Inputs().Items().front(), "https://other.example/");
  address->SetText(QStringLiteral("https://shop.example/"));
  Click(C("btnWebGo"));
  auto* combo = qobject_cast<Combo*>(C("cmbInput"));
  ASSERT_GE(combo->GetCount(), 1);
  EXPECT_EQ(combo->GetItemText(0), Q("https://shop.example/"));
  // Choosing it in the combo puts it into the input box.
  C("edtInput")->SetText(QString());
  combo->SelectItem(0);
  Pump();
  EXPECT_EQ(C("edtInput")->Text(), Q("https://shop.example/"));
}

TEST_F(AlbumWindowTest, TheFolderButtonSitsInsideThePathBoxAndThePathIsReadOnly) {
  ObservedWindow& w = Open();
  Click(C("btnSettingPage"));
  auto check = [&] {
    const QRect edit = C("edtImageSavePath")->GetPos();
    const QRect button = C("btnSelSavePath")->GetPos();
    EXPECT_EQ(button.x() + button.width(), edit.x() + edit.width() - 4);
    EXPECT_EQ(button.width(), 22);
  };
  check();
  w.resize(1200, 760);
  Pump();
  check();
  EXPECT_TRUE(qobject_cast<Edit*>(C("edtImageSavePath"))->IsReadOnly());
}

TEST_F(AlbumWindowTest, TheLanguagePackTextsReachEveryPage) {
  LoadBundledPacks("English");
  ObservedWindow& w = Open();
  (void)w;
  const auto text = [&](const char* key) { return QString::fromStdString(engine_->GetLangText(key)); };
  EXPECT_EQ(C("btnViewAlbum")->Text(), text("get_album"));
  EXPECT_EQ(C("btnDownAlbum")->Text(), text("start_down"));
  EXPECT_EQ(C("cmbInput")->ToolTip(), text("input_tips"));
  EXPECT_EQ(C("edtInput")->ToolTip(), text("input_tips"));
  EXPECT_EQ(C("mEdtFilter")->ToolTip(), text("filter_tips"));
  EXPECT_EQ(C("selall")->Text(), text("select_all"));
  EXPECT_EQ(C("lblImageSavePath")->Text(), text("image_save_path"));
  EXPECT_EQ(C("btnSelSavePath")->ToolTip(), text("change_path"));
  EXPECT_EQ(C("lblSleepMilliSec2")->Text(), text("sleep_milis2"));
  EXPECT_EQ(C("lblMaxTransfers1")->Text(), text("max_transfers1"));
  EXPECT_EQ(C("lblMaxTransfers2")->Text(), text("max_transfers2"));
  EXPECT_EQ(C("btnViewHelp")->Text(), text("view_help"));
  EXPECT_EQ(C("btnDownWebImage")->Text(), text("down_page_image"));
  EXPECT_EQ(C("btnWebFore")->ToolTip(), text("web_forward"));
  EXPECT_EQ(C("btnLoginPage")->Text(), text("tab_login"));
  EXPECT_FALSE(text("get_album").isEmpty());
  // The header's version is the program's own, not what scripts are told.
  EXPECT_EQ(C("lblVersion")->Text(), QString::fromLatin1(product::Version()));
}

TEST_F(AlbumWindowTest, TheHistoryFillsTheComboAndTheInputAtStart) {
  InputHistory& history = engine_->Inputs();
  history.AddToInputHistory("http://older.example/");
  history.AddToInputHistory("http://newest.example/");
  history.SaveInputHistory(engine_->Config().UserStore());
  Open();
  auto* combo = qobject_cast<Combo*>(C("cmbInput"));
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetItemText(0), Q("http://newest.example/"));
  EXPECT_EQ(C("edtInput")->Text(), Q("http://newest.example/"));
}

// StartDownAlbum from the script's end hook: the window starts the download as
// its button does, through the engine's busy rules.
TEST_F(AlbumWindowTest, TheScriptStartsTheDownloadFromItsEndHook) {
  InstallShop(2, "");
  test::WriteFileBytes(Home() + "script/shop.txt", test::ReadFileBytes(Home() + "script/shop.txt") +
                                                       "function OnGetAlbumEnd() StartDownAlbum() end\n");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  EXPECT_TRUE(fs::exists(Home() + "pics/1.A1/1.p1.png"));
  EXPECT_TRUE(fs::exists(Home() + "pics/2.A2/2.p2.png"));
  EXPECT_EQ(w.afterDownloadEnd.back(), (ControlStates{true, true, true, true, true}));
}

// --- the keyboard ---

// The name of the control that has the keyboard focus (the input box's own
// line edit counts as the box).
QString FocusedControlName() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* c = qobject_cast<Control*>(w); c && !c->Name().isEmpty()) return c->Name();
  return QStringLiteral("(none)");
}

// The window opens with the focus in the input box, and Tab goes through the
// controls as they read: the header, the input row, the list header, the
// tiles, then the status bar, and round to the header; Shift+Tab goes back.
TEST_F(AlbumWindowTest, TheInputHasTheFocusAtStartAndTabGoesInReadingOrder) {
  InstallShop(2);
  Open();
  Pump();
  ASSERT_EQ(FocusedControlName().toStdString(), "edtInput");
  auto press = [&](Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
    Pump();
    return FocusedControlName().toStdString();
  };
  auto walk = [&](const std::vector<const char*>& order, Qt::KeyboardModifiers modifiers) {
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(press(modifiers), order[i]) << "Tab " << i + 1;
  };
  // Without the maker's site the logo is a picture, and share, "more tools"
  // and contact are not shown: no stop on them.
  const std::vector<const char*> header = {"btnLoginPage", "btnDownPage", "btnWatchPage", "btnSettingPage",
                                           "btnHelpPage",  "menubtn",     "minbtn",       "maxbtn",
                                           "closebtn",     "edtInput"};
  const std::vector<const char*> statusBar = {"mBtnCheckUpdate"};
  {
    SCOPED_TRACE("before a listing: no download, no select all");
    std::vector<const char*> order = {"btnViewAlbum", "btnGuide"};
    order.insert(order.end(), statusBar.begin(), statusBar.end());
    order.insert(order.end(), header.begin(), header.end());
    walk(order, Qt::NoModifier);
  }

  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->TilesArriving(); }, 5000));
  Pump();
  ASSERT_EQ(FocusedControlName().toStdString(), "edtInput");
  std::vector<const char*> order = {"btnViewAlbum", "btnDownAlbum", "selall", "btnGuide"};
  for (int i = 0; i < 2; ++i) order.insert(order.end(), {"albumpre", "itemCheck", "albumname"});
  order.insert(order.end(), statusBar.begin(), statusBar.end());
  order.insert(order.end(), header.begin(), header.end());
  {
    SCOPED_TRACE("with two albums listed");
    walk(order, Qt::NoModifier);
  }
  {
    SCOPED_TRACE("Shift+Tab goes back the same way");
    std::vector<const char*> back(order.rbegin() + 1, order.rend());
    back.push_back("edtInput");
    walk(back, Qt::ShiftModifier);
  }
}

// --- edge cases of the texts and the preview rule ---

TEST(AlbumTileTexts, CountText) {
  const struct {
    int count;
    const char* text;
  } rows[] = {{-1, "Count: after down"}, {0, "Count: 0"}, {1, "Count: 1"}, {12, "Count: 12"}};
  const LanguagePacks noPack;
  for (const auto& row : rows) EXPECT_EQ(AlbumCountText(noPack, row.count), Q(row.text)) << row.count;
}

TEST(AlbumTileTexts, DateText) {
  const struct {
    const char* dateText;
    std::string shown;
  } rows[] = {
      {"", ""},
      {"1525132800", LocalTime(1525132800)},
      {"1525132800123", LocalTime(1525132800)},   // milliseconds show their second
      // A date written as a date is shown as it stands (the guide's album).
      {"2018-09-01 00:00:00", "2018-09-01 00:00:00"},
      {" 2018-05-01 10:00 ", "2018-05-01 10:00"},
      {"2018-05-01", "2018-05-01"},
      {"abc", "abc"},
      {"   ", ""},
      {"99999999999999999999", LocalTime(9999999999)},
  };
  for (const auto& row : rows) EXPECT_EQ(AlbumDateText(row.dateText).toStdString(), row.shown) << row.dateText;
}

// Previews in their 150 x 150 place: a picture that fits at its own size, a
// larger one scaled down in proportion to fit whole, both centred (never cut).
TEST(AlbumTileTexts, PreviewDrawing) {
  const struct {
    int w, h;
    const char* image;
  } rows[] = {
      {300, 200, "file='/t/c' source='0,0,300,200' dest='0,25,150,125'"},
      {100, 160, "file='/t/c' source='0,0,100,160' dest='28,0,122,150'"},
      {150, 150, "file='/t/c' dest='0,0,150,150'"},
      {60, 40, "file='/t/c' dest='45,55,105,95'"},
      {50, 400, "file='/t/c' source='0,0,50,400' dest='65,0,84,150'"},
      {1000, 161, "file='/t/c' source='0,0,1000,161' dest='0,63,150,87'"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PreviewImageString(Q("/t/c"), row.w, row.h), Q(row.image)) << row.w << "x" << row.h;
  // Another place: the same rule.
  EXPECT_EQ(PreviewImageString(Q("/t/c"), 400, 100, QSize(200, 100)), Q("file='/t/c' source='0,0,400,100' dest='0,25,200,75'"));
}

TEST_F(AlbumWindowTest, ALargePreviewIsScaledToFitItsPlace) {
  InstallShop(1, "big");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(WaitCoversIdle());
  ASSERT_EQ(w.TileCount(), 1);
  EXPECT_TRUE(Part(0, "albumpre")->GetAttribute(QStringLiteral("bkimage")).endsWith(Q("source='0,0,300,200' dest='0,25,150,125'")));
}

TEST_F(AlbumWindowTest, PreviewsOffOrInABatchFetchNothing) {
  InstallShop(3);
  EXPECT_TRUE(engine_->Config().SetNumber("viewstyle", 0));
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_EQ(w.TileCount(), 3);
  EXPECT_EQ(server_.RequestCount(), 0);
  EXPECT_EQ(Part(0, "albumpre")->GetAttribute(QStringLiteral("bkimage")), QString());

  // A list file: each line is listed and downloaded; no preview is fetched.
  EXPECT_TRUE(engine_->Config().SetNumber("viewstyle", 1));
  const std::string list = Home() + "list.txt";
  test::WriteFileBytes(list, server_.Url("/shop") + "\n");
  TypeInputAndReturn(list);
  ASSERT_TRUE(WaitListingEnds(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->JobRunning(); }, 20000));
  EXPECT_EQ(w.CoverQueue().Running() + w.CoverQueue().Waiting(), 0);
  EXPECT_TRUE(fs::exists(Home() + "pics/1.A1/1.p1.png"));
  for (int i = 1; i <= 3; ++i) {
    // Only the pictures were asked: no cover.
    EXPECT_EQ(Part(i - 1, "albumpre")->GetAttribute(QStringLiteral("bkimage")), QString());
  }
}

// Which inputs are list files, and what a missing one does: reported, and the
// window can list again afterwards.
TEST_F(AlbumWindowTest, BatchModeInputs) {
  InstallShop(1, "");
  ObservedWindow& w = Open();
  const struct {
    std::string input;
    int batch;
  } rows[] = {
      {"C:", 0}, {server_.Url("/shop"), 0}, {"C:\\none.txt", 1}, {Home() + "missing.txt", 1}, {"~/missing-rivadov.txt", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    boxes.clear();
    TypeInputAndReturn(row.input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->JobRunning(); }, 20000));
    // The worker's last reports need the window thread: wait while it runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Jobs().Running() == 0; }, 20000));
    EXPECT_EQ(engine_->State().batchMode.load(), row.batch);
    // A missing list file is reported in a box (and the log, status line, balloon).
    EXPECT_EQ(boxes.size(), row.batch ? 1u : 0u);
  }
  // After all that, a listing still starts.
  const size_t ends = w.afterListingEnd.size();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(ends + 1));
  EXPECT_EQ(w.TileCount(), 1);
}

// A list file that is missing or cannot be read is an error, said in a box
// (with the status line and the log), and no listing starts: nothing says
// afterwards that all inputs of the list file are done. Before, the batch ran
// on to "All inputs of the list file are done." in the status line and the log.
TEST_F(AlbumWindowTest, AMissingListFileIsAnErrorNotADoneBatch) {
  LoadBundledPacks("English");
  InstallShop(1);
  ObservedWindow& w = Open();
  fs::create_directories(Home() + "folder.txt");
  const struct {
    std::string input, said;
  } rows[] = {
      {Home() + "missing.txt", "The list file does not exist: " + Home() + "missing.txt"},
      {Home() + "folder.txt", "The list file cannot be read: " + Home() + "folder.txt (it is a folder)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    boxes.clear();
    TypeInputAndReturn(row.input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->JobRunning(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Jobs().Running() == 0; }, 20000));
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, row.said);
    EXPECT_EQ(C("txtStatus")->Text().toStdString(), row.said);
    EXPECT_EQ(CountLogLines(row.said), 1);
    EXPECT_EQ(CountLogLines("All inputs of the list file are done."), 0);
    EXPECT_TRUE(w.afterListingStart.empty());
  }
}

TEST_F(AlbumWindowTest, AnEmptyInputStartsNothing) {
  InstallShop(1);
  ObservedWindow& w = Open();
  TypeInputAndReturn("   ");
  Pump();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(window_->JobRunning());
  EXPECT_TRUE(w.afterListingStart.empty());
}

TEST_F(AlbumWindowTest, ADroppedFileGoesIntoTheInputAndStartsNothing) {
  InstallShop(1);
  ObservedWindow& w = Open();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q("/tmp/first.txt")), QUrl::fromLocalFile(Q("/tmp/second.txt")),
                QUrl::fromLocalFile(Q("/tmp/third.txt"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  Pump();
  EXPECT_EQ(C("edtInput")->Text(), Q("/tmp/first.txt"));
  EXPECT_FALSE(window_->JobRunning());
  EXPECT_TRUE(w.afterListingStart.empty());
}

TEST_F(AlbumWindowTest, TheGuideListsTheGuideInput) {
  InstallShop(1);
  test::WriteFileBytes(Home() + "script/guide.txt",
                       "function onMatch(input) return true end\n"
                       "function onGetAlbums() AddOneAlbum('', 'guide', '', '', 4) end\n");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"guide\" desc=\"g\" ver=\"1\"/>\r\n");
  engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
  ObservedWindow& w = Open();
  Click(C("btnGuide"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_EQ(C("edtInput")->Text(), Q("使用帮助"));
  EXPECT_EQ(engine_->State().jobInput.Get(), "使用帮助");
  EXPECT_EQ(w.TileCount(), 1);
}

// The guide in the chosen language: the input box shows the language's word
// and the script still receives its own input; the album, its pictures, the
// status line and every log line speak the language. Switching the language
// leaves nothing of the old one: the guide's word, the tiles' counts and the
// status line change at once, and the next guide lists the album in the new one.
TEST_F(AlbumWindowTest, TheGuideAndTheLogSpeakTheChosenLanguage) {
  InstallBundledGuide();
  LoadBundledPacks("English");
  ObservedWindow& w = Open();
  Click(C("btnGuide"));
  ASSERT_TRUE(WaitListingEnds(1));
  EXPECT_EQ(C("edtInput")->Text(), Q("Guide"));
  ASSERT_EQ(w.TileCount(), 1);
  EXPECT_EQ(engine_->Albums().Snapshot().at(0)->name, "Guide");
  EXPECT_EQ(engine_->State().jobInput.Get(), "Guide");
  // One album: the singular form of the count.
  EXPECT_TRUE(w.StatusText().startsWith(Q("Found 1 album in "))) << w.StatusText().toStdString();
  EXPECT_EQ(CountLogLines("User input: Guide Parameters: "), 1);
  EXPECT_EQ(CountLogLines("Listing the albums of: Guide"), 1);
  EXPECT_EQ(CountLogLines("The site script that knows it: Guide"), 1);
  EXPECT_EQ(CountLogLines("Album 1 found: Guide"), 1);
  // The word reaches the guide in any letter case, typed as well.
  TypeInputAndReturn("guide");
  ASSERT_TRUE(WaitListingEnds(2));
  EXPECT_EQ(w.TileCount(), 1);
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == 1; }, 20000));
  std::set<std::string> stored;
  for (const auto& entry : fs::recursive_directory_iterator(Home() + "pics/"))
    if (entry.is_regular_file()) stored.insert(entry.path().filename().string());
  EXPECT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored.count("1.type-an-address.png") + stored.count("type-an-address.png"), 1u)
      << (stored.empty() ? std::string() : *stored.begin());
  for (const std::string& line : LogLines()) EXPECT_FALSE(HasChinese(Q(line.c_str()))) << "in the English log: " << line;
  Click(C("btnGuide"));
  ASSERT_TRUE(WaitListingEnds(3));
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("prefs-23-en"))));

  // To Simplified Chinese on the settings page.
  Click(C("btnSettingPage"));
  ChooseLanguage("简体中文");
  Click(C("btnDownPage"));
  EXPECT_EQ(C("edtInput")->Text(), Q("使用帮助"));
  for (Control* c : w.findChildren<Control*>(QStringLiteral("itemNum")))
    EXPECT_EQ(c->Text(), ToQString(FormatText(engine_->GetLangText("album_count"), {std::int64_t{4}})));
  // The guide's album shown is listed again in the new language, on its own.
  ASSERT_TRUE(WaitListingEnds(4));
  EXPECT_EQ(engine_->Albums().Snapshot().at(0)->name, "使用帮助");
  EXPECT_TRUE(HasChinese(w.StatusText())) << w.StatusText().toStdString();
  EXPECT_EQ(CountLogLines("用户输入: 使用帮助 参数: "), 1);
  EXPECT_EQ(CountLogLines("开始获取相册：使用帮助"), 1);
  EXPECT_EQ(CountLogLines("已获取第 1 个相册：使用帮助"), 1);
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("prefs-23-zh"))));
  // Traditional Chinese: its own word and album.
  Click(C("btnSettingPage"));
  ChooseLanguage("繁體中文");
  Click(C("btnDownPage"));
  EXPECT_EQ(C("edtInput")->Text(), Q("使用說明"));
  ASSERT_TRUE(WaitListingEnds(5));
  EXPECT_EQ(engine_->Albums().Snapshot().at(0)->name, "使用說明");
}

// Under the 简体中文 pack, from the start: after a download the tile's
// count and the status line's counts are the pack's, never "Count: 4" or
// "(4 stored)"; the log holds no English sentence either.
TEST_F(AlbumWindowTest, ADownloadUnderTheChinesePackShowsItsCountsInChinese) {
  InstallBundledGuide();
  LoadBundledPacks("简体中文");
  ObservedWindow& w = Open();
  Click(C("btnGuide"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_EQ(w.TileCount(), 1);
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.afterDownloadEnd.size() == 1; }, 20000));
  const QList<Control*> counts = w.findChildren<Control*>(QStringLiteral("itemNum"));
  ASSERT_EQ(counts.size(), 1);
  EXPECT_EQ(counts[0]->Text(), ToQString(FormatText(engine_->GetLangText("album_count"), {std::int64_t{4}})));
  const QString status = w.StatusText();
  EXPECT_TRUE(status.contains(ToQString(FormatText(engine_->GetLangText("count_stored"), {std::int64_t{4}}))))
      << status.toStdString();
  for (const char* english : {"Count", "stored", "pictures", "Download"})
    EXPECT_FALSE(status.contains(QLatin1String(english))) << status.toStdString();
  EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QStringLiteral("logwords-counts-zh"))));
  const QRegularExpression address(QStringLiteral(R"((https?://|/)[^ ()（）：，、]+)"));
  const QRegularExpression english(QStringLiteral(R"([A-Za-z]{2,}[,;:']?( [A-Za-z]+[,;:']?){2,})"));
  for (const std::string& line : LogLines()) {
    const QString message = Q(line.c_str()).section(QLatin1Char('|'), 1);
    if (message.startsWith(QLatin1String("init ")) || message == QLatin1String("exit")) continue;
    EXPECT_FALSE(QString(message).remove(address).contains(english)) << line;
  }
}

// A script added to script.xml, and a script file changed, while the window
// is open are used by the next listing, without a restart.
TEST_F(AlbumWindowTest, AScriptAddedWhileTheWindowIsOpenIsUsed) {
  const struct {
    const char* pack;
    const char* shot;
  } cases[] = {{"English", "prefs-22-en"}, {"简体中文", "prefs-22-zh"}};
  InstallShop(2);
  size_t listings = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pack);
    LoadBundledPacks(c.pack);
    ObservedWindow& w = Open();
    listings = 0;
    TypeInputAndReturn("newshop:autumn");
    ASSERT_TRUE(WaitListingEnds(++listings));
    EXPECT_EQ(w.TileCount(), 0);  // no script knows it yet
    const std::string folder = engine_->ProgramFolder() + "script/";
    test::WriteFileBytes(folder + "newshop.txt",
                         "function onMatch(i) return string.find(i, 'newshop:', 1, true) == 1 end\n"
                         "function onGetAlbums(i) for n = 1, 3 do AddOneAlbum('', 'autumn ' .. n, '', '', n) end end\n");
    test::WriteFileBytes(folder + "script.xml", test::ReadFileBytes(folder + "script.xml") +
                                                   "<script name=\"newshop\" desc=\"New shop\" ver=\"1\"/>\r\n");
    TypeInputAndReturn("newshop:autumn");
    ASSERT_TRUE(WaitListingEnds(++listings));
    EXPECT_EQ(w.TileCount(), 3);
    EXPECT_EQ(engine_->Albums().Snapshot().at(0)->name, "autumn 1");
    EXPECT_TRUE(GrabAsShown(&w).save(ShotPath(QLatin1String(c.shot))));
    // The file changed: the next listing runs the new text.
    test::WriteFileBytes(folder + "newshop.txt",
                         "function onMatch(i) return string.find(i, 'newshop:', 1, true) == 1 end\n"
                         "function onGetAlbums(i) AddOneAlbum('', 'winter', '', '', 1) end\n");
    TypeInputAndReturn("newshop:autumn");
    ASSERT_TRUE(WaitListingEnds(++listings));
    EXPECT_EQ(w.TileCount(), 1);
    // The shop, still listed, keeps its place after the new script moved first.
    std::vector<std::string> names;
    for (const ScriptEntry& e : engine_->Config().catalogue.Snapshot()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"newshop", "shop"}));
    test::WriteFileBytes(folder + "script.xml", "<script name=\"shop\" desc=\"shop\" ver=\"1\"/>\r\n");
    std::filesystem::remove(folder + "newshop.txt");
  }
}

TEST_F(AlbumWindowTest, TheInputBoxLiesOverTheComboAndFollowsItsSize) {
  ObservedWindow& w = Open();
  auto check = [&] {
    const QRect combo = C("cmbInput")->GetPos();
    const QRect edit = C("edtInput")->GetPos();
    EXPECT_EQ(edit, QRect(combo.x() + 4, combo.y() + 2, combo.width() - 34, combo.height() - 4));
  };
  check();
  w.resize(1200, 760);
  Pump();
  check();
  EXPECT_EQ(qobject_cast<Edit*>(C("edtInput"))->GetMaxChar(), 1024);
}

TEST_F(AlbumWindowTest, TypingInTheInputSavesTheSettings) {
  ObservedWindow& w = Open();
  (void)w;
  EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 77));  // changed, not saved yet
  EXPECT_NE(engine_->Config().UserStore().ReadInt("main", "minwidth").value_or(0), 77);
  QTest::keyClicks(qobject_cast<Edit*>(C("edtInput"))->LineEdit(), QStringLiteral("x"));
  EXPECT_EQ(engine_->Config().UserStore().ReadInt("main", "minwidth").value_or(0), 77);
}

// --- bad input ---

TEST_F(AlbumWindowTest, ALongNameAndAPreviewThatIsNoPicture) {
  const std::string longName(300, 'n');
  InstallShop(2, "notapicture", longName);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(WaitCoversIdle());
  Pump();
  ASSERT_EQ(w.TileCount(), 2);
  EXPECT_EQ(Part(0, "albumname")->Text(), Q("1.") + QString::fromStdString(longName));
  EXPECT_EQ(Part(0, "albumpre")->ToolTip(), QString::fromStdString(longName));
  EXPECT_EQ(Part(0, "albumpre")->GetAttribute(QStringLiteral("bkimage")), QString());
  EXPECT_EQ(Part(1, "albumpre")->GetAttribute(QStringLiteral("bkimage")), QString());
  Grab(&w);  // paints without trouble
}

// Previews that never come hold at most four fetches; the window answers
// clicks meanwhile, and the next listing abandons the rest.
TEST_F(AlbumWindowTest, APreviewServerThatNeverAnswers) {
  InstallShop(20, "silent");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gateMutex_);
        return silentAlbums_.size() >= CoverFetchQueue::kMaxRunning;
      },
      20000));
  EXPECT_EQ(w.CoverQueue().Running(), CoverFetchQueue::kMaxRunning);
  EXPECT_EQ(w.CoverQueue().Waiting(), 20 - CoverFetchQueue::kMaxRunning);
  Click(C("btnSettingPage"));
  EXPECT_EQ(w.CurrentPage(), 2);
  Click(C("btnDownPage"));
  EXPECT_EQ(w.CurrentPage(), 1);

  // The next listing forgets the waiting fetches.
  InstallShop(2, "");
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(2));
  EXPECT_EQ(w.CoverQueue().Waiting(), 0);
  EXPECT_EQ(w.TileCount(), 2);
  OpenGate();
  ASSERT_TRUE(WaitCoversIdle());
  {
    std::lock_guard lock(gateMutex_);
    // Only the four that had started were ever asked for.
    EXPECT_EQ(silentAlbums_.size(), static_cast<size_t>(CoverFetchQueue::kMaxRunning));
  }
  EXPECT_EQ(Part(0, "albumpre")->GetAttribute(QStringLiteral("bkimage")), QString());
}

// A thousand albums: the window answers a click while the listing is held half
// way, and every tile is there at the end.
TEST_F(AlbumWindowTest, AThousandAlbums) {
  InstallShop(1000, "cover", "", 500);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitGateAskedOnce());
  Pump();
  EXPECT_EQ(w.TileCount(), 499);
  EXPECT_FALSE(C("btnViewAlbum")->IsEnabled());
  Click(C("btnHelpPage"));
  EXPECT_EQ(w.CurrentPage(), 3);
  Click(C("btnDownPage"));
  EXPECT_LE(w.CoverQueue().Running(), CoverFetchQueue::kMaxRunning);
  OpenGate();
  ASSERT_TRUE(WaitListingEnds(1, 60000));
  EXPECT_EQ(w.TileCount(), 1000);
  EXPECT_EQ(Part(999, "albumname")->Text(), Q("1000.A1000"));
  ASSERT_TRUE(WaitCoversIdle(60000));
  EXPECT_FALSE(Part(999, "albumpre")->GetAttribute(QStringLiteral("bkimage")).isEmpty());
}

// While a download waits for the shop, the window answers clicks and paints.
TEST_F(AlbumWindowTest, TheWindowAnswersDuringADownload) {
  InstallShop(2, "");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       test::ReadFileBytes(Home() + "script/shop.txt") +
                           "function onGetPhotos(n) star.gethtml('" + server_.Url("/gate") + "') end\n");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(WaitGateAskedOnce());
  EXPECT_EQ(w.afterDownloadStart.size(), 1u);
  EXPECT_TRUE(w.afterDownloadEnd.empty());
  Click(C("btnSettingPage"));
  EXPECT_EQ(w.CurrentPage(), 2);
  Click(C("btnDownPage"));
  EXPECT_EQ(w.CurrentPage(), 1);
  Click(Part(1, "albumpre"));  // the download has not reached album 2: unticked, it is left out
  EXPECT_FALSE(qobject_cast<CheckBox*>(Part(1, "itemCheck"))->GetCheck());
  Grab(&w);
  // A second start while it runs starts nothing.
  EXPECT_FALSE(w.BeginImageDownload());
  EXPECT_FALSE(w.BeginAlbumListing());
  OpenGate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  EXPECT_EQ(w.afterDownloadStart.size(), 1u);
}

// --- the album list menu (right click on the grid, a preview or the header) ---

class AlbumListMenuTest : public AlbumWindowTest {
 protected:
  // Lists a shop of `count` albums in a fresh window.
  ObservedWindow& OpenWithAlbums(int count) {
    InstallShop(count, "");
    ObservedWindow& w = Open();
    TypeInputAndReturn(server_.Url("/shop"));
    EXPECT_TRUE(WaitListingEnds(1));
    EXPECT_EQ(w.TileCount(), count);
    return w;
  }
  // A right click, as a person makes it, and the list menu it opens.
  PopupMenu* RightClick(Control* c) {
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    QPointer<PopupMenu> before = window_->CurrentMenu();
    // Through the window, as the window system delivers it: the press makes the
    // context menu event.
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      c->mapTo(window_.get(), QPoint(c->width() - 4, c->height() - 4)));
    EXPECT_TRUE(QTest::qWaitFor([&] {
      PopupMenu* m = window_->CurrentMenu();
      return m && m != before && m->isVisible();
    }));
    Pump();
    return window_->CurrentMenu();
  }
  // Presses on an item of the menu (or clicks a check box in it) and waits
  // until the menu has closed.
  void Pick(PopupMenu* menu, const char* item) {
    ASSERT_NE(menu, nullptr);
    QPointer<PopupMenu> alive(menu);
    Control* c = menu->FindControl(QLatin1String(item));
    ASSERT_NE(c, nullptr) << item;
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); })) << item << " left the menu open";
    Pump();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < window_->TileCount(); ++i) names.push_back(Part(i, "albumname")->Text().toStdString());
    return names;
  }
};

TEST_F(AlbumListMenuTest, OpensFromTheGridAPreviewAndTheHeader) {
  ObservedWindow& w = OpenWithAlbums(3);
  const char* const labels[][2] = {
      {"checkShowFilter", "查找&过滤相册"}, {"menutxtCopyUrl", "复制网址"},   {"menutxtOpenUrl", "用浏览器打开"},
      {"menutxtSortByNo", "按序号排序"},     {"menutxtSortByName", "按名称排序"}, {"menutxtSortByCounts", "按图片数量排序"},
      {"menutxtSortByTime", "按时间排序"},   {"menutxtPause", "暂停下载"},     {"menutxtContinue", "继续下载"},
      {"menutxtStop", "停止下载"}};
  // The grid's empty part, a tile's preview, and an empty header cell (a left click there).
  const QRect grid = C("tileLay")->rect();
  for (int where = 0; where < 3; ++where) {
    QPointer<PopupMenu> menu;
    if (where == 0) {
      QPointer<PopupMenu> before = w.CurrentMenu();
      QTest::mouseClick(w.windowHandle(), Qt::RightButton, Qt::NoModifier,
                        C("tileLay")->mapTo(&w, QPoint(grid.right() - 10, grid.bottom() - 10)));
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.CurrentMenu() && w.CurrentMenu() != before; }));
      menu = w.CurrentMenu();
    } else if (where == 1) {
      menu = RightClick(Part(1, "albumpre"));
    } else {
      QPointer<PopupMenu> before = w.CurrentMenu();
      Control* header = C("ctrlFilter")->parentWidget() ? qobject_cast<Control*>(C("ctrlFilter")->parentWidget()) : nullptr;
      ASSERT_NE(header, nullptr);
      QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header->rect().center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.CurrentMenu() && w.CurrentMenu() != before; }));
      menu = w.CurrentMenu();
    }
    ASSERT_TRUE(menu) << where;
    EXPECT_EQ(menu->GetSkinFile(), QStringLiteral("menulist.xml")) << where;
    EXPECT_EQ(menu->Kind(), kAlbumListMenu) << where;
    EXPECT_EQ(menu->Anchor(), C("tileLay")) << where;
    EXPECT_EQ(menu->size(), QSize(180, 242)) << where;
    ASSERT_NE(menu->screen(), nullptr);
    EXPECT_TRUE(menu->screen()->availableGeometry().contains(menu->frameGeometry())) << where;
    for (const auto& row : labels) {
      Control* label = menu->FindControl(QLatin1String(row[0]));
      ASSERT_NE(label, nullptr) << row[0];
      EXPECT_EQ(label->Text(), Q(row[1])) << row[0];
    }
    QTest::keyClick(menu.data(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << where;
  }
}

TEST_F(AlbumListMenuTest, TheLanguagePackNamesTheItems) {
  LoadBundledPacks("English");
  OpenWithAlbums(1);
  PopupMenu* menu = RightClick(C("tileLay"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->FindControl(QStringLiteral("checkShowFilter"))->Text(), QStringLiteral("Find & filter albums"));
  EXPECT_EQ(menu->FindControl(QStringLiteral("menutxtCopyUrl"))->Text(), QStringLiteral("Copy address"));
  EXPECT_EQ(menu->FindControl(QStringLiteral("menutxtStop"))->Text(), QStringLiteral("Stop download"));
  menu->close();
}

TEST_F(AlbumListMenuTest, TheCheckBoxMirrorsTheSearchBarAndTogglesIt) {
  OpenWithAlbums(2);
  ASSERT_FALSE(C("ctrlFilter")->IsVisible());
  for (bool shown : {false, true}) {
    PopupMenu* menu = RightClick(C("tileLay"));
    ASSERT_NE(menu, nullptr);
    auto* box = qobject_cast<CheckBox*>(menu->FindControl(QStringLiteral("checkShowFilter")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCheck(), shown);
    Pick(menu, "checkShowFilter");  // the pick closes the menu
    EXPECT_EQ(C("ctrlFilter")->IsVisible(), !shown);
  }
}

TEST_F(AlbumListMenuTest, CopyAndOpenTakeTheFocusedAlbumsAddress) {
  OpenWithAlbums(3);
  QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
  // No preview has the focus: nothing is copied or opened.
  Pick(RightClick(C("tileLay")), "menuCopyUrl");
  Pick(RightClick(C("tileLay")), "menuOpenUrl");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("left alone"));
  EXPECT_TRUE(openedAddresses.empty());
  // A right click on the third album's preview gives it the focus.
  Pick(RightClick(Part(2, "albumpre")), "menuCopyUrl");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(server_.Url("/album/3")));
  Pick(RightClick(Part(2, "albumpre")), "menuOpenUrl");
  ASSERT_EQ(openedAddresses.size(), 1u);
  EXPECT_EQ(openedAddresses[0], server_.Url("/album/3"));
}

// On a real X server (the Xvfb run of this suite) the pointer and the
// clipboard are the X server's: xdotool moves and clicks as a person's mouse
// does, and xclip reads the clipboard as another program would. Offscreen the
// same clicks go through the window's handle.
class RealPointer {
 public:
  static bool OnX() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty();
  }
  // Runs a program while the window's loop goes on (it may need to answer it).
  static QString Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  static void Click(QWidget* window, Control* c, Qt::MouseButton button) {
    const QPoint local(c->width() / 2, c->height() / 2);
    if (!OnX()) {
      QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, c->mapTo(window, local));
      return;
    }
    const QPoint at = c->mapToGlobal(local);
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                    QString::number(at.y()), QStringLiteral("click"),
                                    button == Qt::RightButton ? QStringLiteral("3") : QStringLiteral("1")});
  }
  static QString Clipboard() {
    if (!OnX()) return QGuiApplication::clipboard()->text();
    return Run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  }
};

// A right click on a preview acts on that album, whichever preview had the
// focus before; a right click off the tiles acts on none.
TEST_F(AlbumListMenuTest, ARightClickActsOnTheAlbumUnderThePointer) {
  OpenWithAlbums(3);
  QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
  // As on an X server without a window manager, the window is not the active
  // one: a click gives no keyboard focus to the control under the pointer.
  QWidget other;
  other.resize(50, 50);
  other.show();
  other.activateWindow();
  Pump();
  // The first right click of the window, with no click before; then after a
  // left click on the first album's preview.
  for (int tile : {0, -1, 2, 1}) {
    if (tile < 0) {
      RealPointer::Click(window_.get(), Part(0, "albumpre"), Qt::LeftButton);
      Pump();
      continue;
    }
    QPointer<PopupMenu> before = window_->CurrentMenu();
    RealPointer::Click(window_.get(), Part(tile, "albumpre"), Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      PopupMenu* m = window_->CurrentMenu();
      return m && m != before && m->isVisible();
    }));
    Pump();
    PopupMenu* menu = window_->CurrentMenu();
    QPointer<PopupMenu> alive(menu);
    RealPointer::Click(menu, menu->FindControl(QStringLiteral("menuCopyUrl")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
    Pump();
    EXPECT_EQ(RealPointer::Clipboard().toStdString(), server_.Url("/album/" + std::to_string(tile + 1))) << "tile " << tile;
  }
}

TEST_F(AlbumListMenuTest, SortsAndSearchAfterAPick) {
  OpenWithAlbums(3);
  using Order = std::vector<std::string>;
  Pick(RightClick(C("tileLay")), "menuSortbyName");  // the first sort is descending
  EXPECT_EQ(Names(), (Order{"3.A3", "2.A2", "1.A1"}));
  Pick(RightClick(C("tileLay")), "menuSortbyNo");
  EXPECT_EQ(Names(), (Order{"1.A1", "2.A2", "3.A3"}));
  Pick(RightClick(C("tileLay")), "menuSortbyNum");
  EXPECT_EQ(Names().size(), 3u);
  Pick(RightClick(C("tileLay")), "menuSortbyDate");
  EXPECT_EQ(Names().size(), 3u);
  // The search bar from the menu, then a search.
  Pick(RightClick(C("tileLay")), "checkShowFilter");
  auto* filter = qobject_cast<Edit*>(C("mEdtFilter"));
  QTest::keyClicks(filter->LineEdit(), QStringLiteral("A2"));
  QTest::keyClick(filter->LineEdit(), Qt::Key_Return);
  Pump();
  EXPECT_EQ(Names(), (Order{"2.A2"}));
}

// Pause, continue and stop act on a download under way only: without one the
// menu shows them disabled and a click on one changes nothing, so a stray Stop
// cannot leave the next download stopped before its first picture.
TEST_F(AlbumListMenuTest, PauseContinueAndStopAreDisabledWithoutADownload) {
  LoadBundledPacks("English");
  ObservedWindow& w = OpenWithAlbums(2);
  const QString before = C("txtStatus")->Text();
  PopupMenu* menu = RightClick(C("tileLay"));
  ASSERT_NE(menu, nullptr);
  for (const char* item : {"menuDownPause", "menuDownGoon", "menuDownStop"}) {
    Control* c = menu->FindControl(QLatin1String(item));
    ASSERT_NE(c, nullptr) << item;
    EXPECT_FALSE(c->isEnabled()) << item;
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, c->rect().center());
    Pump();
    EXPECT_EQ(engine_->Control().State(), kDownloadRunning) << item;
    EXPECT_TRUE(engine_->Control().Released()) << item;
    EXPECT_EQ(C("txtStatus")->Text(), before) << item;
  }
  EXPECT_TRUE(menu->FindControl(QStringLiteral("menuCopyUrl"))->isEnabled());
  QTest::keyClick(menu, Qt::Key_Escape);
  Pump();
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  EXPECT_TRUE(fs::exists(Home() + "pics/1.A1/1.p1.png"));
  EXPECT_TRUE(fs::exists(Home() + "pics/2.A2/2.p2.png"));
  EXPECT_NE(C("txtStatus")->Text().toStdString().find("Download finished"), std::string::npos)
      << C("txtStatus")->Text().toStdString();
}

// While a download runs the menu offers Pause and Stop; while it is paused,
// Continue and Stop; and the status line then says paused with what was done,
// without a speed or a time left.
TEST_F(AlbumListMenuTest, TheDownloadMenuFollowsTheRunAndPausedSaysSo) {
  LoadBundledPacks("English");
  InstallShop(2, "");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       test::ReadFileBytes(Home() + "script/shop.txt") +
                           "function onGetPhotos(n)\n"
                           "  if n == 2 then star.gethtml('" + server_.Url("/gate") + "') end\n"
                           "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/pic/") + "' .. n .. '/' .. k .. '.png') end\n"
                           "end\n");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(WaitGateAskedOnce());  // the first album is done, the second waits
  auto enabled = [&](PopupMenu* menu) {
    std::vector<bool> states;
    for (const char* item : {"menuDownPause", "menuDownGoon", "menuDownStop"})
      states.push_back(menu->FindControl(QLatin1String(item))->isEnabled());
    return states;
  };
  PopupMenu* running = RightClick(C("tileLay"));
  EXPECT_EQ(enabled(running), (std::vector<bool>{true, false, true}));
  Pick(running, "menuDownPause");
  EXPECT_EQ(enabled(RightClick(C("tileLay"))), (std::vector<bool>{false, true, true}));
  QTest::keyClick(window_->CurrentMenu(), Qt::Key_Escape);
  Pump();
  const std::string status = C("txtStatus")->Text().toStdString();
  EXPECT_NE(status.find("Download paused."), std::string::npos) << status;
  EXPECT_NE(status.find("paused: albums 1 of 2, 3 pictures"), std::string::npos) << status;
  EXPECT_EQ(status.find("/s"), std::string::npos) << status;
  EXPECT_EQ(status.find("left"), std::string::npos) << status;
  OpenGate();
  Pick(RightClick(C("tileLay")), "menuDownGoon");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
  EXPECT_TRUE(fs::exists(Home() + "pics/2.A2/3.p3.png"));
  EXPECT_EQ(enabled(RightClick(C("tileLay"))), (std::vector<bool>{false, false, false}));
}

TEST_F(AlbumListMenuTest, StopWakesAPausedDownloadThatThenSeesTheStop) {
  // The pictures are asked for only after the gate opens.
  InstallShop(2, "");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       test::ReadFileBytes(Home() + "script/shop.txt") +
                           "function onGetPhotos(n)\n"
                           "  star.gethtml('" + server_.Url("/gate") + "')\n"
                           "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/pic/") + "' .. n .. '/' .. k .. '.png') end\n"
                           "end\n");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(WaitGateAskedOnce());
  Pick(RightClick(C("tileLay")), "menuDownPause");
  const int asked = server_.RequestCount();
  OpenGate();
  // The job now holds before its first picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->Control().PausedWaiters() == 1; }, 20000));
  EXPECT_EQ(server_.RequestCount(), asked + 1);  // the gate's answer only
  EXPECT_TRUE(w.afterDownloadEnd.empty());
  Pick(RightClick(C("tileLay")), "menuDownStop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000)) << "the paused job never woke";
  EXPECT_EQ(server_.RequestCount(), asked + 1);  // it saw the stop: no picture was asked for
  EXPECT_FALSE(fs::exists(Home() + "pics/2.A2"));
}

// While a download runs, Pause (then Continue) and Stop are buttons beside
// Download, in the pack's words with their keys in the tool tips; Ctrl+P and
// Space (where no text field takes it) pause and continue, Esc stops.
class DownloadButtonsTest : public AlbumListMenuTest {
 protected:
  void Run(const char* pack, const char* shot) {
    LoadBundledPacks(pack);
    EXPECT_TRUE(engine_->Config().SetValueText("language", pack, nullptr));
    InstallShop(2, "");
    test::WriteFileBytes(Home() + "script/shop.txt",
                         test::ReadFileBytes(Home() + "script/shop.txt") +
                             "function onGetPhotos(n)\n"
                             "  if n == 2 then star.gethtml('" + server_.Url("/gate") + "') end\n"
                             "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/pic/") + "' .. n .. '/' .. k .. '.png') end\n"
                             "end\n");
    ObservedWindow& w = Open();
    TypeInputAndReturn(server_.Url("/shop"));
    ASSERT_TRUE(WaitListingEnds(1));
    Control* pause = C("btnPauseDown");
    Control* stop = C("btnStopDown");
    ASSERT_TRUE(pause && stop);
    EXPECT_FALSE(pause->IsVisible());
    EXPECT_FALSE(stop->IsVisible());
    Click(C("btnDownAlbum"));
    ASSERT_TRUE(WaitGateAskedOnce());
    Pump();
    // Beside Download, in the pack's words, with their keys.
    EXPECT_TRUE(pause->isVisible());
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(pause->Text(), QString::fromStdString(engine_->GetLangText("pause_down")));
    EXPECT_EQ(stop->Text(), QString::fromStdString(engine_->GetLangText("stop_down")));
    EXPECT_TRUE(pause->ToolTip().contains(QStringLiteral("Ctrl+P"))) << pause->ToolTip().toStdString();
    EXPECT_TRUE(stop->ToolTip().contains(QStringLiteral("Esc"))) << stop->ToolTip().toStdString();
    const QRect down = C("btnDownAlbum")->GetPos();
    EXPECT_EQ(pause->GetPos().top(), down.top());
    EXPECT_GT(pause->GetPos().left(), down.right());
    EXPECT_GT(stop->GetPos().left(), pause->GetPos().right());
    EXPECT_LE(stop->GetPos().right(), w.width());
    const DownloadControl& control = engine_->Control();
    Click(pause);
    EXPECT_EQ(control.State(), kDownloadPaused);
    EXPECT_EQ(pause->Text(), QString::fromStdString(engine_->GetLangText("continue_down")));
    if (const char* shots = std::getenv("RIVADOV_CONTROLS_SHOTS")) {
      pause->setFocus();
      Pump();
      EXPECT_TRUE(Grab(&w).save(QString::fromUtf8(shots) + QStringLiteral("/controls-15-%1.png").arg(QLatin1String(shot))));
    }
    Click(pause);
    EXPECT_EQ(control.State(), kDownloadRunning);
    EXPECT_EQ(pause->Text(), QString::fromStdString(engine_->GetLangText("pause_down")));
    // Ctrl+P pauses and continues, wherever the focus is.
    qobject_cast<Edit*>(C("edtInput"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(control.State(), kDownloadPaused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(control.State(), kDownloadRunning);
    // Space in a text field is a space; elsewhere it pauses and continues.
    const QString typed = qobject_cast<Edit*>(C("edtInput"))->Text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(control.State(), kDownloadRunning);
    EXPECT_EQ(qobject_cast<Edit*>(C("edtInput"))->Text(), typed + QLatin1Char(' '));
    Part(0, "albumpre")->setFocus();
    Pump();
    const bool ticked = qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(control.State(), kDownloadPaused);
    EXPECT_EQ(qobject_cast<CheckBox*>(Part(0, "itemCheck"))->GetCheck(), ticked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(control.State(), kDownloadRunning);
    // Esc stops.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(control.State(), kDownloadStopped);
    OpenGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
    Pump();
    EXPECT_FALSE(pause->IsVisible());
    EXPECT_FALSE(stop->IsVisible());
    // Without a download the keys do nothing.
    Part(0, "albumpre")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(control.State(), kDownloadRunning);
  }
};

TEST_F(DownloadButtonsTest, PauseContinueAndStopInEnglish) { Run("English", "en"); }
TEST_F(DownloadButtonsTest, PauseContinueAndStopInChinese) { Run("简体中文", "zh_CN"); }

// The menu key on an album opens the album menu at that album; the arrow keys
// move in it and Enter chooses.
TEST_F(AlbumListMenuTest, TheMenuKeyOpensTheAlbumMenuAtTheFocusedAlbum) {
  OpenWithAlbums(3);
  QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
  Control* preview = Part(1, "albumpre");
  preview->setFocus();
  Pump();
  QPointer<PopupMenu> before = window_->CurrentMenu();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->CurrentMenu() && window_->CurrentMenu() != before; }));
  QPointer<PopupMenu> menu = window_->CurrentMenu();
  EXPECT_EQ(menu->GetSkinFile(), QStringLiteral("menulist.xml"));
  // At the album, not where the pointer is.
  const QRect tile(preview->mapToGlobal(QPoint(0, 0)), preview->size());
  EXPECT_TRUE(menu->geometry().adjusted(-PopupMenu::kFrameMargin, -PopupMenu::kFrameMargin, PopupMenu::kFrameMargin,
                                         PopupMenu::kFrameMargin)
                  .intersects(tile))
      << menu->geometry().x() << "," << menu->geometry().y();
  // The first item is reached; Down reaches "copy the address"; Up and Down wrap.
  auto hot = [&]() -> QString {
    for (ListContainerElement* item : menu->Items())
      if (item->IsHot()) return item->Name();
    return QString();
  };
  EXPECT_EQ(hot(), QStringLiteral("menuShowFilter"));
  QTest::keyClick(menu, Qt::Key_Up);
  EXPECT_NE(hot(), QStringLiteral("menuShowFilter"));
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(hot(), QStringLiteral("menuCopyUrl"));
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  Pump();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(server_.Url("/album/2")));
}

// --- closing the window during a download ---

// A download that waits at the gate for its first album's pictures.
class CloseDuringDownloadTest : public AlbumWindowTest {
 protected:
  ObservedWindow& StartWaitingDownload(const char* pack = "English") {
    LoadBundledPacks(pack);
    EXPECT_TRUE(engine_->Config().SetValueText("language", pack, nullptr));
    InstallShop(2, "");
    test::WriteFileBytes(Home() + "script/shop.txt",
                         test::ReadFileBytes(Home() + "script/shop.txt") +
                             "function onGetPhotos(n)\n"
                             "  star.gethtml('" + server_.Url("/gate") + "')\n"
                             "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/pic/") + "' .. n .. '/' .. k .. '.png') end\n"
                             "end\n");
    ObservedWindow& w = Open();
    port_->InstallMessageBoxProvider([this](const std::string& text, const std::string&, unsigned type) {
      asked.push_back({text, type});
      return answer;
    });
    TypeInputAndReturn(server_.Url("/shop"));
    EXPECT_TRUE(WaitListingEnds(1));
    Click(C("btnDownAlbum"));
    EXPECT_TRUE(WaitGateAskedOnce());
    return w;
  }
  // The site answers a little later, while the window waits for the job.
  void OpenGateSoon() {
    QTimer::singleShot(200, [this] { OpenGate(); });
  }
  // The state the journal keeps of the newest run.
  std::string NewestRunState() {
    const std::vector<JournalRunSummary> runs = engine_->Journal().Runs();
    return runs.empty() ? std::string() : runs.back().run.state;
  }
  std::vector<std::pair<std::string, unsigned>> asked;
  int answer = kIdNo;
};

// Closing during a download asks first, No being the default; No keeps the
// download going; Yes stops it as Stop does (nothing partial left behind, no
// empty album folder) and then the window closes. The run stays unfinished in
// the journal, so the next start offers to continue it (a Stop marks it
// stopped).
TEST_F(CloseDuringDownloadTest, ClosingAsksFirstAndYesStopsTheRunThenQuits) {
  ObservedWindow& w = StartWaitingDownload();
  Click(C("closebtn"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "Pictures are being downloaded. Stop the download and quit?");
  EXPECT_EQ(asked[0].second & 0xF, static_cast<unsigned>(kBoxYesNo));
  EXPECT_EQ(DefaultBoxResult(asked[0].second), kIdNo);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(engine_->State().downloadRunning, 1);
  EXPECT_EQ(engine_->Control().State(), kDownloadRunning);
  EXPECT_TRUE(w.afterDownloadEnd.empty());

  answer = kIdYes;
  OpenGateSoon();
  Click(C("closebtn"));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(engine_->State().downloadRunning, 0);  // the run ended before the window closed
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(fs::is_empty(Home() + "pics"));
  const std::string status = C("txtStatus")->Text().toStdString();
  EXPECT_NE(status.find("Download stopped after"), std::string::npos) << status;
  EXPECT_EQ(NewestRunState(), "unfinished");
}

// A close the system asks for (a signal, the session ending) asks nothing and
// stops the run the same way.
TEST_F(CloseDuringDownloadTest, ASystemCloseAsksNothingAndStopsTheRun) {
  ObservedWindow& w = StartWaitingDownload();
  OpenGateSoon();
  window_->CloseForSystem();
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(w.afterDownloadEnd.empty());
  EXPECT_EQ(engine_->State().downloadRunning, 0);
  EXPECT_TRUE(fs::is_empty(Home() + "pics"));
  EXPECT_EQ(NewestRunState(), "unfinished");
}

// Pictures under way when the window closes are not finished, not failed: no
// "trying the other address" line and no request for their fallback; the
// journal keeps them waiting, and counts the ticked album not reached yet
// (listed with two pictures) as waiting too. Before, they failed, their
// fallbacks were fetched, and the run said "0 waiting".
TEST_F(CloseDuringDownloadTest, PicturesUnderWayAtTheCloseAreNotFinished) {
  LoadBundledPacks("English");
  EXPECT_TRUE(engine_->Config().SetValueText("language", "English", nullptr));
  EXPECT_TRUE(engine_->Config().SetNumber("maxtransfers", 3));
  InstallShop(2, "");
  test::WriteFileBytes(Home() + "script/shop.txt",
                       test::ReadFileBytes(Home() + "script/shop.txt") +
                           "function onGetPhotos(n)\n"
                           "  for k = 1, 3 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/silent/") +
                           "' .. k .. '.png', '" + server_.Url("/pic/") + "' .. n .. '/' .. k .. '.png') end\n"
                           "end\n");
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gateMutex_);
        return silentAlbums_.size() == 3;  // every picture of album 1 is under way
      },
      20000));
  window_->CloseForSystem();
  EXPECT_FALSE(w.afterDownloadEnd.empty());
  EXPECT_EQ(engine_->State().downloadRunning, 0);
  {
    std::lock_guard lock(gateMutex_);
    EXPECT_TRUE(picturesAsked_.empty());  // no fallback was asked for
  }
  const std::string status = C("txtStatus")->Text().toStdString();
  EXPECT_EQ(status.find("trying the other address"), std::string::npos) << status;
  EXPECT_NE(status.find("3 not finished"), std::string::npos) << status;
  const std::vector<JournalRunSummary> runs = engine_->Journal().Runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().run.state, "unfinished");
  EXPECT_EQ(runs.back().stored, 0);
  EXPECT_EQ(runs.back().failed, 0);
  EXPECT_EQ(runs.back().waiting, 3 + 2);
}

// --- pictures of what the window says when things go wrong (also under Xvfb) ---

// The real message boxes, each grabbed as it shows and then answered with
// `answer` (or its default button).
class LookWhatItSays : public CloseDuringDownloadTest {
 protected:
  void ShootBoxes(const QString& prefix) {
    port_->InstallMessageBoxProvider([this, prefix](const std::string& text, const std::string& caption,
                                                    unsigned type) {
      asked.push_back({text, type});
      const QString name = prefix + QString::number(asked.size());
      QTimer::singleShot(300, [name] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->grab().save(ShotPath(name)));
        box->done(0);
      });
      const int shown = ShowQtMessageBox(text, caption, type, window_.get());
      return shown == 0 || shown == kIdCancel ? answer : shown;
    });
  }
  void Shoot(const char* name, const char* language) {
    Pump();
    EXPECT_TRUE(Grab(window_.get()).save(ShotPath(QString::fromLatin1(name) + QLatin1Char('-') + QLatin1String(language))));
  }
};

TEST_F(LookWhatItSays, StopsPausesCountsAndFailures) {
  for (const auto& [pack, tag] : {std::pair<const char*, const char*>{"English", "en"}, {"简体中文", "zh"}}) {
    SCOPED_TRACE(tag);
    // A run that ends: two stored, one below the size filter, one not found.
    LoadBundledPacks(pack);
    EXPECT_TRUE(engine_->Config().SetValueText("language", pack, nullptr));
    InstallShop(1, "");
    test::WriteFileBytes(Home() + "script/shop.txt",
                         test::ReadFileBytes(Home() + "script/shop.txt") +
                             "function onGetPhotos(n)\n"
                             "  for k = 1, 2 do AddOnePhoto('', 'p' .. k, '', '" + server_.Url("/cover/") + "' .. k .. '.png') end\n"
                             "  AddOnePhoto('', 'small', '', '" + server_.Url("/pic/1/1.png") + "')\n"
                             "  AddOnePhoto('', 'gone', '', '" + server_.Url("/no/such.png") + "')\n"
                             "end\n");
    EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 100));  // the 60 x 40 picture is below it
    EXPECT_TRUE(engine_->Config().SetNumber("minheight", 0));
    ObservedWindow& w = Open();
    port_->InstallMessageBoxProvider([](const std::string&, const std::string&, unsigned type) {
      return DefaultBoxResult(type);
    });
    TypeInputAndReturn(server_.Url("/shop"));
    ASSERT_TRUE(WaitListingEnds(1));
    Click(C("btnDownAlbum"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 20000));
    Shoot("says-run-end-counts", tag);
    window_.reset();
    port_.reset();
    fs::remove_all(Home() + "pics");
    fs::create_directories(Home() + "pics");

    // Paused during the second album, then stopped: what was stored is said.
    EXPECT_TRUE(engine_->Config().SetNumber("minwidth", 0));
    CloseGate();
    asked.clear();
    StartWaitingDownload(pack);
    OpenGate();
    // Paused once the first album's pictures have all ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return C("txtStatus")->Text().contains(QStringLiteral("3/3")) ||
                                             C("txtStatus")->Text().contains(QStringLiteral("3 of 3")); },
                                20000));
    PauseDownload(*engine_);
    Shoot("says-paused", tag);
    StopDownload(*engine_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->State().downloadRunning == 0; }, 20000));
    Shoot("says-stopped", tag);
    window_.reset();
    port_.reset();

    // The question when the window is closed during a download.
    CloseGate();
    asked.clear();
    StartWaitingDownload(pack);
    ShootBoxes(QStringLiteral("says-close-question-") + QLatin1String(tag) + QLatin1Char('-'));
    answer = kIdNo;
    Click(C("closebtn"));
    EXPECT_EQ(asked.size(), 1u);
    OpenGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->State().downloadRunning == 0; }, 20000));
    window_.reset();
    port_.reset();

    // An address whose page answers 404, listed by the generic script: no
    // album, and the status line says what the page answered.
    test::WriteFileBytes(Home() + "script/all.txt", test::ReadFileBytes(RIVADOV_SOURCE_DIR "/scripts/all.txt"));
    test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"all\" desc=\"all\" ver=\"1\"/>\r\n");
    engine_->Config().catalogue.Load(engine_->Config().scriptFolder.Get());
    LoadBundledPacks(pack);
    ObservedWindow& listing = Open();
    TypeInputAndReturn(server_.Url("/no/such/page"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listing.afterListingEnd.empty(); }, 20000));
    EXPECT_NE(C("txtStatus")->Text().toStdString().find("page answered 404: " + server_.Url("/no/such/page")),
              std::string::npos)
        << C("txtStatus")->Text().toStdString();
    Shoot("says-page-answered-404", tag);
    window_.reset();
    port_.reset();

    // A picture folder that cannot take files: one error, in a box and on the status line.
    EXPECT_TRUE(engine_->Config().SetValueText("savepath", "/proc/", nullptr));
    InstallShop(1, "");
    LoadBundledPacks(pack);
    Open();
    asked.clear();
    ShootBoxes(QStringLiteral("says-unwritable-box-") + QLatin1String(tag) + QLatin1Char('-'));
    TypeInputAndReturn(server_.Url("/shop"));
    ASSERT_TRUE(WaitListingEnds(1));
    Click(C("btnDownAlbum"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_->State().downloadRunning == 0 && !asked.empty(); }, 20000));
    Shoot("says-unwritable", tag);
    window_.reset();
    port_.reset();
    EXPECT_TRUE(engine_->Config().SetValueText("savepath", Home() + "pics/", nullptr));
  }
}

// --- pictures of the album page (also under Xvfb) ---

class LookAlbumPage : public AlbumWindowTest {
 protected:
  // The grid paints again once the tiles have stopped arriving (at most 50 ms
  // later); then the first tile's preview shows in a picture of the window.
  QImage GrabWithTiles() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->TilesArriving(); }, 5000));
    Pump();
    QImage shot = Grab(window_.get());
    Control* preview = Part(0, "albumpre");
    if (!preview) return shot;
    // Near the corner: the middle of the test covers holds their white number.
    const QPoint centre = preview->mapTo(window_.get(), QPoint(10, 10));
    const QRect grid = C("tileLay")->GetPos();
    const QPoint empty(grid.right() - 30, grid.bottom() - 5);
    EXPECT_NE(shot.pixel(centre), shot.pixel(empty))
        << "the first tile's preview is not in the picture: " << centre.x() << "," << centre.y() << " in "
        << shot.width() << "x" << shot.height() << ", dpr " << shot.devicePixelRatio();
    return shot;
  }
};

TEST_F(LookAlbumPage, TilesDownloadAndSearchBar) {
  InstallShop(14);
  ObservedWindow& w = Open();
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(1));
  ASSERT_TRUE(WaitCoversIdle());
  Pump();
  Click(Part(1, "itemCheck"));
  QImage tiles = GrabWithTiles();
  EXPECT_TRUE(tiles.save(ShotPath(QStringLiteral("album-page-tiles"))));

  // During a download: held at the first album's pictures by the gate.
  test::WriteFileBytes(Home() + "script/shop.txt",
                       test::ReadFileBytes(Home() + "script/shop.txt") +
                           "function onGetPhotos(n) star.gethtml('" + server_.Url("/gate") + "') end\n");
  TypeInputAndReturn(server_.Url("/shop"));
  ASSERT_TRUE(WaitListingEnds(2));
  ASSERT_TRUE(WaitCoversIdle());
  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(gateMutex_);
        return gateAsked_ >= 1;
      },
      20000));
  QImage downloading = GrabWithTiles();
  EXPECT_TRUE(downloading.save(ShotPath(QStringLiteral("album-page-downloading"))));
  EXPECT_FALSE(C("btnDownAlbum")->IsEnabled());
  OpenGate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 30000));

  w.ShowSearchBar(true);
  Pump();
  auto* filter = qobject_cast<Edit*>(C("mEdtFilter"));
  QTest::keyClicks(filter->LineEdit(), QStringLiteral("A1"));
  QTest::keyClick(filter->LineEdit(), Qt::Key_Return);
  Pump();
  ASSERT_TRUE(WaitCoversIdle());
  QImage search = GrabWithTiles();
  EXPECT_TRUE(search.save(ShotPath(QStringLiteral("album-page-search"))));
}

// --- a real gallery site, as a person downloads it ---

// One line of a gallery's manifest (tests/galleries/): album, file name as the
// site serves it, sha256 of the original.
struct GalleryPhoto {
  std::string album, file, sha256;
};

// The gallery sites the suite's fixture started (tests/galleries/fixture.sh):
// RIVADOV_GALLERY_STATE names their state folder, RIVADOV_GALLERY_SITE the one
// to use. The window lists its start page with the shipped generic script and
// downloads its albums with the settings a person starts with (numbered
// folders, the default smallest size).
class RealGalleryWindowTest : public AlbumWindowTest {
 protected:
  void SetUp() override {
    AlbumWindowTest::SetUp();
    const char* state = std::getenv("RIVADOV_GALLERY_STATE");
    if (!state || !*state) GTEST_SKIP() << "no gallery sites: run through ctest (the galleries fixture)";
    const char* site = std::getenv("RIVADOV_GALLERY_SITE");
    site_ = site && *site ? site : "thumbsup";
    std::istringstream sites(test::ReadFileBytes(std::string(state) + "/galleries.tsv"));
    for (std::string line; std::getline(sites, line);) {
      if (line.rfind('#', 0) == 0) continue;  // the heading
      std::vector<std::string> f = Fields(line);
      if (f.size() >= 2 && f[0] == site_) start_ = f[1];
    }
    ASSERT_FALSE(start_.empty()) << site_ << " is not in " << state << "/galleries.tsv";
    std::istringstream manifest(test::ReadFileBytes(std::string(state) + "/" + site_ + "/manifest.tsv"));
    for (std::string line; std::getline(manifest, line);) {
      if (line.rfind('#', 0) == 0) continue;
      std::vector<std::string> f = Fields(line);
      if (f.size() >= 3) photos_.push_back({f[0], f[1], f[2]});
    }
    ASSERT_EQ(photos_.size(), 24u);
    const std::string source = RIVADOV_SOURCE_DIR "/scripts/";
    test::WriteFileBytes(Home() + "script/all.txt", test::ReadFileBytes(source + "all.txt"));
    test::WriteFileBytes(Home() + "script/script.xml", test::ReadFileBytes(source + "script.xml"));
    Settings& c = engine_->Config();
    c.catalogue.Load(c.scriptFolder.Get());
    EXPECT_TRUE(c.SetNumber("minwidth", 50));  // the settings' defaults: thumbnails would pass the fixture's 0
    EXPECT_TRUE(c.SetNumber("minheight", 50));
    EXPECT_TRUE(c.SetNumber("needno", 1));
  }

  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
  }

  static std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
  }

  std::string site_, start_;
  std::vector<GalleryPhoto> photos_;
};

TEST_F(RealGalleryWindowTest, TheStartPageGivesEachAlbumItsOriginals) {
  ObservedWindow& w = Open();
  // Typed as a person types it, then "Get albums".
  auto* edit = qobject_cast<Edit*>(C("edtInput"));
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit->LineEdit(), Qt::LeftButton);
  QTest::keyClicks(edit->LineEdit(), QString::fromStdString(start_));
  Click(C("btnViewAlbum"));
  ASSERT_TRUE(WaitListingEnds(1, 120000));
  std::set<std::string> albums;
  for (const GalleryPhoto& p : photos_) albums.insert(p.album);
  ASSERT_EQ(w.TileCount(), 3);
  std::set<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    shown.insert(Part(i, "albumname")->ToolTip().toStdString());
    // The tile says how many pictures were found, and that they are the originals.
    const QString count = Part(i, "itemNum")->ToolTip();
    EXPECT_TRUE(count.contains(QStringLiteral("8 pictures, full size"))) << count.toStdString();
  }
  EXPECT_EQ(shown, albums);
  ASSERT_TRUE(WaitCoversIdle(60000));
  Pump();
  EXPECT_TRUE(Grab(window_.get()).save(ShotPath(QStringLiteral("fullsize-gallery-listed"))));

  Click(C("btnDownAlbum"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.afterDownloadEnd.empty(); }, 180000));
  Pump();
  EXPECT_TRUE(Grab(window_.get()).save(ShotPath(QStringLiteral("fullsize-gallery-downloaded"))));

  // One folder "N.<album name>" per album holding its 8 originals byte for
  // byte ("K.<file name>"), and nothing else.
  const std::string pics = Home() + "pics/";
  std::map<std::string, std::map<std::string, std::string>> stored;  // album -> file -> sha256
  for (const auto& folder : fs::directory_iterator(pics)) {
    const std::string name = folder.path().filename().string();
    ASSERT_TRUE(folder.is_directory()) << "not a folder: " << name;
    const size_t dot = name.find('.');
    ASSERT_TRUE(dot != std::string::npos && dot > 0 && name.find_first_not_of("0123456789") == dot) << name;
    const std::string album = name.substr(dot + 1);
    for (const auto& file : fs::directory_iterator(folder.path())) {
      const std::string fileName = file.path().filename().string();
      const size_t fileDot = fileName.find('.');
      ASSERT_TRUE(fileDot != std::string::npos && fileName.find_first_not_of("0123456789") == fileDot) << fileName;
      stored[album][fileName.substr(fileDot + 1)] = Sha256(test::ReadFileBytes(file.path().string()));
    }
  }
  std::map<std::string, std::map<std::string, std::string>> expected;
  for (const GalleryPhoto& p : photos_) expected[p.album][p.file] = p.sha256;
  EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace rivadov
