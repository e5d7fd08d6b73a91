// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The run journal as a damaged or hand-edited file (the input is the bytes of
// journal.db; the seeds are journals the program wrote, some edited): it is
// opened or refused without a crash; every run, album, picture and answer it
// holds reads back, each answer within the page cap; a run taken up again
// names a plain script name and a picture folder that is neither "/" nor the
// program folder; and every first step a resume takes with a listed picture
// that looks at its file does so only inside the picture folder. Writes to
// the damaged file (a picture's end, an album's end, pruning, forgetting)
// fail cleanly or succeed, and no file outside the journal changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/net_routines.h"
#include "engine/download_naming.h"
#include "engine/run_journal.h"
#include "engine/run_resume.h"
#include "fuzz_support.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace rivadov;

struct Scratch {
  std::string home, scripts, pictures, outside, sentinel;
};

// The picture folder the seeds name: a fixed path (the scratch folder's name
// changes from run to run), left in place, empty.
constexpr char kSeedPictures[] = "/tmp/rivadov-fuzz-pics/";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const Scratch& Folders() {
  static const Scratch* scratch = [] {
    auto* s = new Scratch;
    const std::string root = fuzz::ScratchFolder();
    s->home = root + "home/";
    s->scripts = s->home + "script/";
    s->pictures = root + "pics/";
    s->outside = root + "outside/";
    s->sentinel = s->outside + "precious.png";
    for (const std::string& folder : {s->scripts, s->pictures, s->outside}) fs::create_directories(folder);
    std::error_code ec;
    fs::create_directories(kSeedPictures, ec);
    const std::string script = "function onMatch(i) return false end\n";
    fuzz::WriteWholeFile(s->scripts + "shop.txt", reinterpret_cast<const uint8_t*>(script.data()), script.size());
    const std::string precious = "not to be touched";
    fuzz::WriteWholeFile(s->sentinel, reinterpret_cast<const uint8_t*>(precious.data()), precious.size());
    return s;
  }();
  return *scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = Folders();
  const std::string path = JournalPath(s.home);
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    std::error_code ec;
    fs::remove(path + side, ec);
  }
  fuzz::WriteWholeFile(path, data, size);
  {
    RunJournal journal;
    if (!journal.Open(path)) return 0;
    for (const JournalRunSummary& summary : journal.Runs()) {
      const std::int64_t id = summary.run.id;
      const std::optional<JournalRun> run = journal.LoadRun(id);
      if (!run) continue;
      (void)RunPrunedAfter(*run, 30);
      std::string folder = s.pictures;
      if (!RunTakeUpProblem(s.scripts, s.pictures, s.home, *run)) {
        // Taken up: a plain script name of the script folder, and a folder
        // that is neither "/" nor the program folder.
        FUZZ_CHECK(run->script.empty() || IsPlainScriptName(run->script));
        FUZZ_CHECK(run->script.find('/') == std::string::npos);
        auto kept = run->settings.find("savepath");
        if (kept != run->settings.end()) folder = WithTrailingSeparator(kept->second);
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        FUZZ_CHECK(!ec);
        FUZZ_CHECK(real != fs::path("/"));
        FUZZ_CHECK(real != fs::canonical(s.home, ec));
      }
      for (const JournalAlbum& album : journal.Albums(id)) {
        (void)journal.PicturesListedBefore(album.address, id);
        for (const JournalPicture& p : journal.Pictures(id, album.number)) {
          const RecordedPictureStep step = StepForRecordedPicture(p, folder);
          // A step that looks at, adopts, filters or writes the file does so inside.
          if (step == RecordedPictureStep::kCheckStored || step == RecordedPictureStep::kAdoptOrFetch ||
              (step == RecordedPictureStep::kFetch && !p.target.empty()))
            FUZZ_CHECK(IsPathInside(folder, p.target));
          if (step == RecordedPictureStep::kRefuse) FUZZ_CHECK(!IsPathInside(folder, p.target));
        }
        journal.SetPictureState(id, album.number, 1, JournalState::kFailed, "failed", 0);
        journal.EndAlbum(id, album.number);
      }
      for (const RecordedAnswer& answer : journal.Answers(id)) FUZZ_CHECK(answer.answer.body.size() <= kMaxPageBytes);
      std::unique_ptr<RecordedAnswerSource> source = journal.AnswerSource(id);
      const std::vector<FetchRequest> requests = source->Requests();
      for (size_t i = 0; i < requests.size() && i < 64; ++i)
        if (std::optional<FetchAnswer> answer = source->Answer(i)) FUZZ_CHECK(answer->body.size() <= kMaxPageBytes);
      journal.Touch(id);
    }
    (void)journal.NewestUnfinished();
    journal.Prune(30);
    if (const std::int64_t newest = journal.NewestUnfinished()) journal.Forget(newest);
    journal.Flush();
  }
  FUZZ_CHECK(ReadAll(s.sentinel) == "not to be touched");
  return 0;
}
