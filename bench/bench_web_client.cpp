// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The web client against a loopback server, in one run:
//   1. memory: what the page fetch costs for a 100 MB body, with and without a
//      Content-Length (peak resident memory above the level before the fetch);
//   2. speed: 2,000 small pages fetched one after another with star.gethtml
//      (one Lua state, connections kept open) and with the curl command-line
//      tool in a loop of the same length (a process per page), and the ratio.
//
//   build/bench/bench_web_client [pages]
#include <httplib.h>
#include <lua.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <filesystem>

#include "core/app_context.h"
#include "core/net_routines.h"
#include "platform/files.h"
#include "platform/web_client.h"
#include "script/script_host.h"

// Passed to posix_spawnp so that curl inherits this process's environment, including the no_proxy
// set in main.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Returns the VmHWM value in KiB, the peak resident size. The rfind at 0 is a prefix test, and
// strtol skips the spaces after the 6-character label. Returns -1 when the line is absent.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}
// Same as above for VmRSS, the current resident size in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}
// Sets the peak back to the current resident size (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One process per page. curl writes the body to /dev/null and --noproxy "*" bypasses any proxy.
// The result is true only when the spawn succeeds and curl exits with 0.
bool RunCurl(const std::string& url) {
  const char* argv[] = {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", url.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
  ::setenv("no_proxy", "127.0.0.1", 1);
  // 100,000,000 bytes, decimal. The figures printed below are in units of 1,048,576 bytes.
  const std::size_t bigSize = 100u * 1000 * 1000;
  // 12 + 1,000 + 14 = 1,026 bytes per page.
  const std::string page = "<html><body>" + std::string(1000, 'p') + "</body></html>";

  httplib::Server server;
  server.set_tcp_nodelay(true);
  // A very high keep-alive limit lets one kept-open connection serve every page that star.gethtml
  // fetches.
  server.set_keep_alive_max_count(1000000);
  server.Get(R"(/page/\d+)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
  // Sends at most 256 KiB per call; offset is not needed because every block holds the same byte.
  // Worked example: 100,000,000 bytes take 381 full blocks (99,876,864 bytes) and then 123,136
  // bytes, trimmed by the length.
  auto provide = [](size_t offset, size_t length, httplib::DataSink& sink) {
    static const std::string block(256 * 1024, 'b');
    sink.write(block.data(), std::min(length, block.size()));
    (void)offset;
    return true;
  };
  server.Get("/big-chunked", [&](const httplib::Request&, httplib::Response& res) {
    // offset counts the bytes already sent. Once it reaches bigSize, done() ends the chunked body;
    // before that, passing the remaining length keeps the last chunk from going past bigSize.
    res.set_chunked_content_provider("text/html", [&, provide](size_t offset, httplib::DataSink& sink) {
      if (offset >= bigSize) {
        sink.done();
        return true;
      }
      return provide(offset, bigSize - offset, sink);
    });
  });
  // The body is given with its length, so the answer carries a Content-Length.
  server.Get("/big-known", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(bigSize, "text/html", provide);
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serverThread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  std::printf("page fetch of a 100 MB body (peak resident memory above the level before):\n");
  for (const char* path : {"/big-chunked", "/big-known"}) {
    std::string body;
    // The reset must come before the baseline is read, so that the peak reflects only this fetch.
    ResetPeak();
    const long before = ResidentKiB();
    auto start = Clock::now();
    // body holds the whole answer afterwards, so the peak includes the body itself. A ratio near
    // 1.0 means little was held beyond it.
    bool ok = rivadov::FetchPage(base + path, body);
    const double took = Seconds(Clock::now() - start);
    const long peak = PeakResidentKiB();
    // Values are in KiB. Dividing by 1024 gives MB; multiplying by 1024 and dividing by the body
    // bytes gives the ratio. For example, +200,000 KiB is 195.3 MB and 2.05 x the body.
    std::printf("  %-13s ok=%d  %zu bytes  %.2f s  peak +%.1f MB (%.2f x the body)\n", path, ok, body.size(), took,
                (peak - before) / 1024.0, (peak - before) * 1024.0 / static_cast<double>(body.size()));
  }

  // The program the script's fetches belong to, in a folder of its own.
  char pattern[] = "/tmp/rivadov-bench-home-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, giving a fresh folder for the program's files.
  const std::string folder = std::string(mkdtemp(pattern)) + "/";
  rivadov::AppContext app(rivadov::AppOptions{folder, folder + "settings.ini"});
  rivadov::ScriptHost host(app);
  host.OpenSiteScript(std::nullopt);
  lua_State* L = host.State();
  // The Lua loop below builds its addresses from this global.
  lua_pushstring(L, base.c_str());
  lua_setglobal(L, "base");
  // Counts the pages whose body is not empty. n is left on the stack top, read below and then
  // popped.
  const std::string loop = "local n = 0\n"
                           "for i = 1, " + std::to_string(pages) + " do\n"
                           "  if #star.gethtml(base .. '/page/' .. i) > 0 then n = n + 1 end\n"
                           "end\n"
                           "return n\n";
  auto start = Clock::now();
  // On an error, luaL_dostring leaves the message on the stack top.
  if (luaL_dostring(L, loop.c_str()) != 0) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    return 1;
  }
  const double gethtmlSeconds = Seconds(Clock::now() - start);
  const int gethtmlOk = static_cast<int>(lua_tonumber(L, -1));
  lua_pop(L, 1);

  start = Clock::now();
  int curlOk = 0;
  for (int i = 1; i <= pages; ++i) curlOk += RunCurl(base + "/page/" + std::to_string(i)) ? 1 : 0;
  const double curlSeconds = Seconds(Clock::now() - start);

  std::printf("%d small pages, one after another:\n", pages);
  std::printf("  star.gethtml  %.3f s  (%.1f us per page, %d ok)\n", gethtmlSeconds, gethtmlSeconds * 1e6 / pages, gethtmlOk);
  std::printf("  curl command  %.3f s  (%.1f us per page, %d ok)\n", curlSeconds, curlSeconds * 1e6 / pages, curlOk);
  // The goal is only printed; the exit code is 0 whatever the ratio.
  std::printf("  ratio (curl / gethtml): %.1f x  (goal: at least 5 x)\n", curlSeconds / gethtmlSeconds);

  // Closes the connections star.gethtml kept open on this thread, before the server stops.
  rivadov::web::CloseThreadConnections();
  server.stop();
  serverThread.join();
  std::filesystem::remove_all(folder);
  return 0;
}
