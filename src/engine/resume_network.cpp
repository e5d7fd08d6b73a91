// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/resume_network.h"

#include <utility>

namespace rivadov {
namespace {

// Answers held in memory (a recording read whole).
class VectorAnswerSource : public RecordedAnswerSource {
 public:
  explicit VectorAnswerSource(std::vector<RecordedAnswer> answers) : answers_(std::move(answers)) {}
  std::vector<FetchRequest> Requests() override {
    std::vector<FetchRequest> requests;
    requests.reserve(answers_.size());
    for (const RecordedAnswer& r : answers_) requests.push_back(r.request);
    return requests;
  }
  std::optional<FetchAnswer> Answer(size_t index) override {
    if (index >= answers_.size()) return std::nullopt;
    return answers_[index].answer;
  }

 private:
  std::vector<RecordedAnswer> answers_;
};

}  // namespace

ResumeNetwork::ResumeNetwork(std::vector<RecordedAnswer> recorded, ScriptNetwork& live,
                             std::shared_ptr<AnswerStore> store)
    : ResumeNetwork(std::make_unique<VectorAnswerSource>(std::move(recorded)), live, std::move(store)) {}

ResumeNetwork::ResumeNetwork(std::unique_ptr<RecordedAnswerSource> recorded, ScriptNetwork& live,
                             std::shared_ptr<AnswerStore> store)
    : source_(std::move(recorded)), live_(live), store_(std::move(store)) {
  if (!source_) return;
  std::vector<FetchRequest> requests = source_->Requests();
  entries_.reserve(requests.size());
  for (FetchRequest& r : requests) entries_.push_back({std::move(r), false});
}

FetchAnswer ResumeNetwork::Fetch(const FetchRequest& request) {
  std::optional<size_t> found;
  {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.used || !e.request.SameKey(request)) continue;
      e.used = true;
      found = i;
      break;
    }
  }
  // Read only now, one answer at a time.
  if (found)
    if (std::optional<FetchAnswer> answer = source_->Answer(*found)) {
      {
        std::lock_guard lock(mutex_);
        ++replayed_;
      }
      // Cookies the site set then (a session's among them, which died with the
      // killed process) go into the jar again, as the live answer put them.
      StoreReplayedCookies(request, answer->cookiesSet);
      return std::move(*answer);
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
