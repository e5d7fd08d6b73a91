// rivadov-cli download against wget -i on the same pictures from a loopback
// server: 1,000 pictures of 20 KB and 50 of 2 MB in one album. Reports both
// times, their ratio and each program's peak memory. A second run with twice
// the small pictures shows whether memory grows with the number of pictures.
//
//   build/bench/bench_download [path/to/rivadov-cli]
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

Run Rivadov(const std::string& cli, const std::string& work, const std::string& script, const std::string& pics) {
  fs::remove_all(work + "/home");
  fs::remove_all(pics);
  fs::create_directories(work + "/home/script");
  fs::create_directories(pics);
  std::ofstream(work + "/home/script/bench.txt") << script;
  std::ofstream(work + "/home/script/script.xml") << "<script name=\"bench\" desc=\"Bench\" ver=\"1\"/>\r\n";
  return RunProcess({cli, "--home", work + "/home", "--set", "savepath=" + pics, "--set", "minwidth=0", "--set",
                     "minheight=0", "download", "bench:album"},
                    {"XDG_CONFIG_HOME=" + work + "/cfg", "no_proxy=127.0.0.1,localhost"});
}

Run Wget(const std::string& urls, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  return RunProcess({"wget", "-q", "--no-proxy", "-i", urls, "-P", out}, {});
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli = argc > 1 ? argv[1] : "build/src/cli/rivadov-cli";
  const std::string small(20 * 1024, 's');
  const std::string large(2 * 1024 * 1024, 'L');
  httplib::Server server;
  // Without TCP_NODELAY the server waits for delayed acknowledgements and every
  // small picture costs tens of milliseconds, for both programs alike.
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  server.Get(R"(/small/(\d+).jpg)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(small, "image/jpeg"); });
  server.Get(R"(/large/(\d+).jpg)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(large, "image/jpeg"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  char pattern[] = "/tmp/rivadov-bench-download-XXXXXX";
  const std::string work = mkdtemp(pattern);
  std::printf("%-34s %10s %12s\n", "case (median of 5)", "seconds", "peak memory");
  for (int smallCount : {1000, 2000}) {
    const int largeCount = 50;
    std::string urls;
    for (int i = 1; i <= smallCount; ++i) urls += base + "/small/" + std::to_string(i) + ".jpg\n";
    for (int i = 1; i <= largeCount; ++i) urls += base + "/large/" + std::to_string(i) + ".jpg\n";
    std::ofstream(work + "/urls.txt") << urls;
    const std::string script =
        "function onMatch(i) return i == 'bench:album' end\n"
        "function onGetAlbums() AddOneAlbum('', 'Bench', '', '', " + std::to_string(smallCount + largeCount) + ") end\n"
        "function onGetPhotos(n)\n"
        "  for i = 1, " + std::to_string(smallCount) + " do AddOnePhoto('', 's' .. i, '', '" + base + "/small/' .. i .. '.jpg') end\n"
        "  for i = 1, " + std::to_string(largeCount) + " do AddOnePhoto('', 'l' .. i, '', '" + base + "/large/' .. i .. '.jpg') end\n"
        "end\n";
    // Five runs each, alternating, so that both meet the same machine load;
    // the medians are reported.
    std::vector<Run> rs, ws;
    for (int round = 0; round < 5; ++round) {
      ws.push_back(Wget(work + "/urls.txt", work + "/wget"));
      rs.push_back(Rivadov(cli, work, script, work + "/pics"));
    }
    auto median = [](std::vector<Run> runs) {
      std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
      return runs[runs.size() / 2];
    };
    Run w = median(ws);
    Run r = median(rs);
    for (const Run& one : rs) r.peakKb = std::max(r.peakKb, one.peakKb);
    for (const Run& one : ws) w.peakKb = std::max(w.peakKb, one.peakKb);
    size_t stored = 0;
    for (auto& e : fs::recursive_directory_iterator(work + "/pics")) stored += e.is_regular_file() ? 1 : 0;
    const std::string label = std::to_string(smallCount) + " x 20 KB + 50 x 2 MB";
    std::printf("%-34s\n", label.c_str());
    std::printf("  %-32s %10.2f %9ld KB   (exit %d, %zu files)\n", "rivadov-cli download", r.seconds, r.peakKb, r.status, stored);
    std::printf("  %-32s %10.2f %9ld KB   (exit %d)\n", "wget -i", w.seconds, w.peakKb, w.status);
    std::printf("  %-32s %10.2f\n", "ratio rivadov / wget", r.seconds / w.seconds);
  }
  server.stop();
  thread.join();
  fs::remove_all(work);
  return 0;
}
