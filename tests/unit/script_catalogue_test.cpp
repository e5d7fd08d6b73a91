// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/script_catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/codepage.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Names = std::vector<std::string>;

// Each test gets a sandbox home holding an empty `script` folder. The helpers write the catalogue
// file and empty script files into it, and `Loaded` reads the catalogue back from disk.
class CatalogueTest : public test::SandboxTest {
 protected:
  // The base `SetUp` has to run first because `Home()` comes from the sandbox. The folder is
  // created here so that the helpers can write into it.
  void SetUp() override {
    SandboxTest::SetUp();
    std::filesystem::create_directories(Home() + "script");
  }
  std::string Folder() const { return Home() + "script/"; }
  // Only the existence of `<name>.txt` matters, so the files are left empty. Load keeps an entry
  // only when its script file is present, as the "gone" entry in the first test shows.
  void Scripts(std::initializer_list<const char*> names) {
    for (const char* n : names) test::WriteFileBytes(Home() + "script/" + n + ".txt", "");
  }
  void Xml(const std::string& text) { test::WriteFileBytes(Home() + "script/script.xml", text); }
  // Each call reloads from the folder and then takes a snapshot, so the names always reflect the
  // file as it is on disk now.
  Names Loaded() {
    catalogue_.Load(Folder());
    Names names;
    for (const ScriptEntry& e : catalogue_.Snapshot()) names.push_back(e.name);
    return names;
  }
  ScriptCatalogue catalogue_;
};

// "gone" has no gone.txt, so it is dropped. The result follows the xml order, not the order the
// files were written. `ver` is kept as text, even a non-numeric value like "zhuanban". Fields the
// xml never names stay empty.
TEST_F(CatalogueTest, ReadsEntriesWhoseScriptExistsInFileOrder) {
  Scripts({"x", "y", "all"});
  Xml("<script name=\"x\" desc=\"Shop X\" ver=\"3\"/>\r\n"
      "<script name=\"gone\" desc=\"no file\" ver=\"1\"/>\r\n"
      "<script name=\"y\" desc=\"Shop Y\" ver=\"zhuanban\"/>\r\n"
      "<script name=\"all\" desc=\"any page\" ver=\"1\"/>\r\n");
  EXPECT_EQ(Loaded(), (Names{"x", "y", "all"}));
  auto entries = catalogue_.Snapshot();
  EXPECT_EQ(entries[0].desc, "Shop X");
  EXPECT_EQ(entries[1].ver, "zhuanban");
  EXPECT_TRUE(entries[0].fileName.empty() && entries[0].rootUrl.empty() && entries[0].root2Url.empty());
}

TEST_F(CatalogueTest, EdgeCasesOfTheFile) {
  Scripts({"a", "b"});
  // Control and high bytes around the markers, a NUL first; sized by the array
  // so that the text is exactly these bytes.
  static const char kControlBytes[] = "\x00\xFF name=\"a\"\x01 desc=\"\x02\" ver=\"\xFE\"";
  const std::pair<std::string, Names> cases[] = {
      {"", {}},
      {"no entries here", {}},
      {"<script name=\"a\" desc=\"1\" ver=\"1\"/><script name=\"a\" desc=\"2\" ver=\"2\"/>", {"a", "a"}},
      // A quote inside the description ends it; the scan goes on from there.
      {"<script name=\"a\" desc=\"say \"hi\" ver=\"1\"/><script name=\"b\" desc=\"\" ver=\"2\"/>", {"a", "b"}},
      // A line without its version stops the reading; what was read stays.
      {"<script name=\"a\" desc=\"1\" ver=\"1\"/>\n<script name=\"b\" desc=\"trunc", {"a"}},
      {"<script name=\"a\" desc=\"1\" ver=\"1\"/>\n<script name=\"b\"", {"a"}},
      {"<script name=\"a\" desc=\"1\" ver=\"no closing quote", {"a"}},
      {std::string(kControlBytes, sizeof kControlBytes - 1), {"a"}},
  };
  // The same catalogue is reloaded for every case, so each expectation also shows that Load
  // replaces the earlier entries rather than appending to them. For example, after {"a", "a"} the
  // next case gives exactly {"a", "b"}.
  for (const auto& [text, names] : cases) {
    Xml(text);
    EXPECT_EQ(Loaded(), names) << text;
  }
  // With no xml at all, Load yields an empty list, not the entries of the last case.
  std::filesystem::remove(Home() + "script/script.xml");
  EXPECT_EQ(Loaded(), Names{});
}

