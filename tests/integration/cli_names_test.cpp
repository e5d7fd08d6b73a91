// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Names from pages in many scripts reach the disk: albums titled in Korean,
// Arabic, Japanese, Chinese, emoji, characters beyond the Basic Multilingual
// Plane and accented Latin, served with and without a charset (and one page in
// GBK that declares nothing), downloaded by rivadov-cli through the generic
// script (UTF-8) and through a site script in UTF-8 and in GBK. Every folder
// and file carries the page's own name (a UTF-8 script) or the name a GBK
// script always got (what GBK lacks becomes "?", which no file name holds);
// every picture is stored, and no two albums share a folder (also in a run
// that goes on after a stop). Pictures and hosts are asked for as a browser
// asks: percent-escaped UTF-8 (a GBK script's query in its GBK bytes), and a
// Unicode host in its IDNA form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/run_journal.h"
#include "platform/codepage.h"
#include "support/cli_fixture.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "support/proxies.h"

namespace fs = std::filesystem;

namespace rivadov::cli {
namespace {

// How a page is served.
enum class Served { kUtf8Lower, kUtf8Upper, kNoCharset, kGbkUndeclared };

const char* ContentTypeOf(Served served) {
  switch (served) {
    case Served::kUtf8Lower: return "text/html; charset=utf-8";
    case Served::kUtf8Upper: return "text/html; charset=UTF-8";
    default: return "text/html";
  }
}

// One album page: its title and its pictures, each as the page writes its
// address (relative, raw or percent-escaped) and the name the picture has.
struct Picture {
  std::string src;   // as written in the page, UTF-8
  std::string name;  // the name the page gives it (the address's last part, decoded)
};
struct AlbumCase {
  const char* label;
  std::string title;
  std::vector<Picture> pictures;
  Served served;
  bool generic = true;  // also downloaded on its own through the generic script
};

// The albums of the table, in the site's order.
const std::vector<AlbumCase>& Albums() {
  static const std::vector<AlbumCase> albums = {
      {"Korean", "봄 사진", {{"img/봄꽃-1.jpg", "봄꽃-1"}, {"img/%EB%B4%84%EA%BD%83-2.jpg", "봄꽃-2"}}, Served::kUtf8Lower},
      {"Arabic", "صور الربيع", {{"img/ربيع-1.jpg", "ربيع-1"}}, Served::kUtf8Upper},
      {"Japanese", "桜の季節〜春", {{"img/桜〜1.jpg", "桜〜1"}}, Served::kNoCharset},
      {"Chinese in GBK, undeclared", "春天的照片", {{"img/春天-1.jpg", "春天-1"}, {"img/春天-2.jpg?w=大", "春天-2"}},
       Served::kGbkUndeclared},
      {"Chinese", "春天的照片 二", {{"img/春天-3.jpg", "春天-3"}}, Served::kUtf8Lower},
      {"emoji", "🌸 Spring", {{"img/🌸.jpg", "🌸"}, {"img/🌸-2.jpg", "🌸-2"}}, Served::kUtf8Lower},
      {"beyond the BMP", "𠮷野家", {{"img/𠮷-1.jpg", "𠮷-1"}}, Served::kUtf8Upper},
      {"Danish", "Ærøskøbing", {{"img/Ærø-1.jpg", "Ærø-1"}}, Served::kNoCharset},
      {"Polish", "Łódź", {{"img/%C5%81%C3%B3d%C5%BA-1.jpg", "Łódź-1"}}, Served::kUtf8Lower},
      {"French", "naïve café", {{"img/naïve%20café-1.jpg", "naïve café-1"}}, Served::kNoCharset},
      {"ASCII", "Spring 2024", {{"img/spring-1.jpg", "spring-1"}}, Served::kUtf8Upper},
      // A different name that the file-name filter makes equal to the one
      // above: in one run it gets a folder of its own.
      {"filtered to an earlier name", "Spring: 2024", {{"img/spring-2.jpg", "spring-2"}}, Served::kUtf8Lower, false},
  };
  return albums;
}

// Text in GBK (GB18030 for the characters beyond it, as a page in that
// family writes them; the table's GBK page holds only GBK characters).
std::string PageBytes(const AlbumCase& album, const std::string& utf8) {
  return album.served == Served::kGbkUndeclared ? Utf8ToGbk(utf8) : utf8;
}

// The text with its bytes above 0x7F (and, for an address's path, spaces)
// percent-escaped.
std::string Escaped(const std::string& text, bool spaces) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 || (spaces && c == ' ')) out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

// An address's path and its query ("" when it has none, else from the "?").
std::string PathOf(const std::string& src) { return src.substr(0, src.find('?')); }
std::string QueryOf(const std::string& src) { return src.find('?') == std::string::npos ? "" : src.substr(src.find('?')); }

// An album page: the generic script takes the pictures' src; the site script
// takes data-url (its path percent-escaped, as many sites write them, its
// query as it is) and alt.
std::string AlbumPage(const AlbumCase& album) {
  std::string html = "<html><head><title>" + album.title + "</title></head><body>\n";
  if (album.served == Served::kGbkUndeclared) {
    // Enough text for a detector to know the page's encoding by.
    for (int i = 0; i < 4; ++i)
      html += "<p>这是我们在公园里拍的春天的照片，有很多花和树。欢迎大家来看看，喜欢的话请告诉朋友们。</p>\n";
  }
  for (const Picture& p : album.pictures)
    html += "<img src=\"" + p.src + "\" data-url=\"" + Escaped(PathOf(p.src), false) + QueryOf(p.src) + "\" alt=\"" +
            p.name + "\">\n";
  html += "</body></html>\n";
  return PageBytes(album, html);
}

// A name as a folder or file name: what no file name holds taken out, control
// characters as spaces, no dots or spaces at the end and no spaces at the start.
std::string FileNameOf(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::string("\\/:*?\"<>|\r\n\t").find(c) != std::string::npos) continue;
    out += (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.substr(std::min(out.find_first_not_of(' '), out.size()));
}

// The bytes a GBK script gets for a text of the page: the page converted
// (what GBK lacks as "?") only when its Content-Type says "utf-8" in lower
// case, else the bytes as they came.
std::string GbkScriptBytes(const AlbumCase& album, const std::string& text) {
  return album.served == Served::kUtf8Lower ? Utf8ToGbk(text) : PageBytes(album, text);
}

// The name a script hands the program for a text of the page: the page's own
// for a UTF-8 script; for a GBK script the bytes it got, read as GBK.
std::string NameFromScript(const AlbumCase& album, const std::string& text, TextEncoding script) {
  return script == TextEncoding::kUtf8 ? text : GbkToUtf8(GbkScriptBytes(album, text));
}

// The request target a browser sends for a picture of the album: the path
// with non-ASCII as percent-escaped UTF-8 (escapes that were there kept); the
// query as percent-escaped UTF-8 too, except a GBK script's, which keeps the
// bytes the script gave.
std::string RequestTarget(const AlbumCase& album, const Picture& p, TextEncoding script) {
  const std::string query = QueryOf(p.src);
  return "/site/album/" + Escaped(PathOf(p.src), true) +
         Escaped(script == TextEncoding::kUtf8 ? query : GbkScriptBytes(album, query), false);
}

// The names of the files a folder holds.
using Folder = std::set<std::string>;

// The folders under `root` and their files; `stored` says whether every file
// holds the bytes the server sent.
std::map<std::string, Folder> FoldersUnder(const std::string& root, const std::string& sent, bool* stored = nullptr) {
  std::map<std::string, Folder> folders;
  if (stored) *stored = true;
  for (const auto& entry : fs::directory_iterator(root)) {
    Folder& files = folders[entry.path().filename().string()];
    if (!entry.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(entry.path())) {
      files.insert(file.path().filename().string());
      if (stored && test::ReadFileBytes(file.path().string()) != sent) *stored = false;
    }
  }
  return folders;
}

// The site script, written in UTF-8 here: the front page names the album
// pages; each album is named by its page's title, and its pictures are the
// page's data-url addresses, named by their alt text.
const char kSiteScript[] = R"lua(name_cn = "名字测试站"
local albums = {}

function onMatch(input, params, version)
  return string.find(input, "/site/index.html", 1, true) ~= nil
end

function onGetAlbums(input, params, versionCode)
  local root = string.match(input, "^(.*/)")
  local index = star.gethtml(input)
  for href in string.gmatch(index, '<a title="相册" href="([^"]+)">') do
    local page = star.gethtml(root .. href)
    local title = string.match(page, "<title>(.-)</title>") or ""
    local _, count = string.gsub(page, "<img ", "")
    albums[#albums + 1] = { address = root .. href, page = page }
    AddOneAlbum("", title, root .. href, "", count, "", "", "", "", 0)
  end
end

function onGetPhotos(albumNumber)
  local album = albums[albumNumber]
  if not album then
    return
  end
  local folder = string.match(album.address, "^(.*/)")
  for url, alt in string.gmatch(album.page, '<img src="[^"]*" data%-url="([^"]+)" alt="([^"]*)">') do
    AddOnePhoto("", alt, "", folder .. url, "", "")
  end
end
)lua";

class CliNamesTest : public test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    test::BypassProxiesForLoopback();
    jpeg_ = test::FilledImage("jpg", 16, 12);
    ASSERT_FALSE(jpeg_.empty());
    std::string index = "<html><head><title>站点</title></head><body>\n";
    for (size_t i = 0; i < Albums().size(); ++i) {
      const AlbumCase& album = Albums()[i];
      index += "<a title=\"相册\" href=\"album/" + std::to_string(i + 1) + ".html\">" + album.label + "</a>\n";
      for (const Picture& p : album.pictures) {
        // httplib hands the handler the path with its escapes decoded.
        const std::string path = PathOf(p.src);
        std::string decoded;
        for (size_t k = 0; k < path.size(); ++k) {
          if (path[k] == '%' && k + 2 < path.size()) {
            decoded += static_cast<char>(std::stoi(path.substr(k + 1, 2), nullptr, 16));
            k += 2;
          } else {
            decoded += path[k];
          }
        }
        pictures_.insert("/site/album/" + decoded);
      }
    }
    index += "</body></html>\n";
    server_.Server().Get("/site/index.html", [index](const httplib::Request&, httplib::Response& res) {
      res.set_content(index, "text/html; charset=utf-8");
    });
    server_.Server().Get(R"(/site/album/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
      const size_t n = std::stoul(req.matches[1]);
      if (n < 1 || n > Albums().size()) {
        res.status = 404;
        return;
      }
      res.set_content(AlbumPage(Albums()[n - 1]), ContentTypeOf(Albums()[n - 1].served));
    });
    server_.Server().Get(R"(/site/album/img/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(targetsMutex_);
        targets_.insert(req.target);
      }
      if (!pictures_.count(req.path)) {
        res.status = 404;
        return;
      }
      res.set_content(jpeg_, "image/jpeg");
    });
    server_.Start();
    leadingArgs_ = {"--set", "minwidth=0", "--set", "minheight=0", "--set", "needno=0"};
    ASSERT_EQ(Run({"scripts"}).status, 0);  // installs the bundled scripts
    ASSERT_NE(test::ReadFileBytes(Home() + "script/script.xml").find("name=\"all\" desc=\"Any web page\" ver=\"1\" encoding=\"utf-8\""),
              std::string::npos);
  }

  // Installs the site script alone in the catalogue, in `encoding`.
  void InstallSiteScript(TextEncoding encoding) {
    const bool utf8 = encoding == TextEncoding::kUtf8;
    test::WriteFileBytes(Home() + "script/names.txt", utf8 ? std::string(kSiteScript) : Utf8ToGbk(kSiteScript));
    test::WriteFileBytes(Home() + "script/script.xml", std::string("<script name=\"names\" desc=\"Names\" ver=\"1\"") +
                                                          (utf8 ? " encoding=\"utf-8\"" : "") + "/>\r\n");
  }

  // Each picture of `albums` was asked for as a browser asks for it.
  void ExpectAskedAsABrowserAsks(const std::vector<const AlbumCase*>& albums, TextEncoding script) {
    std::lock_guard lock(targetsMutex_);
    std::string sent;
    for (const std::string& target : targets_) sent += "  " + target + "\n";
    for (const AlbumCase* album : albums)
      for (const Picture& p : album->pictures)
        EXPECT_TRUE(targets_.count(RequestTarget(*album, p, script))) << RequestTarget(*album, p, script) << "\nsent:\n"
                                                                         << sent;
  }

  // Downloads `input` into `folder` and says why when it fails.
  void Download(const std::string& input, const std::string& folder) {
    fs::create_directories(folder);
    Outcome r = Run({"download", input, "--dir", folder});
    EXPECT_EQ(r.status, 0) << r.err;
  }

  std::string jpeg_;
  std::set<std::string> pictures_;  // the pictures' paths as the server matches them
  std::mutex targetsMutex_;
  std::set<std::string> targets_;  // the request targets of pictures, as sent
  test::TestHttpServer server_;
};

