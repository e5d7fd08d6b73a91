// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli list on a sandboxed program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/input_history.h"
#include "platform/codepage.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"

namespace rivadov::cli {
namespace {

class CliListTest : public test::CliTest {
 protected:
  // The bundled scripts, with "shop" first: "shop:NAME" lists two albums,
  // "shop:empty" none; album N has the picture "pN" (a picture of the guide).
  void InstallShopFirst() {
    ASSERT_EQ(Run({"scripts"}).status, 0);  // first start installs the bundled scripts
    test::WriteFileBytes(Home() + "script/shop.txt",
                         "function onMatch(i) return i:find('^shop:') end\n"
                         "function onGetAlbums(i) if i == 'shop:empty' then return end\n"
                         "  for n = 1, 2 do AddOneAlbum('', i .. ' ' .. n, 'http://s/' .. i:sub(6) .. '/' .. n, '', n) end end\n"
                         "function onGetPhotos(n) AddOnePhoto('', 'p' .. n, '', '" + GuidePicture() + "') end");
    const std::string catalogue = test::ReadFileBytes(Home() + "script/script.xml");
    test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n" + catalogue);
  }
  std::string GuidePicture() const { return "file://" + Home() + "script/guide/1.png"; }
};

TEST_F(CliListTest, TheBundledGuideListsOfflineOnAFreshMachine) {
  Outcome r = Run({"list", "使用帮助"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The album in the chosen language (English here).
  EXPECT_EQ(r.out, "1\t4\t2018-09-01 00:00:00\tGuide\t\t4 pictures\n");
  Outcome json = Run({"list", "--json", "使用帮助"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "[\n {\"number\": 1, \"name\": \"Guide\", \"count\": 4, \"fullsize\": null, \"date\": \"2018-09-01 00:00:00\", "
                      "\"address\": \"\", \"cover\": \"file://" + Home() + "script/guide/1.png\"}\n]\n");
  EXPECT_TRUE(std::filesystem::exists(Home() + "script/guide/1.png"));
  // The input entered the history, in the settings store.
  std::string store = test::ReadFileBytes(SettingsFile());
  EXPECT_NE(store.find("urls=使用帮助`"), std::string::npos) << store;
}

// Each album says how many pictures were found and whether they are the
// originals, as its script said (a script that says nothing: not said).
TEST_F(CliListTest, EachAlbumSaysWhetherItsPicturesAreTheOriginals) {
  ASSERT_EQ(Run({"scripts"}).status, 0);
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums(i)\n"
                       "  AddOneAlbum('', 'Originals', 'http://s/1', '', 24, '', '', '', '', 0, 'full')\n"
                       "  AddOneAlbum('', 'Thumbnails', 'http://s/2', '', 3, '', '', '', '', 0, 'preview')\n"
                       "  AddOneAlbum('', 'One', 'http://s/3', '', 1, '', '', '', '', 0, 'full')\n"
                       "  AddOneAlbum('', 'Unsaid', 'http://s/4', '', 5)\n"
                       "  AddOneAlbum('', 'Uncounted', 'http://s/5', '', nil, '', '', '', '', 0, 'full')\n"
                       "end\n");
  const std::string catalogue = test::ReadFileBytes(Home() + "script/script.xml");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n" + catalogue);
  Outcome table = Run({"list", "shop:x"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "1\t24\t-\tOriginals\thttp://s/1\t24 pictures, full size\n"
            "2\t3\t-\tThumbnails\thttp://s/2\t3 pictures, previews only\n"
            "3\t1\t-\tOne\thttp://s/3\t1 picture, full size\n"
            "4\t5\t-\tUnsaid\thttp://s/4\t5 pictures\n"
            "5\t-\t-\tUncounted\thttp://s/5\t-\n");
  Outcome json = Run({"list", "--json", "shop:x"});
  EXPECT_EQ(json.status, 0) << json.err;
  for (const char* said : {"\"name\": \"Originals\", \"count\": 24, \"fullsize\": true,",
                           "\"name\": \"Thumbnails\", \"count\": 3, \"fullsize\": false,",
                           "\"name\": \"Unsaid\", \"count\": 5, \"fullsize\": null,"})
    EXPECT_NE(json.out.find(said), std::string::npos) << said << "\n" << json.out;
  // In the packs' languages.
  ASSERT_EQ(Run({"settings", "language=简体中文"}).status, 0);
  Outcome chinese = Run({"list", "shop:x"});
  EXPECT_NE(chinese.out.find("\t24 张图片，原图\n"), std::string::npos) << chinese.out;
}

// A list file with the line 使用帮助 lists (and, as a batch, downloads) the
// guide whether it was saved as UTF-8, with a byte order mark, or in the code
// page; before, UTF-8 was read as GBK and nothing was found.
TEST_F(CliListTest, AListFileIsReadInTheEncodingItWasSavedIn) {
  const std::pair<const char*, std::string> cases[] = {
      {"UTF-8", "使用帮助\n"},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF使用帮助\r\n"},
      {"GBK", "使用帮助" "\r\n"},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const std::string pics = Home() + "pics-" + std::to_string(&bytes - &cases[0].second) + "/";
    std::filesystem::create_directories(pics);
    test::WriteFileBytes(Home() + "list.txt", bytes);
    Outcome r = Run({"--set", "savepath=" + pics, "list", Home() + "list.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "# 使用帮助\n1\t4\t2018-09-01 00:00:00\tGuide\t\t4 pictures\n") << r.err;
    EXPECT_EQ(r.err.find("No album found"), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(pics),
                            std::filesystem::recursive_directory_iterator()),
              5)  // the album's folder and its four pictures
        << r.err;
  }
}

TEST_F(CliListTest, OptionsReachTheScript) {
  ASSERT_EQ(Run({"scripts"}).status, 0);  // first start installs the bundled scripts
  test::WriteFileBytes(Home() + "script/shop.txt",
                       "function onMatch(i) return i:find('^shop:') end\n"
                       "function onGetAlbums(i, p) for n = 1, 5 do AddOneAlbum('', 'A \"' .. n .. '\" ' .. p, 'http://s/' .. n, '', n * 2) end end");
  test::WriteFileBytes(Home() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
  Outcome r = Run({"list", "shop:abc", "--params", "p1", "--max-albums", "2", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"number\": 2, \"name\": \"A \\\"2\\\" p1\", \"count\": 4,"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"number\": 3"), std::string::npos);
}

// list and download that list nothing end with status 1 and say why, once, in
// the command line's words: what the page answered or why it could not be
// read, that no script knew the input (with the address meant when it looks
// like one typed without http://), or that the script listed none. Before,
// each ended with status 0 and the window's "log in on the Login page", and
// download went on to "Please tick the albums to download first" (twice).
TEST_F(CliListTest, NothingListedEndsWithStatusOneAndSaysWhy) {
  test::BypassProxiesForLoopback();
  test::TestHttpServer server;
  server.Server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Server().Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.Start();
  std::string closed;  // an address where nothing listens any more
  {
    test::TestHttpServer gone;
    gone.Start();
    closed = gone.Url("/x");
  }
  InstallShopFirst();
  const struct {
    std::string input;
    std::string said;  // the whole line on standard error
  } cases[] = {
      {server.Url("/gone"), "No album found for " + server.Url("/gone") + ": page answered 404: " + server.Url("/gone")},
      {server.Url("/broken"),
       "No album found for " + server.Url("/broken") + ": page answered 500: " + server.Url("/broken")},
      {closed, "No album found for " + closed + ": page could not be read: " + closed + " ("},
      {"nobody-knows-this", "No album found for nobody-knows-this: no site script recognised it\n"},
      {"127.0.0.1:9/x",
       "No album found for 127.0.0.1:9/x: no site script recognised it; did you mean http://127.0.0.1:9/x?\n"},
      {"shop.example/a",
       "No album found for shop.example/a: no site script recognised it; did you mean http://shop.example/a?\n"},
      {"shop:empty", "No album found for shop:empty: the site script shop listed none\n"},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"list", "download"}) {
      SCOPED_TRACE(command + " " + c.input);
      const std::string pics = Home() + "pics/";
      std::filesystem::remove_all(pics);
      Outcome r = command == "list" ? Run({"list", c.input}) : Run({"download", c.input, "--dir", pics});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      const size_t said = r.err.find(c.said);
      EXPECT_NE(said, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(c.said, said + 1), std::string::npos) << "said twice:\n" << r.err;
      for (const char* windowWords : {"Login page", "tick the albums", "All inputs of the list file", "[Rivadov]"})
        EXPECT_EQ(r.err.find(windowWords), std::string::npos) << windowWords << " in\n" << r.err;
      if (command == "download") {
        EXPECT_TRUE(std::filesystem::is_empty(pics)) << "something was downloaded";
      }
    }
  }
}

// An address that answers an error status: standard error first says what the
// page answered, as it happens.
TEST_F(CliListTest, APageAnsweringAnErrorIsSaidAsItHappens) {
  test::BypassProxiesForLoopback();
  test::TestHttpServer server;
  server.Server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.Start();
  const std::string url = server.Url("/gone");
  Outcome r = Run({"list", url});
  EXPECT_EQ(r.status, 1) << r.err;
  const size_t said = r.err.find("page answered 404: " + url + "\n");
  EXPECT_NE(said, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No album found", said), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Found 1 albums"), std::string::npos) << r.err;
}

// download --albums naming none of the albums found fails with that said,
// never with the window's "tick the albums".
TEST_F(CliListTest, DownloadAlbumsNamingNoneFoundIsAnError) {
  InstallShopFirst();
  Outcome r = Run({"download", "shop:a", "--albums", "3-4", "--dir", Home() + "pics"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("rivadov-cli download: --albums 3-4 names none of the 2 albums found\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("tick the albums"), std::string::npos) << r.err;
}

// list FILE lists (and downloads) each line of the list file and prints each
// line's albums under its input, plain and as JSON; a line that found nothing
// is said on standard error and printed without albums, and the run ends with
// 0 as another line found albums. Before, only the last line's albums were
// printed.
TEST_F(CliListTest, AListFilePrintsEveryLinesAlbumsUnderItsInput) {
  InstallShopFirst();
  const std::string pics = Home() + "pics/";
  std::filesystem::create_directories(pics);
  leadingArgs_ = {"--set", "savepath=" + pics};
  test::WriteFileBytes(Home() + "list.txt", "shop:one\nshop:empty\nshop:two\n");
  Outcome plain = Run({"list", Home() + "list.txt"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out,
            "# shop:one\n"
            "1\t1\t-\tshop:one 1\thttp://s/one/1\t1 picture\n"
            "2\t2\t-\tshop:one 2\thttp://s/one/2\t2 pictures\n"
            "# shop:empty\n"
            "# shop:two\n"
            "1\t1\t-\tshop:two 1\thttp://s/two/1\t1 picture\n"
            "2\t2\t-\tshop:two 2\thttp://s/two/2\t2 pictures\n")
      << plain.err;
  EXPECT_NE(plain.err.find("No album found for shop:empty: the site script shop listed none\n"), std::string::npos)
      << plain.err;
  EXPECT_EQ(plain.err.find("tick the albums"), std::string::npos) << plain.err;

  Outcome json = Run({"list", "--json", Home() + "list.txt"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n"
            " {\"input\": \"shop:one\", \"albums\": [\n"
            "  {\"number\": 1, \"name\": \"shop:one 1\", \"count\": 1, \"fullsize\": null, \"date\": \"\", \"address\": \"http://s/one/1\", \"cover\": \"\"},\n"
            "  {\"number\": 2, \"name\": \"shop:one 2\", \"count\": 2, \"fullsize\": null, \"date\": \"\", \"address\": \"http://s/one/2\", \"cover\": \"\"}\n"
            " ]},\n"
            " {\"input\": \"shop:empty\", \"albums\": []},\n"
            " {\"input\": \"shop:two\", \"albums\": [\n"
            "  {\"number\": 1, \"name\": \"shop:two 1\", \"count\": 1, \"fullsize\": null, \"date\": \"\", \"address\": \"http://s/two/1\", \"cover\": \"\"},\n"
            "  {\"number\": 2, \"name\": \"shop:two 2\", \"count\": 2, \"fullsize\": null, \"date\": \"\", \"address\": \"http://s/two/2\", \"cover\": \"\"}\n"
            " ]}\n"
            "]\n");

  // With --pictures each line's albums come with their pictures.
  Outcome pictures = Run({"list", "--pictures", Home() + "list.txt"});
  EXPECT_EQ(pictures.status, 0) << pictures.err;
  const std::string picture = "\t-\t" + GuidePicture() + "\t-\n";
  EXPECT_EQ(pictures.out,
            "# shop:one\n"
            "1\t1\t-\tshop:one 1\thttp://s/one/1\t1 picture\n"
            "  1.1\tp1" + picture +
            "2\t2\t-\tshop:one 2\thttp://s/one/2\t2 pictures\n"
            "  2.1\tp2" + picture +
            "# shop:empty\n"
            "# shop:two\n"
            "1\t1\t-\tshop:two 1\thttp://s/two/1\t1 picture\n"
            "  1.1\tp1" + picture +
            "2\t2\t-\tshop:two 2\thttp://s/two/2\t2 pictures\n"
            "  2.1\tp2" + picture)
      << pictures.err;
}

// A list file on none of whose lines an album is found, or that holds no
// input, ends list and download with status 1, each line's reason said; a
// line that found nothing downloads nothing (before, it went on to "Please
// tick the albums to download first").
TEST_F(CliListTest, AListFileWhereNothingIsFoundEndsWithStatusOne) {
  InstallShopFirst();
  const std::string pics = Home() + "pics/";
  std::filesystem::create_directories(pics);
  leadingArgs_ = {"--set", "savepath=" + pics};
  const struct {
    const char* what;
    std::string lines, out, said;
  } nothing[] = {
      {"no line finds an album", "shop:empty\nnobody-knows-this\n", "# shop:empty\n# nobody-knows-this\n",
       "No album found for nobody-knows-this: no site script recognised it\n"},
      {"no line is an input", "ab\n\n", "", "the list file " + Home() + "list.txt holds no input"},
  };
  for (const auto& c : nothing) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(Home() + "list.txt", c.lines);
    for (const char* command : {"list", "download"}) {
      SCOPED_TRACE(command);
      Outcome r = Run({command, Home() + "list.txt"});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, std::string(command) == "list" ? c.out : "");
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("tick the albums"), std::string::npos) << r.err;
    }
  }
}

// A list file that is missing or cannot be read is an error, for list and
// download alike: said once, with nothing listed, downloaded or said done after
// it, and status 1. Before, a missing one was said three times (the last as
// "[Rivadov] ..."), followed by "All inputs of the list file are done.", and
// the run ended with status 0.
TEST_F(CliListTest, AListFileThatCannotBeReadIsAnErrorSaidOnce) {
  std::filesystem::create_directories(Home() + "a-folder.txt");
  const struct {
    std::string input;
    std::string said;  // the whole line on standard error
  } cases[] = {
      {Home() + "missing.txt", "The list file does not exist: " + Home() + "missing.txt\n"},
      {Home() + "a-folder.txt", "The list file cannot be read: " + Home() + "a-folder.txt (it is a folder)\n"},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"list", "download"}) {
      SCOPED_TRACE(command + " " + c.input);
      const std::string pics = Home() + "pics/";
      std::filesystem::remove_all(pics);
      Outcome r = command == "list" ? Run({"list", c.input}) : Run({"download", c.input, "--dir", pics});
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.said);
      if (command == "download") {
        EXPECT_TRUE(std::filesystem::is_empty(pics)) << "something was downloaded";
      }
    }
  }
}

TEST_F(CliListTest, ExitStatusesForBadInput) {
  EXPECT_EQ(Run({"list", "   "}).status, 1);
  EXPECT_EQ(Run({"list"}).status, 2);
  EXPECT_EQ(Run({"list", "a", "b"}).status, 2);
  EXPECT_EQ(Run({"list", "a", "--max-albums", "many"}).status, 2);
  EXPECT_EQ(Run({"list", "a", "--bogus"}).status, 2);
}

// A program folder that cannot be used is named with the reason, and nothing
// runs (before, the commands ran without packs or scripts and printed blank
// status lines). Each case fails for root as well.
TEST_F(CliListTest, AnUnusableProgramFolderIsNamedWithTheReason) {
  test::WriteFileBytes(Home() + "plain-file", "x");
  const struct {
    std::string home;
    const char* why;
  } cases[] = {
      {Home() + "plain-file", "is not a folder"},
      {Home() + "plain-file/sub", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    Outcome r = Run({"--home", c.home, "list", "使用帮助"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("the program folder " + c.home + "/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A listing puts its input at the head of the stored history; the inputs
// stored before (by the desktop program, or an earlier run) stay behind it.
TEST_F(CliListTest, AListingAddsToTheStoredInputHistory) {
  const std::string store = SettingsFile();
  // Nothing is found for either (status 1); the inputs are kept all the same.
  ASSERT_EQ(Run({"list", "first-input"}).status, 1);
  // The next run is a new engine, as a new process: it knows only the store.
  ASSERT_EQ(Run({"list", "second-input"}).status, 1);
  EXPECT_NE(test::ReadFileBytes(store).find("urls=second-input`first-input`"), std::string::npos)
      << test::ReadFileBytes(store);
}

}  // namespace
}  // namespace rivadov::cli
