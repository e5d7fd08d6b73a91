// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The page fetches of a listing that goes on after a kill: each is answered
// with what the run's first listing got (the same routine, method, address and
// body, in the order they came), so no request reaches the site again; a fetch
// the journal does not hold is made on the network and kept for next time.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "script/fetch_recording.h"

namespace rivadov {

class ResumeNetwork : public ScriptNetwork {
 public:
  // `recorded`: the answers kept so far; `live` fetches what they lack and
  // `store` keeps what it fetched.
  ResumeNetwork(std::vector<RecordedAnswer> recorded, ScriptNetwork& live, std::shared_ptr<AnswerStore> store);
  // The same with answers read from `recorded` only when a fetch is answered
  // with one (the run journal's are never all in memory); one that cannot be
  // read is fetched on the network instead.
  ResumeNetwork(std::unique_ptr<RecordedAnswerSource> recorded, ScriptNetwork& live,
                std::shared_ptr<AnswerStore> store);
  FetchAnswer Fetch(const FetchRequest& request) override;
  // Fetches answered from the journal, and made on the network.
  int Replayed() const;
  int Fetched() const;

 private:
  struct Entry {
    FetchRequest request;  // the key fields
    bool used = false;
  };
  std::unique_ptr<RecordedAnswerSource> source_;
  ScriptNetwork& live_;
  std::shared_ptr<AnswerStore> store_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  int replayed_ = 0, fetched_ = 0;
};

}  // namespace rivadov
