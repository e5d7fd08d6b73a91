// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of rivadov-cli (real processes) downloading at once in one
// program folder: neither loses a record of the run journal or the download
// history to the other, and neither takes up the run the other downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "support/child_process.h"
#include "support/crash_shop.h"
#include "support/http_server.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace rivadov {
namespace {

class CliTwoCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BypassProxiesForLoopback();
    httplib::Server& server = server_.Server();
    server.Get("/list", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("token=k7 album:One album:Two", "text/html");
    });
    server.Get(R"(/album/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("t") != "k7") {
        res.status = 404;
        return;
      }
      res.set_content("1:a;2:b;3:c;", "text/html");
    });
    // The pictures of album 1 after its first come only once the test lets
    // them: the copy that downloads it is slow.
    server.Get(R"(/p/(\d+)-(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
      const int album = std::stoi(req.matches[1]), k = std::stoi(req.matches[2]);
      {
        std::unique_lock lock(mutex_);
        ++asked_[req.path];
        if (album == 1 && k >= 2) released_.wait_for(lock, 120s, [this] { return open_; });
      }
      const int n = album * 1000 + k;
      res.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + std::to_string(n) + ";" + std::string(3000 + n, 'p'),
                      "image/png");
    });
    server_.Start();
    test::InstallShopScript(home_.Path(), server_.Url(""));
  }
  ~CliTwoCopiesTest() override { Release(); }

  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  bool Asked(const std::string& path) {
    std::lock_guard lock(mutex_);
    return asked_.count(path) > 0;
  }

  std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", home_.Path()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<test::ChildProcess>(
        RIVADOV_CLI_PATH, all,
        std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.Path()}, {"LANG", "C.UTF-8"}});
  }

  // A download of the shop's album `album` into `folder`, a picture at a time.
  std::unique_ptr<test::ChildProcess> Download(const std::string& album, const std::string& folder) {
    return Start({"--set", "minwidth=0", "--set", "minheight=0", "--set", "maxtransfers=1", "download", "shop:x",
                  "--albums", album, "--dir", folder});
  }

  // The lines of a finished command's standard output, split at tabs.
  std::vector<std::vector<std::string>> Rows(const std::vector<std::string>& args) {
    auto cli = Start(args);
    EXPECT_TRUE(cli->Wait(60s));
    EXPECT_EQ(cli->ExitStatus(), 0) << cli->Err();
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(cli->Out());
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      rows.push_back(fields);
    }
    return rows;
  }

  test::TempFolder home_, config_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::map<std::string, int> asked_;
  // Last, so that it is stopped first: its handlers use the members above.
  test::TestHttpServer server_;
};

// One copy downloads album 1 slowly (it waits for its second picture with a
// picture stored: its journal and history batches begun); another downloads
// album 2 meanwhile, from start to end. The fast one waits for no more than
// the slow one's second and loses nothing; a third that would take up the
// slow one's run is refused. Afterwards both runs are in the journal with
// their true counts, and all six pictures are in the history.
TEST_F(CliTwoCopiesTest, TwoCopiesShareTheProgramFolderWithoutLoss) {
  const std::string slowFolder = home_.Path() + "slow", fastFolder = home_.Path() + "fast";
  auto slow = Download("1", slowFolder);
  ASSERT_TRUE(test::WaitFor([&] { return Asked("/p/1-2.png"); }, 60s)) << slow->Err();
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(slowFolder) && !test::FolderTree(slowFolder).empty(); }, 60s));

  auto resume = Start({"download", "--resume=1"});
  ASSERT_TRUE(resume->Wait(60s));
  EXPECT_EQ(resume->ExitStatus(), 1) << resume->Err();
  EXPECT_NE(resume->Err().find("run 1 is being downloaded by process " + std::to_string(slow->Pid())),
            std::string::npos)
      << resume->Err();

  // Nor can it be forgotten while the slow copy downloads it.
  auto forget = Start({"runs", "--forget=1"});
  ASSERT_TRUE(forget->Wait(60s));
  EXPECT_EQ(forget->ExitStatus(), 1) << forget->Err();
  EXPECT_NE(forget->Err().find("run 1 is being downloaded by process " + std::to_string(slow->Pid())),
            std::string::npos)
      << forget->Err();

  auto fast = Download("2", fastFolder);
  ASSERT_TRUE(fast->Wait(60s)) << "the fast copy waited on the slow one: " << fast->Err();
  EXPECT_EQ(fast->ExitStatus(), 0) << fast->Err();
  EXPECT_EQ(fast->Err().find("cannot"), std::string::npos) << fast->Err();
  EXPECT_EQ(test::FolderTree(fastFolder).size(), 3u);

  Release();
  ASSERT_TRUE(slow->Wait(60s));
  EXPECT_EQ(slow->ExitStatus(), 0) << slow->Err();
  EXPECT_EQ(slow->Err().find("cannot"), std::string::npos) << slow->Err();
  EXPECT_EQ(test::FolderTree(slowFolder).size(), 3u);

  // number, started, state, stored, waiting, failed, albums, input, when pruned
  const std::vector<std::vector<std::string>> runs = Rows({"runs"});
  ASSERT_EQ(runs.size(), 2u);
  for (const std::vector<std::string>& run : runs) {
    ASSERT_EQ(run.size(), 9u);
    EXPECT_EQ(run[2], "finished") << run[0];
    EXPECT_EQ(run[3], "3") << run[0];
    EXPECT_EQ(run[4], "0") << run[0];
    EXPECT_EQ(run[5], "0") << run[0];
  }
  const std::vector<std::vector<std::string>> history = Rows({"history"});
  ASSERT_EQ(history.size(), 1u);
  ASSERT_FALSE(history[0].empty());
  EXPECT_EQ(history[0][0].rfind("6 pictures", 0), 0u) << history[0][0];
}

}  // namespace
}  // namespace rivadov
