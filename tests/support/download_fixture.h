// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for tests of the download job: a sandboxed program folder with a
// picture folder, numbers as the tests need them, and an in-process server of
// pictures of any size (/img/WxH/NAME) and a missing one (/missing.png).
#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/lang_text.h"
#include "engine/download_job.h"
#include "engine/transfers.h"
#include "platform/codepage.h"
#include "platform/web_client.h"
#include "support/engine_fixture.h"
#include "support/http_server.h"
#include "support/pictures.h"

namespace rivadov::test {

using Names = std::vector<std::string>;

inline std::string PngBytes(int width, int height) { return FilledImage("PNG", width, height); }

inline std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// Sorted file names under a folder (recursively, relative).
inline Names FilesUnder(const std::string& folder) {
  namespace fs = std::filesystem;
  Names names;
  if (!fs::exists(folder)) return names;
  for (auto& e : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadJobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    BypassProxiesForLoopback();
    std::filesystem::create_directories(Home() + "pics");
    Settings& c = engine_->Config();
    EXPECT_TRUE(c.SetValueText("savepath", Home() + "pics/", nullptr));
    EXPECT_TRUE(c.SetNumber("minwidth", 0));
    EXPECT_TRUE(c.SetNumber("minheight", 0));
    engine_->Lang().SetTable(std::make_shared<LangTable>(LangTable{
        {"tip_image_skipped_by_time", "old picture"}, {"tip_album_skipped_by_time", "old album"},
        {"tip_down_ok_image_at", "done in %s at %s"}, {"please_select_album_to_down", "select albums"},
        {"tip_no_down_maybe_filtered", "nothing downloaded"}, {"down_image_failed_twice", "failed twice"},
        {"down_origin_failed", "retrying "}, {"tip_image_skipped_downloaded_before", "had it"},
        {"tip_site_slow_down", "slow down, waiting %s s"}}));
    // A picture is stored under a name that says its format: a JPEG where the
    // name says so (or says nothing, and the name gets ".jpg"), else a PNG.
    server_.Server().Get(R"(/img/(\d+)x(\d+)/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[3];
      const size_t dot = name.rfind('.');
      const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
      const bool jpeg = ext.empty() || ext == ".jpg" || ext == ".jpeg";
      res.set_content(FilledImage(jpeg ? "JPG" : "PNG", std::stoi(req.matches[1]), std::stoi(req.matches[2])),
                      jpeg ? "image/jpeg" : "image/png");
    });
    server_.Server().Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Start();
  }
  void TearDown() override {
    engine_->WebRequestHooks().SetTimeoutCap(std::nullopt);
    engine_->WebRequestHooks().SetObserver(nullptr);
    EngineTest::TearDown();
  }
  // Lists the albums of `script` for input "x" and downloads them on this thread.
  void ListAndDownload(const std::string& script) {
    InstallScript("site", script);
    SetCatalogue({"site"});
    ListOnThisThread("x");
    Download();
  }
  void Download() {
    port_.DownloadStarted();
    RunImageDownload(*engine_);
    port_.DownloadEnded();
  }
  std::string Img(int w, int h, const std::string& name) { return server_.Url("/img/" + std::to_string(w) + "x" + std::to_string(h) + "/" + name); }
  std::string Pics() const { return Home() + "pics/"; }
  std::vector<std::string> Statuses() {
    std::vector<std::string> out;
    for (const std::string& c : port_.Calls())
      if (c.rfind("status|", 0) == 0) out.push_back(c.substr(7));
    return out;
  }
  TestHttpServer server_;
};

}  // namespace rivadov::test
