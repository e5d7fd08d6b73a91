// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of trying one candidate script: a fresh state with every library and host
// function, the script file loaded and run, and its onMatch called. The listing
// job pays this once per catalogue entry until one matches.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "platform/files.h"
#include "script/chunk_cache.h"
#include "script/script_host.h"

namespace {

// A site script of 200 lines in the usual shape: a match on the address, page
// parsing helpers, album and photo functions that are not called here.
std::string MakeSiteScript() {
  std::string s =
      "name_cn = 'Bench shop'\n"
      "local hosts = { 'shop.example.com', 'm.shop.example.com', 'img.shop.example.com' }\n"
      "local function hostOf(url) return string.match(url, '^https?://([^/]+)') end\n"
      "function onMatch(input, params, ver)\n"
      "  local h = hostOf(input)\n"
      "  if not h then return false end\n"
      "  for _, known in ipairs(hosts) do if h == known then return true end end\n"
      "  return false\n"
      "end\n";
  int line = 9;
  int helper = 0;
  while (line < 190) {
    s += "local function helper" + std::to_string(helper) + "(page, pos)\n"
         "  local a, b = string.find(page, '<div class=\"album\" data%-id=\"(%d+)\"', pos)\n"
         "  if not a then return nil end\n"
         "  local name = string.match(page, 'title=\"([^\"]*)\"', b)\n"
         "  local count = tonumber(string.match(page, 'count=\"(%d+)\"', b) or '0')\n"
         "  return { name = star.unescapexml(name or ''), count = count, next = b + 1 }\n"
         "end\n";
    line += 7;
    ++helper;
  }
  s += "function onGetAlbums(input, params, code)\n"
       "  local page = star.gethtml and star.gethtml(input) or ''\n"
       "  local pos = 1\n"
       "  while true do local r = helper0(page, pos) if not r then break end pos = r.next end\n"
       "end\n"
       "function onGetPhotos(n)\n"
       "end\n";
  while (line < 200) {
    s += "-- padding\n";
    ++line;
  }
  return s;
}

// An engine in a program folder of its own: its script host has the program's
// globals, as the listing walk pays them.
struct BenchEngine {
  std::string folder;
  std::unique_ptr<rivadov::Engine> engine;
  BenchEngine() {
    char pattern[] = "/tmp/rivadov-bench-home-XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    engine = std::make_unique<rivadov::Engine>(rivadov::AppOptions{folder, folder + "settings.ini"});
  }
  ~BenchEngine() {
    engine.reset();
    std::filesystem::remove_all(folder);
  }
};

std::string WriteScript() {
  char path[] = "/tmp/rivadov-bench-XXXXXX";
  int fd = mkstemp(path);
  std::string script = MakeSiteScript();
  if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) std::abort();
  close(fd);
  return path;
}

// range(0): whether the input matches; range(1): whether the compiled form of
// the file is kept between tries (1, the normal case) or the file is parsed
// every time (0, the first walk after start).
void BM_CandidateScript(benchmark::State& state) {
  const std::string path = WriteScript();
  BenchEngine bench;
  rivadov::ScriptHost& host = bench.engine->Scripts();
  const bool matches = state.range(0) != 0;
  const bool cached = state.range(1) != 0;
  const std::string input = matches ? "https://shop.example.com/album/1" : "https://other.example.org/x";
  for (auto _ : state) {
    if (!cached) host.Chunks().Clear();
    host.OpenSiteScript(path);
    bool m = host.CallMatch(input, "");
    if (m != matches) state.SkipWithError("unexpected match result");
    benchmark::DoNotOptimize(m);
  }
  state.SetLabel(std::string(matches ? "matching" : "non-matching") + (cached ? ", compiled form kept" : ", parsed each time"));
  std::remove(path.c_str());
}
BENCHMARK(BM_CandidateScript)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMicrosecond);

// The parts of the cost: a state with libraries and host functions only.
void BM_FreshStateOnly(benchmark::State& state) {
  BenchEngine bench;
  rivadov::ScriptHost& host = bench.engine->Scripts();
  for (auto _ : state) host.OpenSiteScript(std::nullopt);
}
BENCHMARK(BM_FreshStateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
