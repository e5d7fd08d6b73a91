// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window port of the command line: status texts and balloons go to standard
// error in the terminal's encoding; boxes are prompts on a terminal, otherwise
// log lines answered with the default button.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/picture_listing.h"
#include "engine/progress_meter.h"
#include "engine/window_port.h"

namespace rivadov::cli {

class CliWindowPort : public WindowPort {
 public:
  // The port of `engine`, printing to the streams of `ctx`.
  CliWindowPort(CliContext& ctx, Engine& engine) : ctx_(ctx), engine_(engine) {}

  int ShowMessage(const std::string& text, int kind) override;
  void SetStatusText(const std::string& text) override;
  void ShowTrayBalloon(const std::string& text) override;
  bool HasMainWindow() const override { return false; }
  void ListingStarted() override;
  void ListingEnded() override;
  void DownloadStarted() override;
  void DownloadEnded() override;
  bool StartListingFromScript() override;
  bool StartDownloadFromScript() override;
  void PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) override;
  void AlbumStarted(int album, const std::string& name, int pictures, const DownloadProgress& progress) override;
  void PictureEnded(const PictureReport& picture, const DownloadProgress& progress) override;
  void AlbumEnded(int album, const DownloadProgress& progress) override;
  void RunEnded(const DownloadProgress& progress) override;
  void ProgressChanged(const DownloadProgress& progress) override;
  void OpenFolder(const std::string& folder) override;
  bool AskAnswer(const std::string& question, std::string& answer, std::string& code) override;

  // A line of the script trace, on standard error between the others.
  void PrintTrace(const std::string& line);

  // What one listing walk found: its input (a list file's line in a batch),
  // its albums, and with pictures asked for (a batch only) each album's pictures.
  struct ListedInput {
    std::string input;
    std::vector<AlbumPtr> albums;
    std::vector<AlbumPictures> pictures;
  };
  // Each walk of a batch also lists its albums' pictures (as list --pictures
  // does after a single walk), while its script is the working one.
  void ListBatchPictures(bool pictures) { batchPictures_ = pictures; }
  // The walks of this run so far, in order.
  std::vector<ListedInput> ListedInputs();

  // The box of the command line, also used for the script function star.msgbox.
  int ShowBox(const std::string& text, const std::string& caption, unsigned type);

 private:
  void PrintLine(const std::string& text, bool keepLineBreaks = false);

  // On a terminal a download shows two lines that redraw in place, one for the
  // album (from its first stored picture on) and one for the run; the status
  // lines of single pictures then go to the log only.
  bool ShowsProgress() const { return ctx_.interactive && downloading_; }
  void DrawProgress();
  void EndProgressLine();
  void WriteJson(const std::string& object);

  CliContext& ctx_;
  Engine& engine_;
  std::mutex mutex_;
  std::string lastLine_;  // a balloon repeating the status line is not printed twice
  bool downloading_ = false;
  int progressAlbum_ = 0;
  bool progressDrawn_ = false;  // the two lines are on the terminal, the cursor at the end of the second
  std::string albumLine_;
  DownloadProgress run_;
  std::map<int, std::pair<int, int>> albumCounts_;  // stored, not stored (and ended), by album
  ProgressMeter albumMeter_;                        // the album line's speed
  int meterAlbum_ = 0;                              // the album it measures
  std::uint64_t albumBytes_ = 0;                    // of that album, as last told
  bool batchPictures_ = false;
  std::vector<ListedInput> listed_;
};

}  // namespace rivadov::cli
