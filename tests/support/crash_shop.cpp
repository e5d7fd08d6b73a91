// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/crash_shop.h"

#include <filesystem>
#include <thread>

#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace rivadov::test {

// The handlers are only registered here; nothing is served before Start.
CrashShop::CrashShop(int albums, int pictures, std::chrono::milliseconds delay)
    : albums_(albums), pictures_(pictures), delay_(delay) {
  httplib::Server& server = server_.Server();
  server.Get("/list", [this](const httplib::Request& req, httplib::Response& res) {
    // Every request is counted before any delay or failure, so refused and failing requests show
    // in Asked too. With 2 albums the listing reads "token=k7 album:A1 album:A2".
    Count(req.path);
    std::this_thread::sleep_for(std::chrono::milliseconds(listingDelayMs_.load()));
    std::string page = "token=k7";
    for (int n = 1; n <= albums_; ++n) page += " album:A" + std::to_string(n);
    res.set_content(page, "text/html");
  });
  server.Get(R"(/album/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    // An album request without t=k7 gets 404, so the script must have read the listing's token
    // first.
    if (req.get_param_value("t") != "k7") {
      res.status = 404;
      return;
    }
    // Every third picture shares its name with another: the run numbers them apart.
    std::string page;
    // With 4 pictures the page reads "1:p1;2:p2;3:same;4:p4;".
    for (int k = 1; k <= pictures_; ++k)
      page += std::to_string(k) + ":" + (k % 3 == 0 ? "same" : "p" + std::to_string(k)) + ";";
    res.set_content(page, "text/html");
  });
  server.Get(R"(/p/(\d+)-(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    Count(req.path);
    // The delay comes before the failing-album check, so failures also arrive late.
    std::this_thread::sleep_for(delay_);
    if (std::stoi(req.matches[1]) == failingAlbum_.load()) {
      res.status = 404;
      return;
    }
    // Each picture gets its own number, content and size. /p/2-7.png gives n = 2007, so the body
    // is the eight-byte PNG signature, "2007;", then 3000 + 2007 % 4000 = 5007 copies of 'a' +
    // 2007 % 26 = 'f'.
    const int n = std::stoi(req.matches[1]) * 1000 + std::stoi(req.matches[2]);
    std::string body = std::string("\x89PNG\r\n\x1a\n", 8) + std::to_string(n) + ";";
    body += std::string(3000 + n % 4000, static_cast<char>('a' + n % 26));
    res.set_content(body, "image/png");
  });
}

void CrashShop::Start() { server_.Start(); }

// Url("") is the server's base address with no path, which the script then extends.
void CrashShop::InstallScript(const std::string& home) const { InstallShopScript(home, server_.Url("")); }

// The script keeps the listing's token in a global, so each later album request carries it. The
// catalogue names only "shop".
void InstallShopScript(const std::string& home, const std::string& url) {
  fs::create_directories(home + "script");
  WriteFileBytes(home + "script/shop.txt",
                 "function onMatch(i) return i:find('^shop:') end\n"
                 "function onGetAlbums()\n"
                 "  local page = star.gethtml('" + url + "/list')\n"
                 "  token = page:match('token=(%w+)')\n"
                 "  for name in page:gmatch('album:(%w+)') do AddOneAlbum('', name) end\n"
                 "end\n"
                 "function onGetPhotos(n)\n"
                 "  local page = star.gethtml('" + url + "/album/' .. n .. '?t=' .. tostring(token))\n"
                 "  for k, name in page:gmatch('(%d+):(%w+);') do\n"
                 "    AddOnePhoto('', name, '', '" + url + "/p/' .. n .. '-' .. k .. '.png')\n"
                 "  end\n"
                 "end\n");
  WriteFileBytes(home + "script/script.xml", "<script name=\"shop\" desc=\"Shop\" ver=\"1\"/>\r\n");
}

void CrashShop::Count(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++asked_[path];
}

// Returns a copy taken under the lock, so callers can read it while handlers keep counting.
std::map<std::string, int> CrashShop::Asked() {
  std::lock_guard lock(mutex_);
  return asked_;
}

int CrashShop::AskedStartingWith(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  int n = 0;
  // rfind(prefix, 0) == 0 is a prefix test. "/p/1-" sums album 1's pictures only, while "/p/1"
  // would also count albums 10 and up.
  for (const auto& [path, times] : asked_) n += path.rfind(prefix, 0) == 0 ? times : 0;
  return n;
}

void CrashShop::ForgetAsked() {
  std::lock_guard lock(mutex_);
  asked_.clear();
}

// Keys are paths relative to `folder`, and directories themselves are left out. A missing folder
// makes the iterator throw.
std::map<std::string, std::string> FolderTree(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path().string());
  return files;
}

}  // namespace rivadov::test