// The folders and files one run (or one run per album) must leave.
std::map<std::string, Folder> Expected(const std::vector<const AlbumCase*>& albums, TextEncoding script,
                                       bool oneRun) {
  std::map<std::string, Folder> expected;
  int number = 0;
  for (const AlbumCase* album : albums) {
    ++number;
    std::string base = FileNameOf(NameFromScript(*album, album->title, script));
    // A name that nothing is left of is stored under the album's number.
    if (base.empty()) base = std::to_string(oneRun ? number : 1);
    // Two different names of one run never share a folder.
    std::string folder = base;
    for (int n = 2; expected.count(folder); ++n) folder = base + "-" + std::to_string(n);
    Folder& files = expected[folder];
    int k = 0;
    for (const Picture& p : album->pictures) {
      ++k;
      std::string name = FileNameOf(NameFromScript(*album, p.name, script));
      files.insert((name.empty() ? std::to_string(k) : name) + ".jpg");
    }
  }
  return expected;
}

std::string Describe(const std::map<std::string, Folder>& folders) {
  std::string text;
  for (const auto& [name, files] : folders) {
    text += "  [" + name + "]";
    for (const std::string& file : files) text += " " + file;
    text += "\n";
  }
  return text;
}

TEST_F(CliNamesTest, EveryNameReachesTheDiskThroughTheGenericScript) {
  std::vector<const AlbumCase*> albums;
  const std::string root = Home() + "generic/";
  for (size_t i = 0; i < Albums().size(); ++i) {
    const AlbumCase& album = Albums()[i];
    if (!album.generic) continue;  // a run of its own would rightly reuse the folder of its name
    SCOPED_TRACE(album.label);
    albums.push_back(&album);
    Download(server_.Url("/site/album/" + std::to_string(i + 1) + ".html"), root);
    // The run made the folder of the page's own name, with every picture.
    const auto one = Expected({&album}, TextEncoding::kUtf8, false);
    const auto onDisk = FoldersUnder(root, jpeg_);
    ASSERT_TRUE(onDisk.count(one.begin()->first)) << Describe(onDisk);
    EXPECT_EQ(onDisk.at(one.begin()->first), one.begin()->second) << Describe(onDisk);
  }
  bool stored = false;
  const auto onDisk = FoldersUnder(root, jpeg_, &stored);
  const auto expected = Expected(albums, TextEncoding::kUtf8, false);
  EXPECT_EQ(onDisk, expected) << "on disk:\n" << Describe(onDisk) << "expected:\n" << Describe(expected);
  EXPECT_TRUE(stored) << "every file holds the picture sent";
  ExpectAskedAsABrowserAsks(albums, TextEncoding::kUtf8);
}

