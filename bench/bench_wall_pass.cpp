// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How soon a download goes on after a site's wall is passed: rivadov-cli
// download --wait-walls against a loopback site whose pictures answer 503 with
// a verification page until the request carries its clearance cookie. Once
// every picture waits, the clearance cookie is saved to the program folder's
// cookie file (as a person does after passing the wall in a browser); the time
// from that save to the first picture the site serves after it, and to the
// first picture file stored, is measured over several rounds.
//
//   build/bench/bench_wall_pass [path/to/rivadov-cli] [rounds]     (default 10 rounds)
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 20;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool AnyPicture(const std::string& folder) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".png") return true;
  return false;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = fs::absolute(argc > 1 ? argv[1] : "build/src/cli/rivadov-cli").string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  std::atomic<int> challenged{0};
  std::mutex mutex;
  Clock::time_point firstServed{};
  const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4088, 'p');
  httplib::Server server;
  server.Get(R"(/checked/(\d+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Cookie").find("clearance=passed") == std::string::npos) {
      ++challenged;
      res.status = 503;
      res.set_content("<html><head><title>Just a moment...</title></head><body>"
                      "<form id=\"challenge-form\" method=\"POST\"></form></body></html>",
                      "text/html");
      return;
    }
    {
      std::lock_guard lock(mutex);
      if (firstServed == Clock::time_point{}) firstServed = Clock::now();
    }
    res.set_content(picture, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::vector<double> toServed, toStored;
  for (int round = 0; round < rounds; ++round) {
    const std::string root = fs::temp_directory_path() / ("rivadov-bench-wall-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string home = root + "/home/", pics = root + "/pics/", config = root + "/config/";
    fs::create_directories(home + "script");
    fs::create_directories(pics);
    fs::create_directories(config);
    WriteFile(home + "script/script.xml", "<script name=\"site\" desc=\"Site\" ver=\"1\"/>\r\n");
    WriteFile(home + "script/site.txt",
              "function onMatch() return true end\n"
              "function onGetAlbums() AddOneAlbum('', 'A') end\n"
              "function onGetPhotos() for k = 1, " + std::to_string(kPictures) + " do AddOnePhoto('', 'p' .. k, '', '" +
                  base + "/checked/' .. k .. '.png') end end\n");
    challenged = 0;
    {
      std::lock_guard lock(mutex);
      firstServed = {};
    }
    std::fflush(stdout);  // the child must not print this process's buffer again
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("NO_PROXY", "127.0.0.1", 1);
      setenv("no_proxy", "127.0.0.1", 1);
      setenv("LANG", "C.UTF-8", 1);
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
      execl(cli.c_str(), cli.c_str(), "--home", home.c_str(), "--set", "minwidth=0", "--set", "minheight=0",
            "download", "x", "--dir", pics.c_str(), "--wait-walls", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Every picture has met the wall (and waits), then a little more: a
    // different part of the command line's look at the file each round.
    const Clock::time_point begun = Clock::now();
    while (challenged.load() < 1 && Clock::now() - begun < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + 37 * round));
    const std::string line = "127.0.0.1\tFALSE\t/\tFALSE\t" + std::to_string(std::time(nullptr) + 3600) +
                             "\tclearance\tpassed\n";
    std::string before;
    if (std::ifstream in(home + "cookies.txt"); in) before.assign(std::istreambuf_iterator<char>(in), {});
    if (before.empty()) before = "# Netscape HTTP Cookie File\n";
    WriteFile(home + "cookies.txt.new", before + line);
    const Clock::time_point saved = Clock::now();
    fs::rename(home + "cookies.txt.new", home + "cookies.txt");
    Clock::time_point stored{};
    while (Clock::now() - saved < std::chrono::seconds(30)) {
      if (AnyPicture(pics)) {
        stored = Clock::now();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int status = 0;
    const Clock::time_point waitStart = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() - waitStart > std::chrono::seconds(30)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Clock::time_point served;
    {
      std::lock_guard lock(mutex);
      served = firstServed;
    }
    if (stored == Clock::time_point{} || served == Clock::time_point{}) {
      std::printf("round %d: the download did not go on (exit status %d)\n", round + 1,
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    } else {
      toServed.push_back(Ms(served - saved));
      toStored.push_back(Ms(stored - saved));
      std::printf("round %d: first picture served after %.0f ms, first stored after %.0f ms\n", round + 1,
                  toServed.back(), toStored.back());
    }
    fs::remove_all(root);
  }
  server.stop();
  serving.join();
  auto report = [](const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("%s: min %.0f ms, median %.0f ms, max %.0f ms (%zu rounds)\n", what, v.front(), v[v.size() / 2],
                v.back(), v.size());
  };
  report("cookie saved -> first picture served", toServed);
  report("cookie saved -> first picture stored", toStored);
  return toStored.size() == static_cast<size_t>(rounds) ? 0 : 1;
}
