// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 50 watched shops of 1,000 pictures each (10 albums of 100) on a loopback
// server, where nothing changed since the last run: `rivadov-cli watch run`
// over all of them against the listing alone (`rivadov-cli list --pictures`
// of each shop: the same pages, no picture). Reports
// both times, their ratio, the time over the listing per picture, and the
// picture requests of the checking run (there must be none).
//
//   build/bench/bench_watch [path/to/rivadov-cli] [rounds]
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sizes of the loopback shops: 50 shops of 10 albums of 100 pictures, 50,000 pictures in all,
// which the per-picture figures below divide by.
constexpr int kShops = 50, kAlbums = 10, kPictures = 100;

// Wall time of one child process and its exit code, or -1 when the child did not exit normally.
struct Run {
  double seconds = 0;
  int status = -1;
};

// Forks, then waits for the child to end, so the time covers fork, exec and the whole command. The
// child adds the env entries, sends its output to /dev/null and execs argv[0] through the PATH
// search. An exec failure exits with 127, which shows up as status 127.
Run RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps the pointer rather than a copy; the strings stay alive in the child until exec
    // copies the environment.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = fs::absolute(argc > 1 ? argv[1] : "build/src/cli/rivadov-cli").string();
  // The OR with 1 makes the count odd, so Median's middle element is a true median: 4 becomes 5, 1
  // stays 1. With no second argument it is 3.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) | 1 : 3;
  // A 1,024-byte body: a 4-byte head followed by 1,020 filler bytes.
  const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(1020, 'p');
  // Atomic because the handlers run on the server's own threads while main reads and resets the
  // count.
  std::atomic<int> pictureRequests{0};

  httplib::Server server;
  // Without TCP_NODELAY every small answer waits for delayed acknowledgements.
  server.set_socket_options([](int sock) {
    int one = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  });
  // Each shop's list page is "album:A1 album:A2 ... album:A10 ", whatever the shop number. The
  // script's gmatch('album:(%w+)') turns it into the album names A1 to A10.
  server.Get(R"(/s/(\d+)/list)", [](const httplib::Request&, httplib::Response& res) {
    std::string page;
    for (int a = 1; a <= kAlbums; ++a) page += "album:A" + std::to_string(a) + " ";
    res.set_content(page, "text/html");
  });
  // Each album page is "p1;p2;...;p100;", the same for every shop and album. The script reads it
  // with gmatch('(%w+);').
  server.Get(R"(/s/(\d+)/a/(\w+))", [](const httplib::Request&, httplib::Response& res) {
    std::string page;
    for (int k = 1; k <= kPictures; ++k) page += "p" + std::to_string(k) + ";";
    res.set_content(page, "text/html");
  });
  // Counts every picture download. The checking runs must leave this at zero.
  server.Get(R"(/p/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++pictureRequests;
    res.set_content(picture, "image/jpeg");
  });
  // The server listens on a free port chosen here. The port number goes into every address the
  // script builds.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  // The process id in the name keeps concurrent runs from sharing a folder.
  const std::string work = fs::temp_directory_path().string() + "/rivadov_bench_watch_" + std::to_string(getpid());
  const std::string home = work + "/home/", pics = work + "/pics/";
  fs::create_directories(home + "script");
  fs::create_directories(pics);
  fs::create_directories(work + "/cfg");
  // Each input "wshop:N" lists shop N: its albums, and each album's pictures by address.
  std::ofstream(home + "script/wshop.txt")
      << "function onMatch(i) return i:find('^wshop:') end\n"
         "function onGetAlbums(i)\n"
         "  shop = i:match('wshop:(%d+)')\n"
         "  local page = star.gethtml('" << url << "/s/' .. shop .. '/list')\n"
         "  names = {}\n"
         "  for name in page:gmatch('album:(%w+)') do\n"
         "    names[#names + 1] = name\n"
         "    AddOneAlbum('', name, '" << url << "/s/' .. shop .. '/a/' .. name)\n"
         "  end\n"
         "end\n"
         "function onGetPhotos(n)\n"
         "  local page = star.gethtml('" << url << "/s/' .. shop .. '/a/' .. names[n])\n"
         "  for name in page:gmatch('(%w+);') do\n"
         "    AddOnePhoto('', name, '', '" << url << "/p/' .. shop .. '/' .. names[n] .. '/' .. name .. '.jpg')\n"
         "  end\n"
         "end\n";
  // The script keeps shop and names as Lua globals set by onGetAlbums, so onGetPhotos(n) needs
  // onGetAlbums to have run first in the same state; n indexes names from 1.
  std::ofstream(home + "script/script.xml") << "<script name=\"wshop\" desc=\"Watched shop\" ver=\"1\"/>\r\n";
  // XDG_CONFIG_HOME points the program's configuration into the work folder. no_proxy keeps
  // loopback requests away from any proxy set in the environment.
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + work + "/cfg", "no_proxy=127.0.0.1,localhost"};
  const std::vector<std::string> base = {cli, "--home", home, "--set", "minwidth=0", "--set", "minheight=0"};
  // Appends the subcommand to the shared options and runs it with the extra environment.
  auto command = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env);
  };

  // Each shop gets its own watch and its own folder pics/N. A failed add ends the bench with 1
  // before any run.
  for (int s = 1; s <= kShops; ++s) {
    if (command({"watch", "add", "wshop:" + std::to_string(s), "--dir", pics + std::to_string(s)}).status != 0) {
      std::fprintf(stderr, "bench_watch: watch add failed\n");
      return 1;
    }
  }
  // The first run stores every picture (not measured).
  Run first = command({"watch", "run"});
  std::printf("first run (stores %d pictures): %.1f s, status %d, %d picture requests\n", kShops * kAlbums * kPictures,
              first.seconds, first.status, pictureRequests.load());

  std::vector<double> watchTimes, listTimes;
  int requestsWhileChecking = 0, listRequests = 0;
  for (int r = 0; r < rounds; ++r) {
    // The listing alone, shop by shop, a process each (a list file would
    // download each line's albums after listing them).
    pictureRequests = 0;
    double listing = 0;
    int listStatus = 0;
    // Sums the 50 process times. listStatus keeps the largest exit code, so a positive code from
    // any shop shows.
    for (int s = 1; s <= kShops; ++s) {
      const Run one = command({"list", "--pictures", "wshop:" + std::to_string(s)});
      listing += one.seconds;
      listStatus = std::max(listStatus, one.status);
    }
    listTimes.push_back(listing);
    // Accumulates over all rounds, so the printed count is a total, not a per-round figure.
    listRequests += pictureRequests.load();
    pictureRequests = 0;
    const Run check = command({"watch", "run"});
    watchTimes.push_back(check.seconds);
    requestsWhileChecking += pictureRequests.load();
    // Failed statuses are only printed. The exit code below rests on requests and time alone.
    if (check.status != 0 || listStatus != 0)
      std::fprintf(stderr, "bench_watch: status watch %d, list %d\n", check.status, listStatus);
  }
  const double watch = Median(watchTimes), listing = Median(listTimes);
  const int pictures = kShops * kAlbums * kPictures;
  std::printf("listing alone, list --pictures of each shop (50 processes): %.2f s (%d picture requests)\n", listing,
              listRequests);
  std::printf("watch run of the 50 watches, nothing changed:               %.2f s (%.3f ms a picture)\n", watch,
              watch * 1000.0 / pictures);
  // Worked example: watch 6.0 s against listing 4.0 s gives a ratio of 1.50 and (2.0 × 1000) /
  // 50,000 = 0.040 ms a picture.
  std::printf("ratio watch / listing: %.2f; over the listing: %.3f ms a picture (budget 1 ms)\n", watch / listing,
              (watch - listing) * 1000.0 / pictures);
  std::printf("picture requests while checking: %d (must be 0)\n", requestsWhileChecking);

  server.stop();
  serving.join();
  fs::remove_all(work);
  // Passes when the check fetched no picture and took at most the listing time plus 1 ms a
  // picture. For example, a 4 s listing allows up to 4 + 50,000 × 0.001 = 54 s.
  return requestsWhileChecking == 0 && watch <= listing + pictures * 0.001 ? 0 : 1;
}