TEST_F(CliNamesTest, EveryNameReachesTheDiskThroughASiteScriptInEitherEncoding) {
  std::vector<const AlbumCase*> albums;
  for (const AlbumCase& album : Albums()) albums.push_back(&album);
  for (TextEncoding script : {TextEncoding::kUtf8, TextEncoding::kGbk}) {
    const bool utf8 = script == TextEncoding::kUtf8;
    SCOPED_TRACE(utf8 ? "UTF-8 site script" : "GBK site script");
    InstallSiteScript(script);
    {
      std::lock_guard lock(targetsMutex_);
      targets_.clear();
    }
    const std::string root = Home() + (utf8 ? "utf8/" : "gbk/");
    Download(server_.Url("/site/index.html"), root);
    ExpectAskedAsABrowserAsks(albums, script);
    bool stored = false;
    const auto onDisk = FoldersUnder(root, jpeg_, &stored);
    const auto expected = Expected(albums, script, true);
    EXPECT_EQ(onDisk, expected) << "on disk:\n" << Describe(onDisk) << "expected:\n" << Describe(expected);
    EXPECT_TRUE(stored) << "every file holds the picture sent";
    if (utf8) continue;
    // A few of the GBK script's names as they are: Korean is not in GBK (the
    // album takes its number, its pictures keep "-1"), an emoji neither.
    const std::map<std::string, Folder> literal = {
        {"1", {"-1.jpg", "-2.jpg"}},
        {"Spring", {"1.jpg", "-2.jpg"}},
        {"ód", {"ód-1.jpg"}},
        {"春天的照片", {"春天-1.jpg", "春天-2.jpg"}},
        {"Spring 2024-2", {"spring-2.jpg"}},
    };
    for (const auto& [folder, files] : literal) {
      ASSERT_TRUE(onDisk.count(folder)) << folder;
      EXPECT_EQ(onDisk.at(folder), files) << folder;
    }
  }
}

