// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A long download: rivadov-cli downloads 200 albums of 100 pictures each (20,000
// pictures of 4 KB) from a loopback server, after a tenth of that (20 albums,
// 2,000 pictures). Reports for both: the time, the time per picture, the peak
// memory of the process, how many pictures were stored against how many the
// albums hold, and the size of the log at the end. A flat memory figure, a
// steady time per picture and every picture stored are what a soak must show.
//
//   build/bench/bench_soak [path/to/rivadov-cli] [albums]     (default 200 albums)
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPicturesPerAlbum = 100;

struct Run {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

Run RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

size_t CountFiles(const std::string& folder) {
  size_t n = 0;
  for (auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = argc > 1 ? argv[1] : "build/src/cli/rivadov-cli";
  const int maxAlbums = argc > 2 ? std::max(2, std::atoi(argv[2])) : 200;
  // A JPEG's first bytes, then filling: only pictures are stored.
  const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(4092, 'p');
  httplib::Server server;
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  server.Get(R"(/a(\d+)/(\d+).jpg)",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(picture, "image/jpeg"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  char pattern[] = "/tmp/rivadov-bench-soak-XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::printf("%-28s %9s %14s %11s %16s %10s\n", "case", "seconds", "ms per picture", "peak memory", "stored/expected",
              "log bytes");
  for (int albums : {maxAlbums / 10, maxAlbums}) {
    const std::string home = work + "/home", pics = work + "/pics";
    fs::remove_all(home);
    fs::remove_all(pics);
    fs::create_directories(home + "/script");
    fs::create_directories(pics);
    // Album names are long, so the log (one line per album and per failure) is
    // exercised too.
    std::ofstream(home + "/script/soak.txt")
        << "function onMatch(i) return i == 'soak:shop' end\n"
           "function onGetAlbums()\n"
           "  for a = 1, " << albums << " do AddOneAlbum('', 'Album ' .. a .. ' " << std::string(200, 'n')
        << "', '" << base << "/album/' .. a, '', " << kPicturesPerAlbum << ") end\n"
           "end\n"
           "function onGetPhotos(n)\n"
           "  for i = 1, " << kPicturesPerAlbum << " do AddOnePhoto('', 'p' .. i, '', '" << base
        << "/a' .. n .. '/' .. i .. '.jpg') end\n"
           "end\n";
    std::ofstream(home + "/script/script.xml") << "<script name=\"soak\" desc=\"Soak\" ver=\"1\"/>\r\n";
    const Run r = RunProcess({cli, "--home", home, "--set", "savepath=" + pics, "--set", "minwidth=0", "--set",
                              "minheight=0", "--set", "maxalbum=0", "download", "soak:shop"},
                             {"XDG_CONFIG_HOME=" + work + "/cfg", "no_proxy=127.0.0.1,localhost"});
    const int expected = albums * kPicturesPerAlbum;
    const size_t stored = CountFiles(pics);
    std::error_code ec;
    const auto logBytes = fs::file_size(home + "/zizezidaz.txt", ec);
    const std::string label = std::to_string(albums) + " albums, " + std::to_string(expected) + " pictures";
    std::printf("%-28s %9.2f %14.3f %8ld KB %7zu/%-8d %10llu%s\n", label.c_str(), r.seconds,
                r.seconds * 1000.0 / expected, r.peakKb, stored, expected,
                static_cast<unsigned long long>(ec ? 0 : logBytes), r.status == 0 ? "" : "   (failed)");
    std::fflush(stdout);
  }
  server.stop();
  thread.join();
  fs::remove_all(work);
  return 0;
}
