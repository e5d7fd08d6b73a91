// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The generic script lists a gallery of 1,000 pictures in 20 albums from a
// loopback server that answers every request after 20 ms (a start page whose
// thumbnails lead to the album pages, each album page 50 thumbnails linking
// to their originals). In the same run, the pages the listing asked for are
// fetched again without any script: one after another, and at the per-host
// limit (maxtransfers, 4 at once, each thread keeping its connection), and the
// listing's time is compared with both.
//
//   build/bench/bench_listing [RUNS [DELAY_MS]]   # default 5 runs, 20 ms; medians are reported
#include <httplib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/net_routines.h"
#include "engine/album_records.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/listing_job.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAlbums = 20;
constexpr int kPicturesPerAlbum = 50;
std::chrono::milliseconds kAnswerDelay(20);  // the second argument changes it

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time of the whole process so far (user and system).
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string StartPage() {
  std::string page = "<!DOCTYPE html><html><head><title>Bench photos</title></head><body><h1>Bench photos</h1><ul>\n";
  for (int a = 1; a <= kAlbums; ++a)
    page += "<li><a href=\"album-" + std::to_string(a) + ".html\"><img src=\"thumbs/" + std::to_string(a) +
            "/photo-" + std::to_string(a) + "-1.jpg\" width=\"150\" height=\"113\" alt=\"\"><h3>Album " + std::to_string(a) + "</h3></a></li>\n";
  return page + "</ul></body></html>\n";
}

std::string AlbumPage(int a) {
  const std::string n = std::to_string(a);
  std::string page = "<!DOCTYPE html><html><head><title>Album " + n + " - Bench photos</title></head><body><h1>Album " +
                     n + "</h1><nav><a href=\"index.html\">Home</a></nav><ul>\n";
  for (int k = 1; k <= kPicturesPerAlbum; ++k) {
    const std::string file = "photo-" + n + "-" + std::to_string(k) + ".jpg";
    page += "<li><a href=\"photos/" + n + "/" + file + "\"><img src=\"thumbs/" + n + "/" + file +
            "\" width=\"150\" height=\"113\" alt=\"" + file + "\"></a></li>\n";
  }
  return page + "</ul></body></html>\n";
}

// Fetches every address with `atOnce` threads taking the next one in turn
// (each thread keeps its own connection, as the program's do).
double FetchAll(const std::vector<std::string>& urls, int atOnce) {
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < atOnce; ++t)
    threads.emplace_back([&] {
      for (size_t i = next++; i < urls.size(); i = next++) {
        std::string body;
        if (!rivadov::FetchPage(urls[i], body, rivadov::FetchControl{})) ++failed;
      }
    });
  for (std::thread& thread : threads) thread.join();
  const double seconds = Seconds(Clock::now() - start);
  if (failed > 0) std::fprintf(stderr, "bench_listing: %d pages of the baseline failed\n", failed.load());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (argc > 2) kAnswerDelay = std::chrono::milliseconds(std::max(0, std::atoi(argv[2])));
  ::setenv("no_proxy", "127.0.0.1", 1);

  std::mutex askedMutex;
  std::vector<std::string> asked;  // the paths of the run under way
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  auto delayed = [&](const httplib::Request& req) {
    {
      std::lock_guard lock(askedMutex);
      asked.push_back(req.path);
    }
    std::this_thread::sleep_for(kAnswerDelay);
  };
  const std::string start = StartPage();
  server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    delayed(req);
    res.set_content(start, "text/html; charset=utf-8");
  });
  server.Get("/index.html", [&](const httplib::Request& req, httplib::Response& res) {
    delayed(req);
    res.set_content(start, "text/html; charset=utf-8");
  });
  server.Get(R"(/album-(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
    delayed(req);
    res.set_content(AlbumPage(std::stoi(req.matches[1])), "text/html; charset=utf-8");
  });
  // Pictures (the listing needs none of them: the links name the originals).
  server.Get(R"(/(photos|thumbs)/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    delayed(req);
    res.set_content(std::string("\xFF\xD8\xFF\xD9", 4), "image/jpeg");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  // A program folder with the shipped generic script.
  char pattern[] = "/tmp/rivadov-listing-XXXXXX";
  const std::string folder = std::string(mkdtemp(pattern)) + "/";
  std::filesystem::create_directories(folder + "script");
  std::filesystem::copy_file(RIVADOV_SOURCE_DIR "/scripts/all.txt", folder + "script/all.txt");
  std::filesystem::copy_file(RIVADOV_SOURCE_DIR "/scripts/script.xml", folder + "script/script.xml");
  ::setenv("XDG_CONFIG_HOME", (folder + "cfg").c_str(), 1);
  auto engine = std::make_unique<rivadov::Engine>(rivadov::AppOptions{folder, {}});
  engine->Config().Load();
  engine->Config().catalogue.Load(engine->Config().scriptFolder.Get());
  // As `rivadov-cli list` lists: no run is kept in the journal.
  engine->RunHandOff().KeepNoRuns();
  const int limit = engine->Config().TransfersAtOnce();

  std::vector<double> listing, listingCpu, oneByOne, atLimit;
  size_t pages = 0;
  bool whole = true;
  for (int run = 0; run < runs; ++run) {
    {
      std::lock_guard lock(askedMutex);
      asked.clear();
    }
    const Clock::time_point t0 = Clock::now();
    const double cpu0 = ProcessorSeconds();
    rivadov::ListAlbums(*engine, base + "/", false);
    listing.push_back(Seconds(Clock::now() - t0));
    listingCpu.push_back(ProcessorSeconds() - cpu0);
    int pictures = 0;
    const std::vector<rivadov::AlbumPtr> albums = engine->Albums().Snapshot();
    for (const rivadov::AlbumPtr& album : albums) pictures += std::max(0, album->photoCount);
    if (albums.size() != static_cast<size_t>(kAlbums) || pictures != kAlbums * kPicturesPerAlbum) {
      std::fprintf(stderr, "bench_listing: listed %zu albums of %d pictures, not %d of %d\n", albums.size(), pictures,
                   kAlbums, kAlbums * kPicturesPerAlbum);
      whole = false;
    }
    std::vector<std::string> urls;
    {
      std::lock_guard lock(askedMutex);
      for (const std::string& path : asked) urls.push_back(base + path);
    }
    pages = urls.size();
    oneByOne.push_back(FetchAll(urls, 1));
    atLimit.push_back(FetchAll(urls, limit));
  }
  server.stop();
  serving.join();
  engine.reset();
  std::filesystem::remove_all(folder);

  const double l = Median(listing), a = Median(oneByOne), b = Median(atLimit);
  std::printf("gallery: %d albums of %d pictures, answers after %lld ms, %d runs (medians)\n", kAlbums,
              kPicturesPerAlbum, static_cast<long long>(kAnswerDelay.count()), runs);
  std::printf("pages the listing fetched:                    %zu\n", pages);
  std::printf("listing (generic script, rivadov::ListAlbums): %.3f s\n", l);
  std::printf("  processor time in it (script, server):      %.3f s\n", Median(listingCpu));
  std::printf("its pages one after another:                  %.3f s\n", a);
  std::printf("its pages at the per-host limit (%d at once):  %.3f s\n", limit, b);
  std::printf("ratio listing / pages at the per-host limit:  %.2f (target at most 2)\n", l / b);
  std::printf("ratio listing / pages one after another:      %.2f\n", l / a);
  return whole ? 0 : 1;
}
