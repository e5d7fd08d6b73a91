// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Text crossing a site script's boundary in the script's own encoding, pages
// decoded from what they declare, and the texts of old databases.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/page_charset.h"
#include "core/script_catalogue.h"
#include "engine/album_records.h"
#include "engine/download_history.h"
#include "engine/engine.h"
#include "engine/run_journal.h"
#include "platform/codepage.h"
#include "platform/web_client.h"
#include "script/script_host.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/lua_eval.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Results = std::vector<std::string>;

// The charset is read from the Content-Type in any case and with quotes or spaces, and aliases are
// mapped (gb2312 and gbk to GB18030, latin1 to WINDOWS-1252). The header beats a byte-order mark,
// which beats a meta tag. A meta tag past the first 1024 bytes is ignored; there the 0xE9 byte is
// not valid UTF-8, so WINDOWS-1252 is chosen. Undeclared GBK is recognised from its bytes alone.
TEST(PageCharset, ThePageSaysItsEncodingElseItIsGuessed) {
  const std::string gbkPage = "<html><body><p>" + Utf8ToGbk("春天的照片，天气很好，我们去公园散步拍照。这些是最好的照片。") +
                              "</p></body></html>";
  const struct {
    const char* what;
    std::string bytes;
    const char* contentType;
    const char* encoding;
  } cases[] = {
      {"charset in lower case", "x", "text/html; charset=utf-8", "UTF-8"},
      {"charset in upper case", "x", "text/html; charset=UTF-8", "UTF-8"},
      {"quoted, spaced", "x", "text/html;Charset = \"Shift_JIS\"", "CP932"},
      {"gb2312 means GB18030", "x", "text/html; charset=gb2312", "GB18030"},
      {"gbk means GB18030", "x", "text/html; charset=GBK", "GB18030"},
      {"latin1 means windows-1252", "x", "text/html; charset=latin1", "WINDOWS-1252"},
      {"the header wins over the mark", "\xEF\xBB\xBFx", "text/html; charset=iso-8859-2", "ISO-8859-2"},
      {"a UTF-8 mark", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>", "text/html", "UTF-8"},
      {"a UTF-16 mark", "\xFF\xFEx\0", "", "UTF-16LE"},
      {"meta charset", "<html><head><meta charset=\"euc-kr\"><title>x</title>", "text/html", "CP949"},
      {"meta http-equiv", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\">", "", "GB18030"},
      {"meta beyond 1,024 bytes", std::string(1100, ' ') + "<meta charset=\"euc-kr\">\xE9", "text/html",
       "WINDOWS-1252"},
      {"valid UTF-8", "<p>봄 사진 🌸 na\xC3\xAFve</p>", "text/html", "UTF-8"},
      {"no header at all", "<p>Łódź</p>", "", "UTF-8"},
      {"GBK without a word of it", gbkPage, "text/html", "GB18030"},
  };
  for (const auto& c : cases) EXPECT_EQ(PageEncoding(c.bytes, c.contentType), c.encoding) << c.what;
  // With no header, the guessed GB18030 is used to decode the page back to the original UTF-8
  // text.
  EXPECT_EQ(PageTextToUtf8(gbkPage, ""), "<html><body><p>春天的照片，天气很好，我们去公园散步拍照。这些是最好的照片。</p></body></html>");
  // A UTF-8 byte-order mark is dropped from the decoded text.
  EXPECT_EQ(PageTextToUtf8("\xEF\xBB\xBFna\xC3\xAFve", "text/html"), "na\xC3\xAFve");
  EXPECT_EQ(PageTextToUtf8("caf\xE9", "text/html; charset=latin1"), "caf\xC3\xA9");
  EXPECT_EQ(PageTextToUtf8("\x80 5", "text/html; charset=ISO-8859-1"), "\xE2\x82\xAC 5");  // windows-1252's euro
}

// The host goes through IDNA, and path and query bytes are percent-encoded as UTF-8. Existing %XX
// escapes, user info and the port are kept as they are, and surrounding spaces are trimmed.
TEST(BrowserAddress, TheHostByIdnaThePathAndQueryPercentEncoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://bücher.example/봄 a%20b?q=봄&x=1", "http://xn--bcher-kva.example/%EB%B4%84%20a%20b?q=%EB%B4%84&x=1"},
      {"https://ann:pw@例え.テスト:8080/〜/", "https://ann:pw@xn--r8jz45g.xn--zckzah:8080/%E3%80%9C/"},
      {"http://shop.example/caf%C3%A9 naïve.jpg", "http://shop.example/caf%C3%A9%20na%C3%AFve.jpg"},
      {"  http://127.0.0.1:80/a  ", "http://127.0.0.1:80/a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(web::EscapeUnsafeUrlBytes(in), out) << in;
}

TEST(ScriptCatalogueEncoding, TheAttributeIsKeptAfterTheVersion) {
  // The predicate accepts every entry. The encoding attribute is matched in any case, and it
  // counts even when it is written after the "/" of the third element.
  std::vector<ScriptEntry> entries = ScriptCatalogue::Parse(
      "<script name=\"a\" desc=\"봄\" ver=\"1\" encoding=\"UTF-8\"/>\r\n<script name=\"b\" desc=\"B\" ver=\"2\"/>\r\n"
      "<script name=\"c\" desc=\"C\" ver=\"3\"/ encoding=\"utf-8\">",
      [](const ScriptEntry&) { return true; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].IsUtf8());
  EXPECT_FALSE(entries[1].IsUtf8());
  EXPECT_TRUE(entries[2].IsUtf8());  // still its own element
  entries.pop_back();
  // Format writes encoding="utf-8" in lower case for a UTF-8 entry and no attribute for the
  // others. The third, oddly formed entry is dropped first, so only the normal form is compared.
  EXPECT_EQ(ScriptCatalogue::Format(entries),
            "<script name=\"a\" desc=\"봄\" ver=\"1\" encoding=\"utf-8\"/>\r\n<script name=\"b\" desc=\"B\" ver=\"2\"/>\r\n");
}

class ScriptEncodingTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server_.Server().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
      // The `type` parameter lets a test choose the Content-Type header, charset included, for the
      // same UTF-8 body.
      const std::string type = req.has_param("type") ? req.get_param_value("type") : "text/html";
      res.set_content("<title>봄 春天 naïve</title>", type);
    });
    server_.Server().Get(R"(/echo/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // The target is recorded exactly as received, so a test can see how the client escaped the
      // address.
      seen_ = req.target;
      res.set_content("ok", "text/plain");
    });
    server_.Start();
  }
  Results Run(TextEncoding encoding, const std::string& code) {
    // If the state fails to open this is reported, but the code is still evaluated.
    EXPECT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt, encoding));
    return test::Eval(engine_->Scripts().State(), code);
  }
  std::vector<std::string> AlbumNames() {
    std::vector<std::string> names;
    for (const AlbumPtr& a : engine_->Albums().Snapshot()) names.push_back(a->name + "|" + a->address);
    return names;
  }
  test::TestHttpServer server_;
  std::string seen_;
};

