// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The album listing job with real scripts in a sandboxed program folder.
#include "engine/listing_job.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "core/settings.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "engine/album_records.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/input_history.h"
#include "engine/job_events.h"
#include "engine/workers.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "support/engine_fixture.h"

namespace rivadov {
namespace {

using Names = std::vector<std::string>;
using Calls = std::vector<std::string>;

// A script that matches inputs containing `word` and lists `albums` albums.
std::string Matching(const std::string& word, int albums = 1) {
  return "name_cn = 'shop " + word + "'\n"
         "function onMatch(i) return string.find(i, '" + word + "', 1, true) ~= nil end\n"
         "function onGetAlbums(i, p) for n = 1, " + std::to_string(albums) +
         " do AddOneAlbum('', '" + word + "' .. n .. p, 'http://" + word + "/' .. n, '', n) end end\n";
}

class ListingJobTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{
        {"tip_get_how_many_albums", "found %d in %s"}, {"tip_when_not_got_album", "none found"},
        {"try_to_get_album", "trying"}, {"down_batches_ok", "batch done"}, {"inputfile_not_exsist", "no file: "},
        {"invalid_input", "type something"}, {"tip_script_error", "script error: "},
        {"tip_listing_stopped", "stopped with %d in %s"}}));
  }
  // The window's calls with the elapsed seconds of "found N in Ks" as "Ns": a
  // listing on a busy machine may take a second.
  Calls CallsAnyTime() {
    static const std::regex seconds(R"(^(status\|found \d+ in )\d+s$)");
    Calls calls = port_.Calls();
    for (std::string& c : calls) c = std::regex_replace(c, seconds, "$1Ns");
    return calls;
  }
  std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    for (const std::string& c : port_.Calls())
      if (c.rfind("status|", 0) == 0) out.push_back(c.substr(7));
    return out;
  }
};

TEST_F(ListingJobTest, TheMatchingScriptMovesToTheFront) {
  InstallScript("x", Matching("xshop"));
  InstallScript("y", Matching("yshop", 2));
  InstallScript("all", Matching("http"));
  SetCatalogue({"x", "y", "all"});
  ListOnThisThread("http://yshop/a", "p");
  EXPECT_EQ(AlbumNames(), (Names{"yshop1p", "yshop2p"}));
  EXPECT_EQ(CatalogueNames(), (Names{"y", "x", "all"}));
  EXPECT_EQ(CallsAnyTime(), (Calls{"status|trying", "balloon|trying", "listing-started", "album|yshop1p",
                                   "album|yshop2p", "listing-ended", "status|found 2 in Ns"}));
  // Only the generic script matches: the order stays.
  port_.Clear();
  ListOnThisThread("http://other/b");
  EXPECT_EQ(AlbumNames(), (Names{"http1"}));
  EXPECT_EQ(CatalogueNames(), (Names{"y", "x", "all"}));
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("name_cn"), "shop http");  // the working state
}

// "script.xml" and the script files are read again before each listing: a
// script added, changed or removed while the program runs is used at the next
// listing, and the entries still listed keep the order the listings gave them.
TEST_F(ListingJobTest, ScriptsAddedOrChangedAreUsedWithoutARestart) {
  InstallScript("x", Matching("xshop"));
  InstallScript("y", Matching("yshop"));
  InstallScript("all", Matching("http"));
  SetCatalogue({"x", "y", "all"});
  ListOnThisThread("http://yshop/a");
  ASSERT_EQ(CatalogueNames(), (Names{"y", "x", "all"}));

  const struct {
    const char* step;
    std::function<void()> change;
    const char* input;
    Names albums, catalogue;
  } cases[] = {
      {"a script added to the file (after the generic one)",
       [&] {
         InstallScript("z", Matching("zshop", 2));
         test::WriteFileBytes(Home() + "script/script.xml",
                              "<script name=\"x\" desc=\"x\" ver=\"1\"/>\r\n<script name=\"y\" desc=\"y\" ver=\"1\"/>\r\n"
                              "<script name=\"all\" desc=\"all\" ver=\"1\"/>\r\n<script name=\"z\" desc=\"z\" ver=\"1\"/>\r\n");
       },
       "http://zshop/", {"zshop1", "zshop2"}, {"z", "y", "x", "all"}},
      {"a script file changed, the catalogue not",
       [&] { InstallScript("x", Matching("xshop", 3)); },
       "http://xshop/", {"xshop1", "xshop2", "xshop3"}, {"x", "z", "y", "all"}},
      {"a script file removed", [&] { std::filesystem::remove(Home() + "script/x.txt"); },
       "http://xshop/", {"http1"}, {"z", "y", "all"}},
      {"a line removed from the file",
       [&] {
         test::WriteFileBytes(Home() + "script/script.xml",
                              "<script name=\"x\" desc=\"x\" ver=\"1\"/>\r\n<script name=\"all\" desc=\"all\" ver=\"1\"/>\r\n"
                              "<script name=\"z\" desc=\"z\" ver=\"1\"/>\r\n");
       },
       "http://yshop/", {"http1"}, {"z", "all"}},
  };
  for (const auto& c : cases) {
    c.change();
    ListOnThisThread(c.input);
    EXPECT_EQ(AlbumNames(), c.albums) << c.step;
    EXPECT_EQ(CatalogueNames(), c.catalogue) << c.step;
  }
}

