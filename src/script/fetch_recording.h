// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Recording and replaying what the site scripts' fetches were answered.
//
// A RecordingNetwork hands every fetch to another network (the live one) and
// keeps the request and its answer in an AnswerStore as they come, so that a
// run stopped half-way keeps what it had. A ReplayingNetwork answers from the
// answers a store kept, never from the network: a fetch gets the first unused
// answer of the same routine, method, address and request body (the last one
// again once all are used), and a fetch that was never recorded gets the empty
// answer of a failed fetch and is noted, so that the caller can name it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "script/script_network.h"

namespace rivadov {

struct RecordedAnswer {
  FetchRequest request;  // its key fields (kind, method, address, body)
  FetchAnswer answer;
};

// Where a recording is kept: a folder (answer_folder.h) or, for the run
// journal, a database. Add may be called from several threads.
class AnswerStore {
 public:
  virtual ~AnswerStore() = default;
  // Keeps one answer after the ones before; false (with Error()) when it could
  // not be kept.
  virtual bool Add(const FetchRequest& request, const FetchAnswer& answer) = 0;
  // Every answer kept, in the order they came; false and `error` when the
  // store cannot be read.
  virtual bool Load(std::vector<RecordedAnswer>& answers, std::string& error) = 0;
  virtual std::string Error() const = 0;
};

// Answers kept somewhere (the run journal) that are read one at a time, as
// the fetches of a replay need them, rather than all at once.
class RecordedAnswerSource {
 public:
  virtual ~RecordedAnswerSource() = default;
  // The requests of the answers kept, in the order they came (key fields only).
  virtual std::vector<FetchRequest> Requests() = 0;
  // The answer to request `index` of Requests(); nothing when it cannot be read.
  virtual std::optional<FetchAnswer> Answer(size_t index) = 0;
};

class RecordingNetwork : public ScriptNetwork {
 public:
  RecordingNetwork(std::shared_ptr<ScriptNetwork> inner, std::shared_ptr<AnswerStore> store);
  FetchAnswer Fetch(const FetchRequest& request) override;
  // How many answers were kept, and whether one could not be.
  int Recorded() const;
  bool Failed() const;

 private:
  const std::shared_ptr<ScriptNetwork> inner_;
  std::shared_ptr<AnswerStore> store_;
  mutable std::mutex mutex_;
  int recorded_ = 0;
  bool failed_ = false;
};

class ReplayingNetwork : public ScriptNetwork {
 public:
  // Receives the Set-Cookie values a replayed answer carried, with the fetch
  // it answered, to put them into a jar as the live answer did. Empty: the
  // cookies are left out.
  using CookieSink = std::function<void(const FetchRequest& request, const std::vector<std::string>& setCookies)>;

  explicit ReplayingNetwork(std::vector<RecordedAnswer> answers, CookieSink cookies = nullptr);
  FetchAnswer Fetch(const FetchRequest& request) override;
  // The fetches that had no recorded answer, each once, in the order they came.
  std::vector<FetchRequest> Missing() const;
  // How many fetches were answered from the recording.
  int Answered() const;

 private:
  struct Entry {
    RecordedAnswer recorded;
    bool used = false;
  };
  CookieSink cookies_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<FetchRequest> missing_;
  int answered_ = 0;
};

// Puts the Set-Cookie values of a recorded answer to `request` into the shared
// cookie jar as the live answer put them, by the rules of libcurl's cookie
// engine (web::StoreSetCookies): a site cannot set a cookie for another or for
// a public suffix (Domain=co.uk) by way of a recording. The answers of
// sendhttpdata, which keeps no cookies live, put none there either. The
// CookieSink of a replay that stands in for the live fetches.
void StoreReplayedCookies(const FetchRequest& request, const std::vector<std::string>& setCookies);

}  // namespace rivadov
