// The album window's share of the window port: the listing and download jobs'
// notices, the album tiles, and the jobs scripts start or the user answers.
//
// Every call is named after the window message it stands for (WM_USER = 1024).
// "Sent" calls return after the window has handled them: the calling worker
// waits. The engine's own share of a handler (what every window does, such as
// clearing the Album list at a listing start) lives in the engine; a port calls
// it from its handler (see job_events.h). Texts are ANSI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rivadov {

struct AlbumRecord;

class AlbumPort {
 public:
  virtual ~AlbumPort() = default;

  // WM_USER+10 (1034), sent: a listing starts. Calls HandleListingStarted().
  virtual void ListingStarted() = 0;
  // WM_USER+11 (1035), sent: a listing ended. Calls HandleListingEnded().
  virtual void ListingEnded() = 0;
  // WM_USER+12 (1036), sent: a download starts. Calls HandleDownloadStarted().
  virtual void DownloadStarted() {}
  // WM_USER+13 (1037), sent: a download ended. Calls HandleDownloadEnded().
  virtual void DownloadEnded() {}

  // WM_USER+16 (1040), sent: an album is added or shown again; the view makes its tile.
  virtual void AlbumAdded(const std::shared_ptr<AlbumRecord>& album) { (void)album; }
  // Direct call on the window thread: the view drops every tile (sort, search).
  virtual void AlbumViewCleared() {}
  // WM_USER+17 (1041), sent: the album's cover picture is stored (coverFile).
  virtual void CoverReady(const std::shared_ptr<AlbumRecord>& album) { (void)album; }

  // Direct call from the download worker after each picture it stored: the album's
  // number, the picture's number, the album's picture count, the bytes stored for
  // the album so far. The desktop window shows it in the status line already; the
  // command line draws its progress line from it.
  virtual void PictureStored(int album, int picture, int pictures, std::uint64_t albumBytes) {
    (void)album, (void)picture, (void)pictures, (void)albumBytes;
  }
  // The download job's last step: show the folder the pictures went to (the
  // desktop opens it in the file browser).
  virtual void OpenFolder(const std::string& folder) { (void)folder; }

  // WM_USER+25 (1049), posted: the input becomes the guide input and a listing starts.
  virtual void StartGuide() {}

  // The script functions StartGetAlbum and StartDownAlbum: start the job as the
  // window's buttons do; false when the button is disabled (a job runs).
  virtual bool StartListingFromScript() { return false; }
  virtual bool StartDownloadFromScript() { return false; }

  // The answer dialog of answerquestion: shows the question; false when it could
  // not be asked. Fills the answer and the verification code.
  virtual bool AskAnswer(const std::string& question, std::string& answer, std::string& code) {
    (void)question, (void)answer, (void)code;
    return false;
  }
};

// The installed window's album view (see window_port.h).
AlbumPort& GetAlbumPort();

}  // namespace rivadov