// A host name in Unicode is asked for in its IDNA form, for the page and for
// the pictures the page names relative to it. The made-up host is reached
// through the tests' proxy, which sees the address as the program sent it.
TEST_F(CliNamesTest, AUnicodeHostIsAskedForInItsIdnaForm) {
  test::TestProxy proxy(test::TestProxy::kHttp);
  proxy.Route("xn--bcher-kva.example", server_.Port());
  const std::string port = std::to_string(server_.Port());
  const std::string root = Home() + "idna/";
  fs::create_directories(root);
  Outcome r = Run({"--set", "proxy=" + proxy.Address(), "download",
                   "http://bücher.example:" + port + "/site/album/1.html", "--dir", root});
  EXPECT_EQ(r.status, 0) << r.err;
  bool stored = false;
  const auto onDisk = FoldersUnder(root, jpeg_, &stored);
  EXPECT_EQ(onDisk, Expected({&Albums()[0]}, TextEncoding::kUtf8, false)) << Describe(onDisk);
  EXPECT_TRUE(stored);
  const std::vector<std::string> carried = proxy.Requests();
  std::string sent;
  for (const std::string& request : carried) sent += "  " + request + "\n";
  const std::string host = "http://xn--bcher-kva.example:" + port;
  for (const std::string& expected : {"GET " + host + "/site/album/1.html",
                                      "GET " + host + RequestTarget(Albums()[0], Albums()[0].pictures[0], TextEncoding::kUtf8),
                                      "GET " + host + RequestTarget(Albums()[0], Albums()[0].pictures[1], TextEncoding::kUtf8)})
    EXPECT_NE(std::find(carried.begin(), carried.end(), expected), carried.end()) << expected << "\nsent:\n" << sent;
  for (const std::string& request : carried) EXPECT_EQ(request.find("bücher"), std::string::npos) << request;
}

