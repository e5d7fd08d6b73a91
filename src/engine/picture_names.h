// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a download run, shared by the job's thread and the transfer
// workers: two pictures never end under one name, and a name a worker gives
// once a file is whole is on record before the file has it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "engine/download_naming.h"
#include "engine/picture_fetch.h"

namespace rivadov {

class Engine;

class SharedRunNames {
 public:
  // Puts a name given on a worker on record (the run journal): picture k of
  // the album `album` is to be stored as `name`.
  using Recorded = std::function<void(int album, int k, const std::string& name)>;

  SharedRunNames(Engine& engine, Recorded recorded) : engine_(engine), recorded_(std::move(recorded)) {}

  // Runs `use` on the run's names, with no other thread naming meanwhile.
  template <typename Use>
  decltype(auto) With(Use&& use) {
    std::lock_guard lock(mutex_);
    return use(names_);
  }

  // The name picture k of an album in `folder` takes when its bytes are of a
  // format its name does not say (on a transfer worker, once the file is
  // whole). `newFolder`: the folder was made just now for the album, so no
  // file in it is another's and the disk is not asked.
  FormatNaming ForFormat(const std::string& folder, bool newFolder, int album, int k);
  // What becomes of picture k's stored file when its name is another file's:
  // the same bytes stay and nothing is written; `own` (the file a stopped run
  // named for it, empty: none) is replaced; any other file is kept, and the
  // picture takes the next free name.
  TakenNaming ForTaken(const std::string& own, int album, int k);

 private:
  Engine& engine_;
  Recorded recorded_;
  std::mutex mutex_;
  RunNames names_;
};

}  // namespace rivadov