TEST_F(ListingJobTest, GenericOnlyTriesNothingButTheGenericScript) {
  InstallScript("x", Matching("shop") + "tried_x = true");
  InstallScript("all", Matching("http"));
  SetCatalogue({"x", "all"});
  engine_->State().jobInput.Set("http://shop/page");
  ListAlbums(*engine_, "http://shop/page", true);
  EXPECT_EQ(AlbumNames(), (Names{"http1"}));
  EXPECT_EQ(CatalogueNames(), (Names{"x", "all"}));
}

TEST_F(ListingJobTest, AFailingMatchIsReportedAndTheNextScriptTried) {
  InstallScript("broken", "function onMatch(i) error('match broke', 0) end");
  InstallScript("syntax", "function onMatch(");
  InstallScript("good", Matching("shop"));
  SetCatalogue({"broken", "syntax", "good"});
  ListOnThisThread("http://shop/");
  EXPECT_EQ(AlbumNames(), (Names{"shop1"}));
  Calls calls = port_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|4|match broke"), calls.end());
  auto statuses = Statuses();
  // The script that does not load: in the pack's words on the screen.
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                          [](const std::string& s) { return s.rfind("script error: ", 0) == 0; }));
}

TEST_F(ListingJobTest, AlbumsAddedBeforeAnErrorStayListed) {
  InstallScript("two", "function onMatch() return true end\n"
                       "function onGetAlbums() AddOneAlbum('', 'one') AddOneAlbum('', 'two') error('then broke', 0) end\n"
                       "function OnGetAlbumEnd() print('end hook ran') end");
  SetCatalogue({"two"});
  ListOnThisThread("anything");
  EXPECT_EQ(AlbumNames(), (Names{"one", "two"}));
  EXPECT_EQ(CallsAnyTime(), (Calls{"status|trying", "balloon|trying", "listing-started", "album|one", "album|two",
                                   "status|then broke", "balloon|then broke", "message|4|then broke", "listing-ended",
                                   "status|found 2 in Ns", "status|end hook ran"}));
  EXPECT_EQ(engine_->State().listingRunning, 0);
}

TEST_F(ListingJobTest, NoMatchListsNothingAndKeepsTheLastCandidatesState) {
  InstallScript("a", "function onMatch() return false end last = 'a'");
  InstallScript("b", "function onMatch() return nil end last = 'b'");
  SetCatalogue({"a", "b"});
  ListOnThisThread("x");
  EXPECT_TRUE(AlbumNames().empty());
  EXPECT_EQ(Statuses().back(), "none found");
  EXPECT_EQ(engine_->Scripts().GetScriptGlobalText("last"), "b");
}

TEST_F(ListingJobTest, TheAlbumLimitAndTheInputHistory) {
  InstallScript("many", Matching("shop", 10));
  SetCatalogue({"many"});
  ListOnThisThread("http://shop/", "", 3);
  EXPECT_EQ(AlbumNames().size(), 3u);
  EXPECT_EQ(engine_->Inputs().Items().front(), "http://shop/");
  // The history is saved with the listing.
  InputHistory reloaded;
  reloaded.LoadInputHistory(engine_->Config().UserStore());
  EXPECT_EQ(reloaded.Items().front(), "http://shop/");
}