// A run that goes on after a stop keeps two different names apart too: an
// album the stopped run ended is not visited again, and the next album whose
// name gives the same folder still gets a folder of its own.
TEST_F(CliNamesTest, ARunThatGoesOnKeepsTheFoldersOfTheAlbumsItEnded) {
  constexpr int kFirst = 11, kSecond = 12;  // "Spring 2024" and "Spring: 2024"
  ASSERT_EQ(FileNameOf(Albums()[kFirst - 1].title), FileNameOf(Albums()[kSecond - 1].title));
  for (TextEncoding script : {TextEncoding::kUtf8, TextEncoding::kGbk}) {
    const bool utf8 = script == TextEncoding::kUtf8;
    SCOPED_TRACE(utf8 ? "UTF-8 site script" : "GBK site script");
    InstallSiteScript(script);
    const std::string root = Home() + (utf8 ? "resume-utf8/" : "resume-gbk/");
    const std::string first = root + "Spring 2024/";
    fs::create_directories(first);
    test::WriteFileBytes(first + "spring-1.jpg", jpeg_);
    // The stopped run: it listed the site, ticked the two albums, ended the
    // first into its folder and was cut off before the second.
    std::int64_t id = 0;
    {
      RunJournal journal;
      ASSERT_TRUE(journal.Open(Home() + "journal.db")) << journal.Problem();
      JournalRun run;
      run.input = server_.Url("/site/index.html");
      run.settings = {{"savepath", root}, {"needno", "0"}, {"minwidth", "0"}, {"minheight", "0"}, {"maxtransfers", "1"}};
      id = journal.BeginRun(run);
      journal.SetScript(id, "names");
      for (int n = 1; n <= static_cast<int>(Albums().size()); ++n) {
        JournalAlbum album;
        album.number = n;
        album.name = NameFromScript(Albums()[n - 1], Albums()[n - 1].title, script);
        album.ticked = n == kFirst || n == kSecond;
        journal.AddAlbum(id, album);
      }
      JournalPicture stored;
      stored.album = kFirst;
      stored.number = 1;
      stored.name = "spring-1";
      stored.url = server_.Url("/site/album/img/spring-1.jpg");
      stored.target = first + "spring-1.jpg";
      stored.state = JournalState::kStored;
      stored.bytes = jpeg_.size();
      journal.SetPictures(id, kFirst, first, {stored});
      journal.SetFolderMade(id, kFirst, first);
      journal.EndAlbum(id, kFirst);
      ASSERT_TRUE(journal.Flush());
    }
    leadingArgs_.clear();  // the run's settings are its own
    Outcome r = Run({"download", "--resume=" + std::to_string(id)});
    EXPECT_EQ(r.status, 0) << r.err;
    bool whole = false;
    const auto onDisk = FoldersUnder(root, jpeg_, &whole);
    const std::map<std::string, Folder> expected = {{"Spring 2024", {"spring-1.jpg"}},
                                                    {"Spring 2024-2", {"spring-2.jpg"}}};
    EXPECT_EQ(onDisk, expected) << Describe(onDisk);
    EXPECT_TRUE(whole);
  }
}

