// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window port that records every call in order, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/window_port.h"

namespace rivadov {
class Engine;
}

namespace rivadov::test {

// Answers for one engine at a time (Attach), whose share of the job notices it
// runs; Detach (or its end) takes it out of the engine again.
class RecordingWindowPort : public WindowPort {
 public:
  RecordingWindowPort() = default;
  ~RecordingWindowPort() override { Detach(); }
  void Attach(Engine& engine);
  void Detach();

  int ShowMessage(const std::string& text, int kind) override;
  void SetStatusText(const std::string& text) override;
  void ShowTrayBalloon(const std::string& text) override;
  bool HasMainWindow() const override { return hasMainWindow; }
  void SetTitleText(const std::string& text) override;
  void Navigate(NavigateCommand command, const std::string& address) override;
  // The job notices record themselves, then do the engine's share of the handler.
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) override;
  void AlbumViewCleared() override;
  void CoverReady(const std::shared_ptr<AlbumRecord>& album) override;
  void OpenFolder(const std::string& folder) override;
  // Kept apart from the calls (they come from transfer workers in any order).
  void PictureEnded(const PictureReport& picture, const DownloadProgress& progress) override;
  void RunEnded(const DownloadProgress& progress) override;
  void ProgressChanged(const DownloadProgress& progress) override;
  std::string GetPageCookies() override;
  void RequestPageSource(const std::string* selector) override;
  void RunPageScript(const std::string& code) override;
  std::string GetPageUrl() override;
  bool StartListingFromScript() override;
  bool StartDownloadFromScript() override;
  bool AskAnswer(const std::string& question, std::string& answer, std::string& code) override;
  void SetPromotion(const std::string& name, const std::string& address) override;
  void StartPromotionRotation() override;
  void ShowNewVersionLabel() override;
  void StartGuide() override;

  // Calls as "status|text", "balloon|text", "message|kind|text", "title|text",
  // "navigate|command|address", "listing-started", "listing-ended",
  // "download-started", "download-ended", "album|name", "view-cleared",
  // "cover|name", "cookies", "source|selector", "runjs|code", "url",
  // "start-listing", "start-download", "ask|question", "open|folder".
  std::vector<std::string> Calls() const;
  void Clear();
  // Every picture's end the download reported, and the last run's totals.
  std::vector<PictureReport> Pictures() const;
  DownloadProgress LastRun() const;
  // The run's progress as each picture ended or it changed otherwise, in order.
  std::vector<DownloadProgress> Progress() const;

  bool hasMainWindow = true;
  int messageResult = 1;
  // What the pretend browser answers; it sets the events at once unless told not to.
  std::string pageCookies, pageUrl, pageSource;
  bool browserAnswers = true;
  bool canStartJobs = false;
  std::string answer, code;

 private:
  void Record(std::string call);

  Engine* engine_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<PictureReport> pictures_;
  DownloadProgress lastRun_;
  std::vector<DownloadProgress> progress_;
};

}  // namespace rivadov::test
