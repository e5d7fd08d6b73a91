// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/fetch_recording.h"

#include "core/app_context.h"
#include "platform/set_cookie.h"

namespace rivadov {

RecordingNetwork::RecordingNetwork(std::shared_ptr<ScriptNetwork> inner, std::shared_ptr<AnswerStore> store)
    : inner_(std::move(inner)), store_(std::move(store)) {}

FetchAnswer RecordingNetwork::Fetch(const FetchRequest& request) {
  FetchAnswer answer = inner_->Fetch(request);
  // An abandoned answer is returned but not recorded, so a replay never gets it.
  if (answer.abandoned) return answer;  // the run was stopped: no answer of the site's
  // Add runs outside mutex_, since the store accepts calls from several threads itself; mutex_
  // guards only the counters.
  const bool kept = store_->Add(request, answer);
  std::lock_guard lock(mutex_);
  if (kept) ++recorded_;
  else if (!failed_) {
    failed_ = true;
    if (request.app)
      request.app->LogText("log_recording_not_kept", "the recording cannot keep an answer: %s", {store_->Error()});
  }
  return answer;
}

int RecordingNetwork::Recorded() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

bool RecordingNetwork::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

ReplayingNetwork::ReplayingNetwork(std::vector<RecordedAnswer> answers, CookieSink cookies)
    : cookies_(std::move(cookies)) {
  entries_.reserve(answers.size());
  for (RecordedAnswer& answer : answers) entries_.push_back({std::move(answer), false});
}

FetchAnswer ReplayingNetwork::Fetch(const FetchRequest& request) {
  FetchAnswer answer;
  {
    std::lock_guard lock(mutex_);
    Entry* last = nullptr;
    Entry* found = nullptr;
    // The loop stops at the first unused entry with the same key. When every match is used, last
    // ends on the final recorded match, so fetches beyond the recording get that answer again.
    for (Entry& entry : entries_) {
      if (!entry.recorded.request.SameKey(request)) continue;
      last = &entry;
      if (!entry.used) {
        found = &entry;
        break;
      }
    }
    if (!found) found = last;
    if (!found) {
      bool known = false;
      // A missing request is noted once per key, so Missing() lists each distinct fetch once, in
      // the order first seen.
      for (const FetchRequest& miss : missing_) known = known || miss.SameKey(request);
      if (!known) missing_.push_back(request);
      return answer;  // the empty answer of a failed fetch
    }
    found->used = true;
    ++answered_;
    answer = found->recorded.answer;
  }
  // The cookie sink runs after mutex_ is released, so a slow sink does not hold up other replayed
  // fetches.
  if (cookies_ && !answer.cookiesSet.empty()) cookies_(request, answer.cookiesSet);
  return answer;
}

std::vector<FetchRequest> ReplayingNetwork::Missing() const {
  std::lock_guard lock(mutex_);
  return missing_;
}

int ReplayingNetwork::Answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void StoreReplayedCookies(const FetchRequest& request, const std::vector<std::string>& setCookies) {
  // sendhttpdata fetches (kHttpData) keep no cookies live, so their replays put none in the jar
  // either.
  if (request.kind == FetchKind::kHttpData || setCookies.empty()) return;
  // An address without a scheme went out as http (gethtmlex's are often so).
  const bool schemeless = request.address.find("://") == std::string::npos;
  web::StoreSetCookies(schemeless ? "http://" + request.address : request.address, setCookies);
}

}  // namespace rivadov