// The expected file keeps all three entries, including the duplicate "a", in their order. The CJK
// description bytes are written unchanged and every line ends in CRLF. The 5000 spaces and the
// trailing junk are not written back.
TEST_F(CatalogueTest, SaveWritesEveryEntryAndReplacesTheWholeFile) {
  Scripts({"a", "b"});
  Xml("<script name=\"a\" desc=\"first\" ver=\"1\"/>\r\n<script name=\"b\" desc=\"" "第二"
      "\" ver=\"2\"/>\r\n<script name=\"a\" desc=\"dup\" ver=\"3\"/>\r\n" + std::string(5000, ' ') + "trailing junk");
  ASSERT_EQ(Loaded(), (Names{"a", "b", "a"}));
  ASSERT_TRUE(catalogue_.Save(Folder()));
  const std::string expected = "<script name=\"a\" desc=\"first\" ver=\"1\"/>\r\n<script name=\"b\" desc=\""
                               "第二" "\" ver=\"2\"/>\r\n<script name=\"a\" desc=\"dup\" ver=\"3\"/>\r\n";
  EXPECT_EQ(test::ReadFileBytes(Home() + "script/script.xml"), expected);
  // Exactly three directory entries means Save left nothing else in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(Home() + "script")) { (void)e; ++files; }
  EXPECT_EQ(files, 3);  // a.txt, b.txt, script.xml: no temporary left behind
}

TEST_F(CatalogueTest, MoveToFrontAndRebuild) {
  Scripts({"x", "y", "all"});
  Xml("<script name=\"x\" desc=\"\" ver=\"1\"/><script name=\"y\" desc=\"\" ver=\"1\"/><script name=\"all\" desc=\"\" ver=\"1\"/>");
  ASSERT_EQ(Loaded(), (Names{"x", "y", "all"}));
  {
    // The guard holds the catalogue's lock until the closing brace. `EntriesLocked` is used to
    // change the list in place while it is held, and the brace releases the lock before `Snapshot`
    // is called.
    auto lock = catalogue_.Lock();
    auto& entries = catalogue_.EntriesLocked();
    // `std::next(begin())` is "y", the second entry, so moving it gives y, x, all.
    catalogue_.MoveToFront(std::next(entries.begin()));
  }
  Names names;
  for (const auto& e : catalogue_.Snapshot()) names.push_back(e.name);
  EXPECT_EQ(names, (Names{"y", "x", "all"}));

  // Local entries keep their order (y, x). Announced names not already present are appended in
  // announced order (n1, n2). "x" is not added twice, and "all" goes last even though it was
  // announced second.
  std::vector<ScriptEntry> local = catalogue_.Snapshot();
  std::vector<ScriptEntry> announced = {{"n1", "", "1", "", "", ""}, {"all", "", "9", "", "", ""},
                                        {"x", "", "2", "", "", ""}, {"n2", "", "1", "", "", ""}};
  catalogue_.Rebuild(local, announced);
  names.clear();
  for (const auto& e : catalogue_.Snapshot()) names.push_back(e.name);
  EXPECT_EQ(names, (Names{"y", "x", "n1", "n2", "all"}));  // "all" always last
  // One local entry plus "all" and "b" from the announced list gives 3 entries. The announced "b"
  // is added and "all" still ends the list.
  catalogue_.Rebuild({{"a", "", "", "", "", ""}}, {{"all", "", "1", "", "", ""}, {"b", "", "", "", "", ""}});
  EXPECT_EQ(catalogue_.Snapshot().back().name, "all");
  EXPECT_EQ(catalogue_.Snapshot().size(), 3u);
}

// The listing walk holds the lock across its script calls; a reload must wait.
TEST_F(CatalogueTest, AWalkHoldingTheLockMakesAReloadWait) {
  Scripts({"x"});
  Xml("<script name=\"x\" desc=\"\" ver=\"1\"/>");
  ASSERT_EQ(Loaded(), Names{"x"});
  std::atomic<bool> walking{false};
  std::atomic<bool> walkDone{false};
  std::atomic<bool> reloadDone{false};
  std::atomic<bool> reloadBeforeWalkEnded{false};
  // The walker takes the lock and sleeps 200 ms per entry. With one entry it holds the lock for
  // about 200 ms.
  std::thread walker([&] {
    auto lock = catalogue_.Lock();
    walking = true;
    for (auto it = catalogue_.EntriesLocked().begin(); it != catalogue_.EntriesLocked().end(); ++it)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a slow onMatch
    walkDone = true;
  });
  // The reloader starts only once the walker holds the lock. Otherwise the reload could finish
  // first and the test would prove nothing.
  ASSERT_TRUE(test::WaitFor([&] { return walking.load(); }));
  std::thread reloader([&] {
    Xml("<script name=\"x\" desc=\"new\" ver=\"2\"/>");
    catalogue_.Load(Folder());
    // If Load returned while the walk was still running, the lock did not block it.
    if (!walkDone) reloadBeforeWalkEnded = true;
    reloadDone = true;
  });
  walker.join();
  reloader.join();
  EXPECT_TRUE(reloadDone);
  EXPECT_FALSE(reloadBeforeWalkEnded);
  // Once the walk ends, the waiting reload goes through, so the new description is visible.
  EXPECT_EQ(catalogue_.Snapshot()[0].desc, "new");
}

}  // namespace
}  // namespace rivadov
