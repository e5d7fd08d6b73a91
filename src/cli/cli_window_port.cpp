#include "cli/cli_window_port.h"

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <istream>

#include "app/app_config.h"
#include "app/log.h"
#include "engine/album_records.h"
#include "engine/download_job.h"
#include "engine/engine_state.h"
#include "engine/host_globals.h"
#include "engine/job_events.h"
#include "engine/listing_job.h"
#include "engine/message_kinds.h"
#include "platform/message_box.h"
#include "platform/terminal.h"

namespace rivadov::cli {

void CliWindowPort::PrintLine(const std::string& ansiText) {
  ctx_.err << AnsiToTerminal(ansiText) << std::endl;
  lastLine_ = ansiText;
}

void CliWindowPort::EndProgressLine() {
  if (progressAlbum_ != 0) ctx_.err << "\n";
  progressAlbum_ = 0;
}

void CliWindowPort::SetStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (ShowsProgress()) return;  // logged already; the progress line speaks for it
  PrintLine(text);
}

void CliWindowPort::ShowTrayBalloon(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (text == lastLine_) return;
  EndProgressLine();
  PrintLine(text);
}

void CliWindowPort::PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
  std::lock_guard lock(mutex_);
  if (!ShowsProgress()) return;
  const auto now = std::chrono::steady_clock::now();
  if (album != progressAlbum_) {
    EndProgressLine();
    progressAlbum_ = album;
    albumStart_ = now;
  }
  const double seconds = std::max(0.001, std::chrono::duration<double>(now - albumStart_).count());
  char line[160];
  std::snprintf(line, sizeof line, "\r\033[Kalbum %d: %d of %d pictures, %.1f MB, %.0f KB/s", album, picture, pictures,
                static_cast<double>(albumBytes) / 1048576.0, static_cast<double>(albumBytes) / 1024.0 / seconds);
  ctx_.err << line << std::flush;
}

void CliWindowPort::OpenFolder(const std::string& folder) {
  // No file browser here: the final report has named the folder already.
  WriteLog("pictures stored in " + folder);
}

int CliWindowPort::ShowMessage(const std::string& text, int kind) {
  MessagePresentation p = PresentMessage(text, kind, GetScriptHost().InputText());
  if (p.toStatusLine) SetStatusText(p.text);
  if (p.toBalloon) ShowTrayBalloon(p.text);
  if (!p.showBox) return p.resultWithoutBox;
  if (kind == kMessageQuestion && !ctx_.interactive) {
    // A question no one can answer is not agreed to.
    std::lock_guard lock(mutex_);
    WriteLog(p.boxText);
    PrintLine(p.boxText);
    return kIdNo;
  }
  return ShowBox(p.boxText, p.boxCaption, p.boxType);
}

int CliWindowPort::ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  std::lock_guard lock(mutex_);
  EndProgressLine();
  if (ctx_.interactive) return PromptMessageBox(text, caption, type, ctx_.in, ctx_.err);
  // No one to ask: the box becomes a log line (and a line on standard error).
  WriteLog(caption.empty() ? text : "[" + caption + "] " + text);
  PrintLine(caption.empty() ? text : "[" + caption + "] " + text);
  return DefaultBoxResult(type);
}

void CliWindowPort::ListingStarted() { HandleListingStarted(); }
void CliWindowPort::ListingEnded() { HandleListingEnded(); }
void CliWindowPort::DownloadStarted() {
  HandleDownloadStarted();
  std::lock_guard lock(mutex_);
  downloading_ = true;
}

void CliWindowPort::DownloadEnded() {
  {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    downloading_ = false;
  }
  HandleDownloadEnded();
}

bool CliWindowPort::StartDownloadFromScript() { return StartDownloadForScript(); }
bool CliWindowPort::StartListingFromScript() { return StartListingForScript(); }

bool CliWindowPort::AskAnswer(const std::string& question, std::string& answer, std::string& code) {
  std::lock_guard lock(mutex_);
  if (!ctx_.interactive) return false;
  ctx_.err << AnsiToTerminal(question) << "\n" << "answer: " << std::flush;
  std::string line;
  if (!std::getline(ctx_.in, line)) return false;
  answer = TerminalToAnsi(line);
  ctx_.err << "verification code (empty when none): " << std::flush;
  if (std::getline(ctx_.in, line)) code = TerminalToAnsi(line);
  return true;
}

}  // namespace rivadov::cli