TEST_F(ListingJobTest, ScriptThatAddsAHundredThousandAlbums) {
  InstallScript("huge", "function onMatch() return true end\n"
                        "function onGetAlbums() for n = 1, 100000 do AddOneAlbum('', 'album ' .. n) end end");
  SetCatalogue({"huge"});
  ListOnThisThread("x");
  EXPECT_EQ(engine_->Albums().Size(), 100000u);
  EXPECT_EQ(engine_->Albums().Snapshot().back()->index, 99999);
}

TEST_F(ListingJobTest, RaisingInsideOnGetAlbumsAfterStartGetAlbum) {
  InstallScript("s", "function onMatch() return true end\n"
                     "function onGetAlbums() StartGetAlbum() AddOneAlbum('', 'kept') error('after start', 0) end");
  SetCatalogue({"s"});
  ListOnThisThread("x");
  EXPECT_EQ(AlbumNames(), (Names{"kept"}));
  Calls calls = port_.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "start-listing"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "message|4|after start"), calls.end());
}

TEST_F(ListingJobTest, BatchInputsAndTheirFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\list.txt", true}, {"d:/x", true}, {"/home/u/list.txt", true}, {"~/list.txt", true},
      {"C:", false}, {"C:\\", false}, {"http://a/b", false}, {"12345", false}, {"", false},
  };
  for (const auto& [input, batch] : cases) EXPECT_EQ(IsBatchInput(input), batch) << input;

  InstallScript("any", "function onMatch() return true end\n"
                       "function onGetAlbums(i) AddOneAlbum('', i) end");
  SetCatalogue({"any"});
  test::WriteFileBytes(Home() + "list.txt", "  http://one/  \r\n\r\nabcd\r\nhttp://two/\n" + std::string("tw\0o", 4) + "\n");
  ListOnThisThread(Home() + "list.txt");
  EXPECT_EQ(AlbumNames(), (Names{"http://two/"}));  // each line lists anew; short lines are skipped
  Calls calls = port_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "listing-started"), 2);
  EXPECT_EQ(Statuses().back(), "batch done");
  EXPECT_EQ(engine_->Inputs().Items().front(), Home() + "list.txt");  // the file, not its lines
}

// A list file saved as UTF-8 (with or without a byte order mark) or as UTF-16
// with its mark is read in that encoding; any other file as GBK. An input
// typed in Chinese reaches the scripts the same from each.
TEST_F(ListingJobTest, ListFilesAreReadInTheEncodingTheyWereSavedIn) {
  const std::string gbk = Utf8ToGbk("使用帮助"), text = "使用帮助";
  ASSERT_EQ(gbk, "\xCA\xB9\xD3\xC3\xB0\xEF\xD6\xFA");
  const std::u16string utf16 = u"使用帮助\r\nhttp://one/\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t unit : utf16) {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit & 0xFF);
  }
  const struct {
    const char* what;
    std::string bytes;
    Names lines;
  } cases[] = {
      {"GBK", gbk + "\r\nhttp://one/\r\n", {text, "http://one/"}},
      {"UTF-8", "使用帮助\nhttp://one/\n", {text, "http://one/"}},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF使用帮助\r\nhttp://one/", {text, "http://one/"}},
      {"UTF-16LE with its mark", le, {text, "http://one/"}},
      {"UTF-16BE with its mark", be, {text, "http://one/"}},
      {"ASCII", "http://one/\nhttp://two/\n", {"http://one/", "http://two/"}},
      {"ASCII with a byte order mark", "\xEF\xBB\xBFhttp://one/\n", {"http://one/"}},
      // Not well-formed UTF-8 after the mark: GBK, without the mark.
      {"GBK after a byte order mark", "\xEF\xBB\xBF" + gbk + "\n", {text}},
      // Every character stays, also those GBK lacks.
      {"UTF-8 beyond GBK", "\xF0\x9F\x98\x80봄 使用帮助\n", {"\xF0\x9F\x98\x80봄 " + text}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(Home() + "list.txt", c.bytes);
    EXPECT_EQ(ReadBatchLines(Home() + "list.txt"), c.lines);
  }

  // Through the job: the script sees the line as typed.
  InstallScript("any", "function onMatch() return true end\n"
                       "function onGetAlbums(i) AddOneAlbum('', i) end");
  SetCatalogue({"any"});
  test::WriteFileBytes(Home() + "list.txt", "\xEF\xBB\xBF使用帮助\r\n");
  ListOnThisThread(Home() + "list.txt");
  EXPECT_EQ(AlbumNames(), (Names{text}));
}

