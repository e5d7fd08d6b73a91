// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/resume_network.h"

#include <utility>

namespace rivadov {

ResumeNetwork::ResumeNetwork(std::vector<RecordedAnswer> recorded, ScriptNetwork& live,
                             std::shared_ptr<AnswerStore> store)
    : live_(live), store_(std::move(store)) {
  entries_.reserve(recorded.size());
  for (RecordedAnswer& r : recorded) entries_.push_back({std::move(r), false});
}

FetchAnswer ResumeNetwork::Fetch(const FetchRequest& request) {
  {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
      if (e.used || !e.recorded.request.SameKey(request)) continue;
      e.used = true;
      ++replayed_;
      // Cookies the site set then (a session's among them, which died with the
      // killed process) go into the jar again, as the live answer put them.
      StoreReplayedCookies(e.recorded.request, e.recorded.answer.cookiesSet);
      return e.recorded.answer;
    }
  }
  FetchAnswer answer = live_.Fetch(request);
  // Kept for the next resume, unless the fetch was abandoned by a stop.
  if (store_ && !answer.abandoned) store_->Add(request, answer);
  std::lock_guard lock(mutex_);
  ++fetched_;
  return answer;
}

int ResumeNetwork::Replayed() const {
  std::lock_guard lock(mutex_);
  return replayed_;
}

int ResumeNetwork::Fetched() const {
  std::lock_guard lock(mutex_);
  return fetched_;
}

}  // namespace rivadov
