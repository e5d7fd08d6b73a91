// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the run journal costs a download of one album of 1,050 pictures, as the
// download job writes it: a new journal file, the run, the album, its pictures
// (names and targets), the end of every picture, the album's end and the
// run's, and the close. Reports the median of each part and of the whole.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run_journal.h"

using namespace rivadov;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  const int pictures = 1050;
  char pattern[] = "/tmp/rivadov-bench-journal-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  std::vector<double> times, parts[5];
  for (int r = 0; r < runs; ++r) {
    const std::string path = folder + "/journal" + std::to_string(r) + ".db";
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    RunJournal journal;
    if (!journal.Open(path)) return 1;
    const auto opened = Clock::now();
    JournalRun run;
    run.input = "http://127.0.0.1:8080/album";
    run.settings = {{"savepath", "/tmp/pics/"}, {"needno", "1"}};
    const std::int64_t id = journal.BeginRun(run);
    JournalAlbum album;
    album.number = 1;
    album.name = "Bench";
    album.address = "http://127.0.0.1:8080/album";
    journal.AddAlbum(id, album);
    journal.Flush();
    std::vector<JournalPicture> list;
    for (int k = 1; k <= pictures; ++k) {
      JournalPicture p;
      p.album = 1;
      p.number = k;
      p.name = "s" + std::to_string(k);
      p.url = "http://127.0.0.1:8080/pic/s" + std::to_string(k) + ".jpg";
      p.target = "/tmp/pics/1.Bench/" + std::to_string(k) + ".s" + std::to_string(k) + ".jpg";
      list.push_back(p);
    }
    const auto begun = Clock::now();
    journal.SetPictures(id, 1, "/tmp/pics/1.Bench/", list);
    journal.Flush();
    const auto listed = Clock::now();
    for (int k = 1; k <= pictures; ++k) journal.SetPictureState(id, 1, k, JournalState::kStored, {}, 20480);
    const auto ended = Clock::now();
    journal.EndAlbum(id, 1);
    journal.EndRun(id, "finished");
    journal.Flush();
    journal.Close();
    const auto closed = Clock::now();
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    parts[0].push_back(ms(start, opened));
    parts[1].push_back(ms(opened, begun));
    parts[2].push_back(ms(begun, listed));
    parts[3].push_back(ms(listed, ended));
    parts[4].push_back(ms(ended, closed));
    times.push_back(ms(start, closed));
  }
  fs::remove_all(folder);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("run journal of %d pictures (median of %d): %.1f ms, %.1f us a picture\n", pictures, runs, median(times),
              median(times) * 1000 / pictures);
  const char* names[] = {"new journal file opened", "run and album", "pictures and their names (committed)",
                         "every picture's end", "album's and run's end, close"};
  for (int i = 0; i < 5; ++i) std::printf("  %-38s %6.2f ms\n", names[i], median(parts[i]));
  return 0;
}
