// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The listing walk over a catalogue of 500 site scripts whose last one matches:
// every candidate gets a fresh state, runs its file and answers onMatch.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <memory>

#include "core/settings.h"
#include "engine/album_records.h"
#include "engine/engine.h"
#include "engine/listing_job.h"
#include "platform/files.h"
#include "script/chunk_cache.h"

namespace {

// With 500 scripts and only the last one matching, each walk tries all 500 candidates; the same
// count scales items processed below.
constexpr int kScripts = 500;

// A site script of about 200 lines; only `host` differs between scripts.
std::string SiteScript(const std::string& host) {
  // onMatch is a plain substring search, so only shop499.example occurs in the walk's input:
  // "shop" there is followed by "499.example".
  std::string s = "name_cn = '" + host + "'\n"
                  "function onMatch(input) return string.find(input, '" + host + "', 1, true) ~= nil end\n"
                  "function onGetAlbums(input) AddOneAlbum('', 'album of ' .. input, input, '', 1) end\n";
  // 28 helpers of 7 lines plus the 3 lines above come to about 200 lines; the helpers are never
  // called, so running the file only defines them.
  for (int i = 0; i < 28; ++i)
    s += "local function helper" + std::to_string(i) + "(page, pos)\n"
         "  local a, b = string.find(page, '<div class=\"album\" data%-id=\"(%d+)\"', pos)\n"
         "  if not a then return nil end\n"
         "  local name = string.match(page, 'title=\"([^\"]*)\"', b)\n"
         "  local count = tonumber(string.match(page, 'count=\"(%d+)\"', b) or '0')\n"
         "  return { name = star.unescapexml(name or ''), count = count, next = b + 1 }\n"
         "end\n";
  return s;
}

// Writes the script folder and its script.xml list once, then makes the engine over that folder.
struct Catalogue {
  std::string folder;
  std::unique_ptr<rivadov::Engine> engine;
  Catalogue() {
    char pattern[] = "/tmp/rivadov-walk-XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    std::filesystem::create_directories(folder + "script");
    std::ofstream xml(folder + "script/script.xml", std::ios::binary);
    for (int i = 0; i < kScripts; ++i) {
      std::string name = "site" + std::to_string(i);
      std::ofstream(folder + "script/" + name + ".txt", std::ios::binary) << SiteScript("shop" + std::to_string(i) + ".example");
      xml << "<script name=\"" << name << "\" desc=\"\" ver=\"1\"/>\r\n";
    }
    setenv("XDG_CONFIG_HOME", (folder + "cfg").c_str(), 1);
    engine = std::make_unique<rivadov::Engine>(rivadov::AppOptions{folder, {}});
    engine->Config().Load();
  }
  // The engine is released before its folder is removed.
  ~Catalogue() {
    engine.reset();
    std::filesystem::remove_all(folder);
  }
};

void Walk(benchmark::State& state, bool keepCompiled) {
  // Static, so the catalogue is built on the first call and both benchmarks share it.
  static Catalogue catalogue;
  rivadov::Engine& engine = *catalogue.engine;
  rivadov::Settings& config = engine.Config();
  const std::string input = "http://shop" + std::to_string(kScripts - 1) + ".example/album";
  for (auto _ : state) {
    state.PauseTiming();
    config.catalogue.Load(config.scriptFolder.Get());  // the matching script back at the end
    // Clearing the chunk cache makes every candidate compile its file again; the Again benchmark
    // keeps compiled chunks and so measures reuse.
    if (!keepCompiled) engine.Scripts().Chunks().Clear();
    state.ResumeTiming();
    rivadov::ListAlbums(engine, input, false);
    // Exactly one album means only the last script matched and listed.
    if (engine.Albums().Size() != 1) state.SkipWithError("the last script did not list its album");
  }
  // Time per candidate = the walk's time / 500; items_per_second counts candidates.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScripts);
}
void BM_CatalogueWalk_FirstAfterStart(benchmark::State& state) { Walk(state, false); }
void BM_CatalogueWalk_Again(benchmark::State& state) { Walk(state, true); }
// Fixed iteration counts keep the slower uncached walk short.
BENCHMARK(BM_CatalogueWalk_FirstAfterStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueWalk_Again)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