TEST_F(ScriptEncodingTest, AlbumNamesAndAddressesEnterAsTheProgramsText) {
  // From a GBK script the name and path arrive as UTF-8, while the query value stays GBK,
  // percent-encoded as %B4%BA. From a UTF-8 script the text is kept unchanged, including
  // characters outside the BMP.
  Run(TextEncoding::kGbk, Utf8ToGbk("AddOneAlbum('', '春天 相册', 'http://x.example/春/a?q=春&r=1')"));
  Run(TextEncoding::kUtf8, "AddOneAlbum('', '봄 사진 🌸 𠮷', 'http://x.example/봄/a?q=봄')");
  EXPECT_EQ(AlbumNames(), (std::vector<std::string>{"春天 相册|http://x.example/春/a?q=%B4%BA&r=1",
                                                   "봄 사진 🌸 𠮷|http://x.example/봄/a?q=봄"}));
}

// In a UTF-8 script, the invalid byte `\233` becomes U+FFFD and the surrogate pair is joined.
// `filterinvalidfilename` drops ':' and '?' and trims. reversefind returns the 1-based byte
// position of the last '/': 봄 takes bytes 1 to 3, '/' is 4, 사진 is 5 to 10, and '/' is 11.
TEST_F(ScriptEncodingTest, StarTextFunctionsWorkInTheScriptsEncoding) {
  const std::string page = server_.Url("/page");
  // A UTF-8 script: its text stays UTF-8 both ways.
  EXPECT_EQ(Run(TextEncoding::kUtf8, "return star.utf8s2ms('봄 \\233 x'), star.unescapeunicode('\\\\ud842\\\\udfb7\\\\u4e2d'), "
                                     "star.filterinvalidfilename(' Łódź: naïve? '), star.encodeurlutf8('봄'), "
                                     "star.encodeurlgbk('春'), star.trim('\\t봄 '), star.reversefind('봄/사진/x', '/')"),
            (Results{"s:봄 \xEF\xBF\xBD x", "s:𠮷中", "s:Łódź naïve", "s:%EB%B4%84", "s:%B4%BA", "s:봄", "n:11"}));
  // A GBK script gets what it always got.
  EXPECT_EQ(Run(TextEncoding::kGbk, "return star.utf8s2ms('\\228\\184\\173'), star.unescapeunicode('\\\\u4e2d\\\\ud842'), "
                                    "star.encodeurlutf8('\\214\\208'), star.encodeurlgbk('\\214\\208')"),
            (Results{"s:\xD6\xD0", "s:\xD6\xD0?", "s:%E4%B8%AD", "s:%D6%D0"}));
  // Page text: decoded for UTF-8 in any case of its charset; for GBK only a lower-case utf-8 converts.
  for (const char* type : {"text/html;%20charset=utf-8", "text/html;%20charset=UTF-8", "text/html"}) {
    // A UTF-8 script gets the page decoded whatever the case of the charset, and also when the
    // header names none.
    EXPECT_EQ(Run(TextEncoding::kUtf8, "return star.gethtml('" + page + "?type=" + type + "')"),
              Results{"s:<title>봄 春天 naïve</title>"})
        << type;
  }
  // The page is converted for a GBK script. 봄 has no GBK form and becomes "?", while 春天 and ï are
  // converted.
  EXPECT_EQ(Run(TextEncoding::kGbk, "return star.gethtml('" + page + "?type=text/html;%20charset=utf-8')"),
            Results{"s:<title>? " + Utf8ToGbk("春天") + " na" + Utf8ToGbk("ï") + "ve</title>"});
  // An upper-case UTF-8 is not converted, so the GBK script receives the raw UTF-8 bytes.
  EXPECT_EQ(Run(TextEncoding::kGbk, "return star.gethtml('" + page + "?type=text/html;%20charset=UTF-8')"),
            Results{"s:<title>봄 春天 naïve</title>"});
}