// A title of 300 Korean characters gives a folder name of at most 255 bytes
// that ends with a whole character, with and without the album's number.
TEST_F(CliNamesTest, AVeryLongTitleIsCutAtACharacterBoundary) {
  std::string title;
  for (int i = 0; i < 300; ++i) title += "봄";
  server_.Server().Get("/long.html", [title](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><head><title>" + title + "</title></head><body><img src=\"site/album/img/spring-1.jpg\"></body></html>",
                    "text/html; charset=utf-8");
  });
  for (const char* numbered : {"0", "1"}) {
    SCOPED_TRACE(std::string("needno=") + numbered);
    const std::string folder = Home() + "long" + numbered + "/";
    fs::create_directories(folder);
    Outcome r = Run({"--set", std::string("needno=") + numbered, "download", server_.Url("/long.html"), "--dir", folder});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto onDisk = FoldersUnder(folder, jpeg_);
    ASSERT_EQ(onDisk.size(), 1u) << Describe(onDisk);
    const std::string name = onDisk.begin()->first;
    const std::string prefix = numbered[0] == '1' ? "1." : "";
    EXPECT_LE(name.size(), 255u);
    EXPECT_GT(name.size(), 252u) << "no more is cut than a character";
    EXPECT_TRUE(IsValidUtf8(name)) << name;
    EXPECT_EQ(name, (prefix + title).substr(0, name.size()));
    EXPECT_EQ(onDisk.begin()->second.size(), 1u) << Describe(onDisk);
  }
}

}  // namespace
}  // namespace rivadov::cli