// The user stops a listing whose script sleeps: the sleep ends at once, the
// script goes no further, and the listing ends with the "listing stopped"
// report and the albums found before (the pack's words on the screen and in
// the log), never "none found".
TEST_F(ListingJobTest, AStoppedListingSaysSoWithWhatItFound) {
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  InstallScript("any", "function onMatch() return true end\n"
                       "function onGetAlbums(i) AddOneAlbum('', 'first') star.sleep(600000) AddOneAlbum('', 'late') end");
  SetCatalogue({"any"});
  std::thread stopper([this] {
    if (test::WaitFor([this] { return engine_->Albums().Size() == 1; })) StopJob(*engine_);
  });
  ListOnThisThread("shop:x");
  stopper.join();
  EXPECT_EQ(AlbumNames(), (Names{"first"}));
  EXPECT_EQ(Statuses().back(), "stopped with 1 in 0s");
  EXPECT_NE(LogText().find("stopped with 1 in 0s"), std::string::npos);  // the log speaks the pack too
}

TEST_F(ListingJobTest, JunkBatchFileListsNothing) {
  InstallScript("any", "function onMatch() return true end function onGetAlbums(i) AddOneAlbum('', 'x') end");
  SetCatalogue({"any"});
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) % 256 == 10 ? 0 : (i * 37) % 256);
  test::WriteFileBytes(Home() + "junk.bin", junk);
  ListOnThisThread(Home() + "junk.bin");
  EXPECT_EQ(Statuses().back(), "batch done");
}

TEST_F(ListingJobTest, BeginChecksTheInputAndStartsAWorker) {
  std::vector<std::string> boxes;
  engine_->SetBoxProvider([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  EXPECT_FALSE(BeginAlbumListing(*engine_, {"   ", "p", "0"}));
  EXPECT_EQ(boxes, (std::vector<std::string>{"type something"}));
  EXPECT_EQ(engine_->Jobs().Running(), 0);

  InstallScript("any", Matching("shop", 5));
  SetCatalogue({"any"});
  engine_->State().subFolder.Set("old");
  ASSERT_TRUE(BeginAlbumListing(*engine_, {" http://shop/ ", " p ", "2 albums"}));
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  EXPECT_EQ(AlbumNames(), (Names{"shop1p", "shop2p"}));  // trimmed parameter, limit read from "2 albums"
  EXPECT_EQ(engine_->State().subFolder.Get(), "");
  EXPECT_EQ(engine_->Scripts().InputText(), "http://shop/");

  // A list file that is missing or cannot be read is an error reported on
  // every channel, and nothing starts: no batch runs on to "batch done".
  std::filesystem::create_directories(Home() + "folder.txt");
  const struct {
    std::string input, said;
  } files[] = {
      {"/no/such/list.txt", "no file: /no/such/list.txt"},
      {Home() + "folder.txt", "The list file cannot be read: " + Home() + "folder.txt (it is a folder)"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.input);
    port_.Clear();
    EXPECT_FALSE(BeginAlbumListing(*engine_, {file.input, "", ""}));
    ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
    EXPECT_EQ(port_.Calls(), (Calls{"status|" + file.said, "balloon|" + file.said, "message|0|" + file.said}));
    // The next job may start.
    EXPECT_EQ(engine_->State().listingRunning.load(), 0);
    EXPECT_TRUE(ScriptMayStartJob(*engine_));
  }
}

// The guide's word of the chosen language, in any letter case and in a list
// file too, reaches the scripts as the guide's own input; the window, the
// history and the log keep the word as typed, in the language's words.
TEST_F(ListingJobTest, TheGuidesWordOfTheLanguageReachesTheGuideAsItsInput) {
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{
      {"guide_input", "Guide"}, {"log_user_input", "User input: %s Parameters: %s"}, {"down_batches_ok", "batch done"}}));
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  InstallScript("guide", "function onMatch(i) return i == '\xCA\xB9\xD3\xC3\xB0\xEF\xD6\xFA' end\n"  // GBK
                         "function onGetAlbums(i, p) AddOneAlbum('', 'got ' .. i .. p) end");
  SetCatalogue({"guide"});
  const struct {
    std::string typed;
    Names albums;
  } cases[] = {
      {" Guide ", {"got 使用帮助p"}},
      {"GUIDE", {"got 使用帮助p"}},
      {"使用帮助", {"got 使用帮助p"}},  // the script's own input, as ever
      {"Guides", {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(BeginAlbumListing(*engine_, {c.typed, "p", ""}));
    ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
    EXPECT_EQ(AlbumNames(), c.albums) << c.typed;
  }
  EXPECT_EQ(engine_->Inputs().Items().front(), "Guides");
  const std::string log = test::ReadLogText(engine_->Log());
  EXPECT_NE(log.find("User input: Guide Parameters: p"), std::string::npos) << log;
  EXPECT_EQ(log.find("用户输入"), std::string::npos) << log;
  // A list file's line.
  test::WriteFileBytes(Home() + "list.txt", "Guide\n");
  ASSERT_TRUE(BeginAlbumListing(*engine_, {Home() + "list.txt", "p", ""}));
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  EXPECT_EQ(AlbumNames(), (Names{"got 使用帮助p"}));
  // Without a pack the guide's word is the script's input itself.
  engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{{"x", "y"}}));
  EXPECT_EQ(GuideWord(*engine_), "使用帮助");
  EXPECT_EQ(ScriptInputFor(*engine_, "Guide"), "Guide");
}

