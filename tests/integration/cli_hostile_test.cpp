// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli as a real process against hostile pages and broken disks: what
// it writes, what it says and its exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/http_server.h"
#include "support/pictures.h"
#include "support/sandbox.h"
#include "support/small_disk.h"

namespace fs = std::filesystem;

namespace rivadov {
namespace {

std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (auto& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class CliHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BypassProxiesForLoopback();
    server_.Server().Get(R"(/p/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_content(test::FilledImage("PNG", 40 + n, 40), "image/png");
    });
    server_.Server().Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>" + title_ + "</title></head><body><img src=\"/p/1.png\">"
                      "<img src=\"/p/2.png\"></body></html>",
                      "text/html");
    });
    server_.Start();
  }
  // rivadov-cli with this test's program folder and settings folder.
  test::ChildProcess& Cli(const std::vector<std::string>& args, const std::string& program = RIVADOV_CLI_PATH) {
    std::vector<std::string> all = {"--home", home_.Path(), "--set", "minwidth=0", "--set", "minheight=0"};
    all.insert(all.end(), args.begin(), args.end());
    process_ = std::make_unique<test::ChildProcess>(
        program, all, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
    EXPECT_TRUE(process_->Wait()) << "rivadov-cli did not end";
    return *process_;
  }
  void InstallShop() {
    fs::create_directories(home_.Path() + "script");
    test::WriteFileBytes(home_.Path() + "script/shop.txt",
                         "function onMatch(i) return i:find('^shop:') end\n"
                         "function onGetAlbums() AddOneAlbum('', 'A') AddOneAlbum('', 'B') end\n"
                         "function onGetPhotos(n) for k = 1, 4 do AddOnePhoto('', 'p' .. k, '" +
                             server_.Url("/p/9.png") + "', '" + server_.Url("/p/") + "' .. k .. '.png') end end");
    test::WriteFileBytes(home_.Path() + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
  }

  test::TempFolder home_, config_, work_;
  test::TestHttpServer server_;
  std::string title_ = ".. |";
  std::unique_ptr<test::ChildProcess> process_;
};

// A page titled ".. |" read by the generic script, numbering off: its album
// folder would be "..", the parent of the picture folder. The pictures stay
// inside it, in the folder named after the album's number.
TEST_F(CliHostileTest, APageTitledDotDotDownloadsInsideThePictureFolder) {
  const std::string pics = work_.Path() + "pics";
  test::ChildProcess& cli = Cli({"--set", "needno=0", "download", server_.Url("/page"), "--dir", pics});
  EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
  EXPECT_EQ(FilesUnder(work_.Path()), (std::vector<std::string>{"pics", "pics/1", "pics/1/1.png", "pics/1/2.png"}))
      << cli.Err();
  EXPECT_EQ(cli.Err().find("/.."), std::string::npos) << cli.Err();
}

// A page whose title holds control characters (an escape sequence that
// would set the terminal's title, a bell, a carriage return that would
// overwrite the line, DEL): the album's folder has a space where each stood,
// and what the command prints shows them escaped, never raw.
TEST_F(CliHostileTest, ControlCharactersOfAPageTitleReachNoNameAndNoTerminalRaw) {
  title_ = "Evil\x1B]0;owned\x07 \x01Name\x7F!\rX";
  const std::string pics = work_.Path() + "pics";
  auto raw = [](const std::string& text) {
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) return true;
    }
    return false;
  };
  test::ChildProcess& list = Cli({"list", server_.Url("/page")});
  EXPECT_EQ(list.ExitStatus(), 0) << list.Err();
  EXPECT_FALSE(raw(list.Out())) << list.Out();
  EXPECT_FALSE(raw(list.Err())) << list.Err();
  EXPECT_NE(list.Out().find("Evil\\x1B]0;owned\\x07 \\x01Name\\x7F!\\rX"), std::string::npos) << list.Out();
  test::ChildProcess& cli = Cli({"--set", "needno=0", "download", server_.Url("/page"), "--dir", pics});
  EXPECT_EQ(cli.ExitStatus(), 0) << cli.Err();
  EXPECT_FALSE(raw(cli.Out())) << cli.Out();
  EXPECT_FALSE(raw(cli.Err())) << cli.Err();
  EXPECT_EQ(FilesUnder(pics), (std::vector<std::string>{"Evil ]0;owned   Name !X", "Evil ]0;owned   Name !X/1.png",
                                                        "Evil ]0;owned   Name !X/2.png"}))
      << cli.Err();
}

// The picture folder is a full disk: no fallback address is tried, the
// command ends with one error naming the folder and the reason, and exit 1.
TEST_F(CliHostileTest, AFullPictureFolderIsOneClearErrorAndExitStatusOne) {
  test::SmallDisk disk(256 * 1024);
  RIVADOV_REQUIRE_SMALL_DISK(disk);
  InstallShop();
  fs::create_directories(disk.Path() + "1.A");
  disk.Fill();
  test::ChildProcess& cli = Cli({"download", "shop:x", "--dir", disk.Path()});
  EXPECT_EQ(cli.ExitStatus(), 1) << cli.Err();
  // Found before the first transfer: no picture was asked for.
  EXPECT_NE(cli.Err().find("cannot be written to the folder " + disk.Path() + ": No space left on device"),
            std::string::npos)
      << cli.Err();
  EXPECT_EQ(server_.RequestCount(), 0);
  EXPECT_EQ(cli.Err().find("finished"), std::string::npos) << cli.Err();
  EXPECT_EQ(cli.Err().find("other address"), std::string::npos) << cli.Err();
  EXPECT_FALSE(fs::exists(disk.Path() + "2.B"));
  EXPECT_EQ(FilesUnder(disk.Path() + "1.A"), std::vector<std::string>{});
}

// The image readers are a module the program loads only from beside itself
// (or, installed, from its library folder), and only when no other user can
// have changed it; never from the build folder compiled into it.
TEST_F(CliHostileTest, TheImageReadersLoadOnlyFromBesideTheProgramWhenTrusted) {
  const std::string built = RIVADOV_CLI_PATH;
  const std::string folder = work_.Path() + "copy/";
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  fs::copy_file(built, folder + "rivadov-cli");
  const std::string picture = work_.Path() + "p.png";
  test::WriteFileBytes(picture, test::FilledImage("PNG", 21, 13));
  test::WriteFileBytes(work_.Path() + "size.lua", "print(star.getimagesize('" + picture + "'))\n");
  const std::string module = "librivadov-image-reader.so";
  auto measure = [&] {
    return Cli({"run-script", work_.Path() + "size.lua"}, folder + "rivadov-cli").Err();
  };
  EXPECT_NE(measure().find("-1\t-1"), std::string::npos) << "no module beside it: nothing is measured";
  fs::copy_file(fs::path(built).parent_path() / module, folder + module);
  ::chmod((folder + module).c_str(), 0666);
  EXPECT_NE(measure().find("-1\t-1"), std::string::npos) << "a module anyone may change is not loaded";
  ::chmod((folder + module).c_str(), 0644);
  ::chmod(folder.c_str(), 0777);
  EXPECT_NE(measure().find("-1\t-1"), std::string::npos) << "nor one in a folder anyone may change";
  ::chmod(folder.c_str(), 0755);
  EXPECT_NE(measure().find("21\t13"), std::string::npos);
}

}  // namespace
}  // namespace rivadov
