// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// rivadov-cli download against wget -i on the same pictures from a loopback
// server: 1,000 pictures of 20 KB and 50 of 2 MB in one album. Reports both
// times, their ratio, each program's peak memory and rivadov's processor time
// (user and system) per picture, with the default number of transfers at once
// and with one at a time. A run with twice the small pictures shows whether
// memory grows with the number of pictures. A last case counts the bytes the
// server sent for 20 large thumbnails that the size filter rejects by their
// headers; case 6 is the first case with the run journal out of the way (its
// file cannot be opened), which shows what keeping the journal costs.
//
//   build/bench/bench_download [path/to/rivadov-cli]
#include <httplib.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
  double cpuSeconds = 0;  // user + system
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
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A fresh program folder for each run unless `keepHome` (the folder, its
// history and settings stay from the run before, as for a user's later runs).
// With `noJournal` the run journal's file is a folder, so the program cannot
// open it and downloads without it (as with a damaged journal).
Run Rivadov(const std::string& cli, const std::string& work, const std::string& script, const std::string& pics,
            const std::vector<std::string>& settings = {}, bool keepHome = false, bool noJournal = false) {
  if (!keepHome) fs::remove_all(work + "/home");
  fs::remove_all(pics);
  fs::create_directories(work + "/home/script");
  if (noJournal) fs::create_directories(work + "/home/journal.db");
  fs::create_directories(pics);
  std::ofstream(work + "/home/script/bench.txt") << script;
  std::ofstream(work + "/home/script/script.xml") << "<script name=\"bench\" desc=\"Bench\" ver=\"1\"/>\r\n";
  std::vector<std::string> argv = {cli, "--home", work + "/home", "--set", "savepath=" + pics};
  for (const std::string& setting : settings) argv.insert(argv.end(), {"--set", setting});
  argv.insert(argv.end(), {"download", "bench:album"});
  return RunProcess(argv, {"XDG_CONFIG_HOME=" + work + "/cfg", "no_proxy=127.0.0.1,localhost"});
}

Run Wget(const std::string& urls, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  return RunProcess({"wget", "-q", "--no-proxy", "-i", urls, "-P", out}, {});
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(Crc32(type + data));
}

// A PNG header of width x height followed by a text chunk that makes the file
// `bytes` long: what a site's oversized thumbnail looks like to the size filter.
std::string BigThumbnail(int width, int height, size_t bytes) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  png += PngChunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
  const size_t fill = bytes > png.size() + 12 + 12 ? bytes - png.size() - 12 - 12 : 0;
  png += PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(fill > 8 ? fill - 8 : 0, 'c'));
  png += PngChunk("IEND", "");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli = argc > 1 ? argv[1] : "build/src/cli/rivadov-cli";
  // Optional: the number of runs per program and case (odd; default 5), and
  // which cases to run (their numbers, as in "16"; default all six).
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) | 1 : 5;
  const std::string only = argc > 3 ? argv[3] : "123456";
  // A JPEG's first bytes, then filling: only pictures are stored.
  const std::string jpeg("\xFF\xD8\xFF\xE0", 4);
  const std::string small = jpeg + std::string(20 * 1024 - 4, 's');
  const std::string large = jpeg + std::string(2 * 1024 * 1024 - 4, 'L');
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

  // Under $TMPDIR when set (a tmpfs there keeps the disk's write-back out of
  // the figures), else /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rivadov-bench-download-XXXXXX";
  const std::string work = mkdtemp(pattern.data());
  std::printf("%-34s %10s %12s\n", ("case (median of " + std::to_string(rounds) + ")").c_str(), "seconds",
              "peak memory");
  const struct {
    char number;
    int smallCount;
    const char* transfers;  // maxtransfers; null: the default
    bool keepHome;          // the program folder of an earlier run
    bool noJournal;         // the run journal cannot be opened: the download goes on without it
  } cases[] = {{'1', 1000, nullptr, false, false}, {'2', 1000, "1", false, false}, {'3', 2000, nullptr, false, false},
               {'4', 1000, nullptr, true, false}, {'6', 1000, nullptr, false, true}};
  for (const auto& c : cases) {
    if (only.find(c.number) == std::string::npos) continue;
    const int smallCount = c.smallCount;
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
    std::vector<std::string> settings = {"minwidth=0", "minheight=0"};
    if (c.transfers) settings.push_back(std::string("maxtransfers=") + c.transfers);
    // Five runs each, alternating, so that both meet the same machine load;
    // the medians are reported.
    std::vector<Run> rs, ws;
    if (c.keepHome) Rivadov(cli, work, script, work + "/pics", settings);  // its first run, not counted
    for (int round = 0; round < rounds; ++round) {
      ws.push_back(Wget(work + "/urls.txt", work + "/wget"));
      rs.push_back(Rivadov(cli, work, script, work + "/pics", settings, c.keepHome, c.noJournal));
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
    const std::string label = std::to_string(smallCount) + " x 20 KB + 50 x 2 MB, maxtransfers " +
                              (c.transfers ? c.transfers : "default") + (c.keepHome ? ", folder kept" : "") +
                              (c.noJournal ? ", no journal" : "");
    const int pictures = smallCount + largeCount;
    std::printf("%-34s\n", label.c_str());
    std::printf("  %-32s %10.2f %9ld KB   (exit %d, %zu files)\n", "rivadov-cli download", r.seconds, r.peakKb, r.status, stored);
    std::printf("  %-32s %10.2f %9ld KB   (exit %d)\n", "wget -i", w.seconds, w.peakKb, w.status);
    std::printf("  %-32s %10.2f\n", "ratio rivadov / wget", r.seconds / w.seconds);
    std::printf("  %-32s %10.3f ms a picture (wall %.3f ms)\n", "rivadov processor time", 1000 * r.cpuSeconds / pictures,
                1000 * r.seconds / pictures);
    std::printf("  %-32s %10.3f ms a picture (wall %.3f ms)\n", "wget processor time", 1000 * w.cpuSeconds / pictures,
                1000 * w.seconds / pictures);
  }

  // 20 large thumbnails: 120 x 90 pictures (by their PNG header) of 2 MB each,
  // with minwidth 200. Counted: the bytes the server handed to the socket.
  server.stop();
  thread.join();
  if (only.find('5') != std::string::npos) {
    const int count = 20;
    const std::string thumb = BigThumbnail(120, 90, 2 * 1024 * 1024);
    std::atomic<std::uint64_t> sent{0};
    // A server of its own with a small send buffer, so that what it counts as
    // sent is close to what the client read, not what the kernel buffered.
    httplib::Server thumbs;
    thumbs.set_socket_options([](int sock) {
      int yes = 1, buffer = 32 * 1024;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    });
    thumbs.Get(R"(/thumb/(\d+).png)", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(thumb.size(), "image/png", [&](size_t offset, size_t length, httplib::DataSink& sink) {
        const size_t n = std::min<size_t>(length, 16384);
        if (!sink.write(thumb.data() + offset, n)) return false;
        sent += n;
        return true;
      });
    });
    const int thumbPort = thumbs.bind_to_any_port("127.0.0.1");
    std::thread thumbThread([&] { thumbs.listen_after_bind(); });
    while (!thumbs.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string script =
        "function onMatch(i) return i == 'bench:album' end\n"
        "function onGetAlbums() AddOneAlbum('', 'Thumbs') end\n"
        "function onGetPhotos(n) for i = 1, " + std::to_string(count) + " do AddOnePhoto('', 't' .. i, '', "
        "'http://127.0.0.1:" + std::to_string(thumbPort) + "/thumb/' .. i .. '.png') end end\n";
    Run r = Rivadov(cli, work, script, work + "/pics", {"minwidth=200", "minheight=0"});
    size_t stored = 0;
    for (auto& e : fs::recursive_directory_iterator(work + "/pics")) stored += e.is_regular_file() ? 1 : 0;
    const double total = static_cast<double>(thumb.size()) * count;
    std::printf("%d thumbnails of 120 x 90, 2 MB each, minwidth 200\n", count);
    std::printf("  %-32s %10.2f %9ld KB   (exit %d, %zu files)\n", "rivadov-cli download", r.seconds, r.peakKb, r.status, stored);
    const double sentBytes = static_cast<double>(sent.load());
    std::printf("  %-32s %10.1f of %.1f MB (%.1f%% saved)\n", "bytes the server sent", sentBytes / 1048576.0,
                total / 1048576.0, 100.0 * (1 - sentBytes / total));
    thumbs.stop();
    thumbThread.join();
  }
  fs::remove_all(work);
  return 0;
}