// A port whose sent calls run on their own "window" thread while the worker
// waits, as in the desktop program.
class WindowThreadPort : public test::RecordingWindowPort {
 public:
  WindowThreadPort() : thread_([this] { Loop(); }) {}
  ~WindowThreadPort() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  std::thread::id WindowThreadId() const { return thread_.get_id(); }

  void ListingStarted() override { Send([this] { RecordingWindowPort::ListingStarted(); }); }
  void ListingEnded() override { Send([this] { RecordingWindowPort::ListingEnded(); }); }
  void AlbumAdded(const std::shared_ptr<AlbumRecord>& a) override { Send([&] { RecordingWindowPort::AlbumAdded(a); }); }
  void SetStatusText(const std::string& text) override {
    Send([&] {
      if (text == "end hook") hookThread = std::this_thread::get_id();
      RecordingWindowPort::SetStatusText(text);
    });
  }

  std::thread::id hookThread;

 private:
  void Send(const std::function<void()>& task) {
    if (std::this_thread::get_id() == thread_.get_id()) {
      task();
      return;
    }
    bool done = false;
    std::unique_lock lock(mutex_);
    tasks_.push_back([&] {
      task();
      std::lock_guard l(mutex_);
      done = true;
      cv_.notify_all();
    });
    cv_.notify_all();
    cv_.wait(lock, [&] { return done; });
  }
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
      if (quit_) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::thread thread_;
};

TEST_F(ListingJobTest, NoticesArriveInOrderAndTheEndHookRunsOnTheWindowThread) {
  InstallScript("s", "function onMatch() return true end\n"
                     "function onGetAlbums() AddOneAlbum('', 'a') AddOneAlbum('', 'b') end\n"
                     "function OnGetAlbumEnd() print('end hook') end");
  SetCatalogue({"s"});
  WindowThreadPort window;  // replaces the fixture's port while it lives
  window.Attach(*engine_);
  ASSERT_TRUE(BeginAlbumListing(*engine_, {"input", "", ""}));
  ASSERT_TRUE(engine_->Jobs().WaitIdle(std::chrono::seconds(20)));
  Calls calls = window.Calls();
  Calls notices;
  for (const std::string& c : calls)
    if (c == "listing-started" || c == "listing-ended" || c.rfind("album|", 0) == 0) notices.push_back(c);
  EXPECT_EQ(notices, (Calls{"listing-started", "album|a", "album|b", "listing-ended"}));
  EXPECT_EQ(window.hookThread, window.WindowThreadId());
  port_.Attach(*engine_);
}

}  // namespace
}  // namespace rivadov