TEST_F(ScriptEncodingTest, AddressesAreRequestedAsABrowserSendsThem) {
  const std::string base = server_.Url("/echo/");
  Run(TextEncoding::kUtf8, "star.gethtml('" + base + "봄 꽃.jpg?q=봄')");
  // Both the path and the query are escaped as UTF-8 for a UTF-8 script.
  EXPECT_EQ(seen_, "/echo/%EB%B4%84%20%EA%BD%83.jpg?q=%EB%B4%84");
  Run(TextEncoding::kGbk, Utf8ToGbk("star.gethtml('" + base + "春天.jpg?q=春')"));
  // For a GBK script the path is escaped as UTF-8, but the query keeps its GBK bytes, escaped as
  // %B4%BA.
  EXPECT_EQ(seen_, "/echo/%E6%98%A5%E5%A4%A9.jpg?q=%B4%BA");
}

// A database from when the program held GBK text: converted once, so that the
// history still knows the file and a second opening changes nothing.
TEST_F(ScriptEncodingTest, OldDatabasesAreConvertedOnce) {
  const std::string path = Home() + "history.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The table is built by hand with GBK bytes in both the url and the path, as an old database
    // held them.
    const std::string insert = "CREATE TABLE pictures (url TEXT PRIMARY KEY, path TEXT NOT NULL, size INTEGER NOT NULL,"
                               " stored INTEGER NOT NULL); INSERT INTO pictures VALUES ('http://x/" +
                               Utf8ToGbk("春") + ".jpg', '/pics/" + Utf8ToGbk("相册/春") + ".jpg', 5, 1)";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // The first opening converts the database. The second must find the same row, so the conversion
  // neither repeats nor damages it.
  for (int opening = 0; opening < 2; ++opening) {
    DownloadHistory history;
    ASSERT_TRUE(history.Open(path));
    EXPECT_EQ(history.FileFor("http://x/春.jpg"), std::optional<std::string>("/pics/相册/春.jpg")) << opening;
  }
  RunJournal journal;
  ASSERT_TRUE(journal.Open(Home() + "journal.db"));  // a new one is only marked
}

}  // namespace
}  // namespace rivadov
