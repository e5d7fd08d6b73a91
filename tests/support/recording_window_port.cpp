// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_window_port.h"

#include "engine/engine.h"
#include "engine/job_events.h"

namespace rivadov::test {

// The engine gets this object as its port and keeps the pointer, so the object must be detached
// before it goes; the destructor does that.
void RecordingWindowPort::Attach(Engine& engine) {
  engine_ = &engine;
  engine.SetWindowPort(this);
}

void RecordingWindowPort::Detach() {
  // The port is taken out only while the engine still uses this one, so detaching after another
  // port was attached leaves that other port in place.
  if (engine_ && &engine_->Port() == this) engine_->SetWindowPort(nullptr);
  engine_ = nullptr;
}

// The return value is whatever the test put in messageResult.
int RecordingWindowPort::ShowMessage(const std::string& text, int kind) {
  Record("message|" + std::to_string(kind) + "|" + text);
  return messageResult;
}

void RecordingWindowPort::SetStatusText(const std::string& text) { Record("status|" + text); }
void RecordingWindowPort::ShowTrayBalloon(const std::string& text) { Record("balloon|" + text); }

void RecordingWindowPort::SetTitleText(const std::string& text) { Record("title|" + text); }

void RecordingWindowPort::Navigate(NavigateCommand command, const std::string& address) {
  Record("navigate|" + std::to_string(static_cast<int>(command)) + "|" + address);
  // With browserAnswers set, the navigation is reported complete at once, inside this call, so
  // code waiting for it goes on without a real browser. This needs an attached engine.
  if (browserAnswers) engine_->Bridge().NavigationCompleted();
}

void RecordingWindowPort::ListingStarted() {
  Record("listing-started");
  // The notice is recorded before the engine's handler runs, so it comes ahead of any calls the
  // handler makes. The other three job notices below follow the same order.
  HandleListingStarted(*engine_);
}

void RecordingWindowPort::ListingEnded() {
  Record("listing-ended");
  HandleListingEnded(*engine_);
}

void RecordingWindowPort::DownloadStarted() {
  Record("download-started");
  HandleDownloadStarted(*engine_);
}

void RecordingWindowPort::DownloadEnded() {
  Record("download-ended");
  HandleDownloadEnded(*engine_);
}

void RecordingWindowPort::AlbumAdded(const std::shared_ptr<AlbumRecord>& album) { Record("album|" + album->name); }
void RecordingWindowPort::AlbumViewCleared() { Record("view-cleared"); }
void RecordingWindowPort::CoverReady(const std::shared_ptr<AlbumRecord>& album) { Record("cover|" + album->name); }
void RecordingWindowPort::OpenFolder(const std::string& folder) { Record("open|" + folder); }

// The picture and its progress are appended under one lock, so Progress holds one entry for each
// picture end, in arrival order, mixed with the ProgressChanged entries.
void RecordingWindowPort::PictureEnded(const PictureReport& picture, const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  pictures_.push_back(picture);
  progress_.push_back(progress);
}

void RecordingWindowPort::ProgressChanged(const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  progress_.push_back(progress);
}

std::vector<DownloadProgress> RecordingWindowPort::Progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

void RecordingWindowPort::RunEnded(const DownloadProgress& progress) {
  std::lock_guard lock(mutex_);
  // Only the latest run's totals are kept.
  lastRun_ = progress;
}

std::vector<PictureReport> RecordingWindowPort::Pictures() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}

DownloadProgress RecordingWindowPort::LastRun() const {
  std::lock_guard lock(mutex_);
  return lastRun_;
}

std::string RecordingWindowPort::GetPageCookies() {
  Record("cookies");
  return pageCookies;
}

void RecordingWindowPort::RequestPageSource(const std::string* selector) {
  Record(std::string("source|") + (selector ? *selector : "<none>"));
  if (!browserAnswers) return;
  engine_->Bridge().AnswerSource(engine_->Bridge().SourceRequest(), pageSource);
}

void RecordingWindowPort::RunPageScript(const std::string& code) {
  Record("runjs|" + code);
  if (browserAnswers) engine_->Bridge().AnswerScript(engine_->Bridge().ScriptRequest());
}

std::string RecordingWindowPort::GetPageUrl() {
  Record("url");
  return pageUrl;
}

bool RecordingWindowPort::StartListingFromScript() {
  Record("start-listing");
  // Nothing is started here; the answer is canStartJobs, which is false by default.
  return canStartJobs;
}

bool RecordingWindowPort::StartDownloadFromScript() {
  Record("start-download");
  return canStartJobs;
}

bool RecordingWindowPort::AskAnswer(const std::string& question, std::string& a, std::string& c) {
  Record("ask|" + question);
  a = answer;
  c = code;
  // The question is always answered, with the test's answer and code.
  return true;
}

void RecordingWindowPort::SetPromotion(const std::string& name, const std::string& address) {
  // This is recorded as "promotion|name|address", and the three calls below as
  // "promotion-rotation", "new-version" and "guide".
  Record("promotion|" + name + "|" + address);
}
void RecordingWindowPort::StartPromotionRotation() { Record("promotion-rotation"); }
void RecordingWindowPort::ShowNewVersionLabel() { Record("new-version"); }
void RecordingWindowPort::StartGuide() { Record("guide"); }

void RecordingWindowPort::Record(std::string call) {
  // The lock is needed because records can arrive from several threads while a test reads them
  // through the getters, which return copies.
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingWindowPort::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// All four records are emptied, while the test's settings, such as browserAnswers and pageSource,
// stay.
void RecordingWindowPort::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  pictures_.clear();
  lastRun_ = DownloadProgress();
  progress_.clear();
}

}  // namespace rivadov::test
